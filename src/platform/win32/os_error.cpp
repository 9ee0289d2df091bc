/*
 * Turns a Windows error code into its system message text, and reads the calling thread's last
 * error.
 */
#include "platform/os_error.hpp"

#include <windows.h>

#include "platform/utf.hpp"
#include "platform/win32/handles.hpp"

namespace orvanta {

std::string system_message(std::uint32_t code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // Frees the buffer FormatMessageW allocated on every path; a null buffer is left alone.
    unique_local owner(buffer);
    if (length == 0 || buffer == nullptr) return {};
    std::string text =
        utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), length));
    // System messages end in a line break, which is removed here along with other trailing blanks.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.pop_back();
    }
    return text;
}

OsError last_os_error() {
    return OsError{GetLastError()};
}

}  // namespace orvanta
