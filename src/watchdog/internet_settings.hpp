#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/system/result.hpp>

namespace orvanta {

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

std::optional<std::string> active_console_user_sid();
boost::system::result<ConsoleUserSettings, RegistryError> read_console_user_settings(
    std::string_view sid);
boost::system::result<void, RegistryError> clear_proxy_enable(std::string_view sid);

}  // namespace orvanta
