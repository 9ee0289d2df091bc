#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvanta {

// An operating-system error code: a Win32 or Winsock code on Windows, an errno value on POSIX.
struct OsError {
    std::uint32_t code = 0;
    friend bool operator==(const OsError&, const OsError&) = default;
};

// The system's own text for the code, trailing white space removed; empty when the system
// has none.
std::string system_message(std::uint32_t code);

// "<system message> (os error <code>)", with "unknown error" standing in for a missing message.
std::string os_error_text(std::uint32_t code);
inline std::string os_error_text(OsError error) {
    return os_error_text(error.code);
}

// The rendering above for an already-known message; shared by both platforms and tests.
std::string format_os_error(std::string_view message, std::uint32_t code);

// The calling thread's last error (GetLastError / errno).
OsError last_os_error();

}  // namespace orvanta
