#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/system/result.hpp>

namespace orvanta {

// The proxy setting of the user at the physical console, in that user's hive below HKEY_USERS.
// Every call finds the session and opens the key afresh and releases everything before it
// returns; nothing is logged here.

// The three values as read; an empty text counts as absent.
struct ConsoleUserSettings {
    bool proxy_enabled = false;
    std::optional<std::string> proxy_server;
    std::optional<std::string> auto_config_url;
};

// A Windows status from a registry or token call.
struct RegistryError {
    std::uint32_t code = 0;
};

std::string registry_error_text(RegistryError error);

// Absent when nobody is logged on at the console.
std::optional<std::string> active_console_user_sid();
// Fails only when the key cannot be opened; a value that cannot be read leaves its field unset.
boost::system::result<ConsoleUserSettings, RegistryError> read_console_user_settings(
    std::string_view sid);
// Writes ProxyEnable = 0, leaving the proxy address itself alone, and has WinINet reload.
boost::system::result<void, RegistryError> clear_proxy_enable(std::string_view sid);

}  // namespace orvanta
