#pragma once

// The registry reads behind the Internet Settings operations, for callers on Windows only.

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/system/result.hpp>

#include "platform/win32/handles.hpp"
#include "watchdog/internet_settings.hpp"
#include "watchdog/registry_values.hpp"

namespace orvanta {

// Opens a key below HKEY_USERS.
boost::system::result<unique_hkey, RegistryError> open_user_key(std::string_view path,
                                                                REGSAM access);

boost::system::result<RawRegistryValue, RegistryError> read_raw_value(HKEY key,
                                                                      std::string_view name);
boost::system::result<std::uint32_t, RegistryError> read_dword_value(HKEY key,
                                                                     std::string_view name);
boost::system::result<std::string, RegistryError> read_string_value(HKEY key,
                                                                    std::string_view name);

}  // namespace orvanta
