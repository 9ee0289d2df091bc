#pragma once

#include <boost/system/result.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "watchdog/internet_settings.hpp"

namespace orvanta {

// The console user's Internet Settings as this platform reaches them.
struct ConsoleUserAccess {
    std::function<std::optional<std::string>()> active_sid;
    std::function<boost::system::result<ConsoleUserSettings, RegistryError>(std::string_view sid)>
        read_settings;
    std::function<boost::system::result<void, RegistryError>(std::string_view sid)>
        clear_proxy_enable;
};

ConsoleUserAccess console_user_access();

}  // namespace orvanta
