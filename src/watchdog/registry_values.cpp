#include "platform/os_error.hpp"
#include "watchdog/internet_settings.hpp"

namespace orvanta {

std::string registry_error_text(RegistryError error) {
    return os_error_text(error.code);
}

}  // namespace orvanta
