/*
 * Turns raw registry values into typed results and builds the console user's Internet Settings
 * snapshot from them. raw_value_of admits a type code and its bytes. dword_value_of and
 * string_value_of then decode those bytes by type, and either one refuses any other type with
 * ERROR_CODE_BAD_FILE_TYPE. settings_from_values folds three such results into one
 * ConsoleUserSettings, where a failed or empty read leaves only its own field unset. Errors carry
 * an OS code, which registry_error_text renders as text.
 */
#include "watchdog/registry_values.hpp"

#include "platform/os_error.hpp"
#include "platform/utf.hpp"

namespace orvanta {
namespace {

// A failed read and an empty string both become nullopt, so callers test one condition; otherwise
// the string is moved out of the result.
std::optional<std::string> non_empty_text(boost::system::result<std::string, RegistryError> text) {
    if (!text || text->empty()) return std::nullopt;
    return std::move(*text);
}

}  // namespace

std::string registry_error_text(RegistryError error) {
    return os_error_text(error.code);
}

boost::system::result<RawRegistryValue, RegistryError> raw_value_of(
    std::uint32_t type, std::vector<std::uint8_t> data) {
    // Only codes above REGISTRY_QWORD are refused here; codes below it that no converter handles
    // pass, and the converters refuse them later.
    if (type > REGISTRY_QWORD) return RegistryError{ERROR_CODE_BAD_FILE_TYPE};
    return RawRegistryValue{type, std::move(data)};
}

boost::system::result<std::uint32_t, RegistryError> dword_value_of(const RawRegistryValue& value) {
    if (value.type != REGISTRY_DWORD && value.type != REGISTRY_DWORD_BIG_ENDIAN) {
        return RegistryError{ERROR_CODE_BAD_FILE_TYPE};
    }
    // The size is checked before b[0..3] is read, so 3 or 5 bytes give ERROR_CODE_INVALID_DATA and
    // no read goes past the end.
    if (value.data.size() != 4) return RegistryError{ERROR_CODE_INVALID_DATA};
    const auto& b = value.data;
    // Example: bytes 01 02 03 04 give 0x04030201 for REGISTRY_DWORD and 0x01020304 for
    // REGISTRY_DWORD_BIG_ENDIAN.
    const std::uint32_t number = value.type == REGISTRY_DWORD_BIG_ENDIAN
                                     ? std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                                           std::uint32_t{b[2]} << 8 | std::uint32_t{b[3]}
                                     : std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 |
                                           std::uint32_t{b[1]} << 8 | std::uint32_t{b[0]};
    // A number converts to RegistryError's one field as well, so the value is named explicitly.
    return {boost::system::in_place_value, number};
}

boost::system::result<std::string, RegistryError> string_value_of(const RawRegistryValue& value) {
    if (value.type != REGISTRY_SZ && value.type != REGISTRY_EXPAND_SZ &&
        value.type != REGISTRY_MULTI_SZ) {
        return RegistryError{ERROR_CODE_BAD_FILE_TYPE};
    }
    std::u16string units;
    // The bytes are taken as UTF-16 code units, low byte first. A trailing odd byte fails the i +
    // 1 < size test and is dropped.
    units.reserve(value.data.size() / 2);
    for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
        // The shift binds before the OR, so bytes 41 00 give the unit 0x0041.
        units.push_back(static_cast<char16_t>(value.data[i] | value.data[i + 1] << 8));
    }
    // The terminating NULs are stripped after conversion, so "a\0b\0\0" becomes "a\0b". For
    // REGISTRY_MULTI_SZ, the loop below then turns that into "a\nb".
    std::string text = utf16_to_utf8(units);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    // Interior NULs are rewritten only for REGISTRY_MULTI_SZ; REGISTRY_SZ and REGISTRY_EXPAND_SZ
    // keep them as they are.
    if (value.type == REGISTRY_MULTI_SZ) {
        for (char& c : text) {
            if (c == '\0') c = '\n';
        }
    }
    return text;
}

std::string internet_settings_path(std::string_view sid) {
    // The SID is copied in unchanged; its form is not checked.
    std::string path(sid);
    path += "\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    return path;
}

ConsoleUserSettings settings_from_values(
    const boost::system::result<std::uint32_t, RegistryError>& proxy_enable,
    boost::system::result<std::string, RegistryError> proxy_server,
    boost::system::result<std::string, RegistryError> auto_config_url) {
    ConsoleUserSettings settings;
    // A failed ProxyEnable read counts as disabled, and any non-zero number, 2 for example, counts
    // as enabled.
    settings.proxy_enabled = proxy_enable && *proxy_enable != 0;
    settings.proxy_server = non_empty_text(std::move(proxy_server));
    settings.auto_config_url = non_empty_text(std::move(auto_config_url));
    return settings;
}

}  // namespace orvanta
