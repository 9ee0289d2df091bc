#include "watchdog/internet_settings.hpp"

namespace orvanta {

std::optional<std::string> active_console_user_sid() {
    return std::nullopt;
}
boost::system::result<ConsoleUserSettings, RegistryError> read_console_user_settings(
    std::string_view) {
    return RegistryError{1};
}
boost::system::result<void, RegistryError> clear_proxy_enable(std::string_view) {
    return RegistryError{1};
}

}  // namespace orvanta
