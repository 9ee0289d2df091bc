#include "watchdog/system_inputs.hpp"

#include <cerrno>

namespace orvanta {

// There is no console user with Windows Internet Settings here, so every check ends at its first
// step and the settings are never reached.
ConsoleUserAccess console_user_access() {
    const auto unsupported = [](std::string_view) { return RegistryError{ENOTSUP}; };
    return ConsoleUserAccess{
        .active_sid = [] { return std::optional<std::string>{}; },
        .read_settings = [unsupported](std::string_view sid)
            -> boost::system::result<ConsoleUserSettings, RegistryError> {
            return unsupported(sid);
        },
        .clear_proxy_enable = [unsupported](std::string_view sid)
            -> boost::system::result<void, RegistryError> { return unsupported(sid); },
    };
}

}  // namespace orvanta
