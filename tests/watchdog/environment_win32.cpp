/*
 * Windows versions of the environment helpers convert names and values to UTF-16 for
 * SetEnvironmentVariableW, where a null value removes the variable.
 */
#include <windows.h>

#include "environment.hpp"
#include "platform/win32/wide.hpp"

namespace orvanta::test {

void set_environment_variable(std::string_view name, std::optional<std::string_view> value) {
    SetEnvironmentVariableW(to_wide(name).c_str(), value ? to_wide(*value).c_str() : nullptr);
}

void set_environment_variable_to_invalid_text(std::string_view name) {
    // 0xD800 with no low surrogate after it has no valid conversion out of UTF-16, which makes the
    // value invalid text.
    const wchar_t lone_surrogate[] = {L'C', L':', L'\\', 0xD800, 0};
    SetEnvironmentVariableW(to_wide(name).c_str(), lone_surrogate);
}

}  // namespace orvanta::test
