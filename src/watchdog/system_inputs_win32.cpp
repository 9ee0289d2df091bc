/*
 * Binds the Windows console-user and registry functions into ConsoleUserAccess.
 */
#include "watchdog/system_inputs.hpp"

namespace orvanta {

ConsoleUserAccess console_user_access() {
    return ConsoleUserAccess{
        .active_sid = active_console_user_sid,
        .read_settings = read_console_user_settings,
        .clear_proxy_enable = clear_proxy_enable,
    };
}

}  // namespace orvanta
