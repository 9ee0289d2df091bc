/*
 * Reads and clears the proxy setting of the console user. active_console_user_sid goes from the
 * active console session to its user token to a string SID. That SID names the hive path below
 * HKEY_USERS. Reads pass through open_user_key, then read_raw_value, then a typed conversion, and
 * settings_from_values combines the three results. Handles are owned by unique_handle, unique_hkey
 * and unique_local, so each one is released on every return path.
 */
#include "watchdog/internet_settings_win32.hpp"

#include <sddl.h>
#include <wininet.h>
#include <wtsapi32.h>

#include <vector>

#include "platform/win32/wide.hpp"

namespace orvanta {

std::optional<std::string> active_console_user_sid() {
    const DWORD session = WTSGetActiveConsoleSessionId();
    // 0xFFFFFFFF is the value WTSGetActiveConsoleSessionId gives when no session is attached to
    // the physical console, for example during a session switch.
    if (session == 0xFFFFFFFF) return std::nullopt;
    unique_handle token;
    if (!WTSQueryUserToken(session, token.put()) || !token) return std::nullopt;

    DWORD needed = 0;
    // This first call has no buffer and is expected to fail; it only reports the size. A size of
    // zero means the query itself failed.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &needed);
    if (needed == 0) return std::nullopt;
    // new[] of a byte array is aligned for any fundamental type, as TOKEN_USER needs.
    std::vector<unsigned char> buffer(needed);
    DWORD returned = 0;
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), needed, &returned)) {
        return std::nullopt;
    }
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    if (user->User.Sid == nullptr) return std::nullopt;

    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(user->User.Sid, &text)) return std::nullopt;
    // The string from ConvertSidToStringSidW is held by owner until from_wide has copied it out.
    const unique_local owner(text);
    if (text == nullptr) return std::nullopt;
    return from_wide(text);
}

boost::system::result<ConsoleUserSettings, RegistryError> read_console_user_settings(
    std::string_view sid) {
    auto key = open_user_key(internet_settings_path(sid), KEY_QUERY_VALUE);
    if (!key) return key.error();
    // All three are read before anything is decided on them.
    auto proxy_enable = read_dword_value(key->get(), "ProxyEnable");
    auto proxy_server = read_string_value(key->get(), "ProxyServer");
    auto auto_config_url = read_string_value(key->get(), "AutoConfigURL");
    return settings_from_values(proxy_enable, std::move(proxy_server), std::move(auto_config_url));
}

boost::system::result<void, RegistryError> clear_proxy_enable(std::string_view sid) {
    auto key = open_user_key(internet_settings_path(sid), KEY_SET_VALUE);
    if (!key) return key.error();
    // ProxyEnable is written as a four-byte REG_DWORD whose value is zero.
    const DWORD disabled = 0;
    const LSTATUS status =
        RegSetValueExW(key->get(), L"ProxyEnable", 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&disabled), sizeof disabled);
    if (status != ERROR_SUCCESS) return RegistryError{static_cast<std::uint32_t>(status)};
    // WinINet rereads the settings only when told; a failed notice changes nothing here.
    InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
    InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
    return {};
}

boost::system::result<unique_hkey, RegistryError> open_user_key(std::string_view path,
                                                                REGSAM access) {
    unique_hkey key;
    // The path is converted to UTF-16 and opened relative to HKEY_USERS, so it must begin with the
    // SID. A failing status is kept as the error's code.
    const LSTATUS status = RegOpenKeyExW(HKEY_USERS, to_wide(path).c_str(), 0, access, key.put());
    if (status != ERROR_SUCCESS) return RegistryError{static_cast<std::uint32_t>(status)};
    return key;
}

boost::system::result<RawRegistryValue, RegistryError> read_raw_value(HKEY key,
                                                                      std::string_view name) {
    const std::wstring wide_name = to_wide(name);
    // Start with 2048 bytes. For a 5000-byte value the first query returns ERROR_MORE_DATA with
    // size 5000. The buffer grows to 5000, and the second query succeeds.
    std::vector<std::uint8_t> buffer(2048);
    for (;;) {
        DWORD type = 0;
        // size is in/out: the capacity goes in, and the data length comes back.
        auto size = static_cast<DWORD>(buffer.size());
        const LSTATUS status =
            RegQueryValueExW(key, wide_name.c_str(), nullptr, &type, buffer.data(), &size);
        if (status == ERROR_MORE_DATA) {
            // The value may have grown again meanwhile; a reported size that is no larger than
            // the buffer would only repeat the same call, so the buffer then doubles instead.
            buffer.resize(size > buffer.size() ? size : buffer.size() * 2);
            continue;
        }
        if (status != ERROR_SUCCESS) return RegistryError{static_cast<std::uint32_t>(status)};
        // Trimming to the reported length leaves raw_value_of only the value's bytes, without
        // unused buffer space.
        buffer.resize(size);
        return raw_value_of(type, std::move(buffer));
    }
}

boost::system::result<std::uint32_t, RegistryError> read_dword_value(HKEY key,
                                                                     std::string_view name) {
    auto value = read_raw_value(key, name);
    if (!value) return value.error();
    return dword_value_of(*value);
}

boost::system::result<std::string, RegistryError> read_string_value(HKEY key,
                                                                    std::string_view name) {
    auto value = read_raw_value(key, name);
    if (!value) return value.error();
    return string_value_of(*value);
}

}  // namespace orvanta
