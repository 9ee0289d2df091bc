#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/system/result.hpp>

#include "watchdog/internet_settings.hpp"

namespace orvanta {

// The registry's value type codes that the conversions distinguish.
constexpr std::uint32_t REGISTRY_SZ = 1;
constexpr std::uint32_t REGISTRY_EXPAND_SZ = 2;
constexpr std::uint32_t REGISTRY_DWORD = 4;
constexpr std::uint32_t REGISTRY_DWORD_BIG_ENDIAN = 5;
constexpr std::uint32_t REGISTRY_MULTI_SZ = 7;
constexpr std::uint32_t REGISTRY_QWORD = 11;

// The Windows codes the conversions report.
constexpr std::uint32_t ERROR_CODE_INVALID_DATA = 13;
constexpr std::uint32_t ERROR_CODE_BAD_FILE_TYPE = 222;

struct RawRegistryValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

// The value as the registry returned it; a type code beyond REG_QWORD is refused.
boost::system::result<RawRegistryValue, RegistryError> raw_value_of(std::uint32_t type,
                                                                    std::vector<std::uint8_t> data);
// REG_DWORD little-endian, REG_DWORD_BIG_ENDIAN big-endian, exactly four bytes.
boost::system::result<std::uint32_t, RegistryError> dword_value_of(const RawRegistryValue& value);
// REG_SZ, REG_EXPAND_SZ (not expanded) and REG_MULTI_SZ (strings joined by line feeds) as UTF-8
// without the trailing NULs.
boost::system::result<std::string, RegistryError> string_value_of(const RawRegistryValue& value);

// The user's Internet Settings key below HKEY_USERS.
std::string internet_settings_path(std::string_view sid);

// One snapshot from the three reads; a failed read only leaves its own field unset.
ConsoleUserSettings settings_from_values(
    const boost::system::result<std::uint32_t, RegistryError>& proxy_enable,
    boost::system::result<std::string, RegistryError> proxy_server,
    boost::system::result<std::string, RegistryError> auto_config_url);

}  // namespace orvanta
