#include "platform/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace orvanta {

std::string system_message(std::uint32_t code) {
    char buffer[256] = {};
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    return text != nullptr ? std::string(text) : std::string();
}

OsError last_os_error() {
    return OsError{static_cast<std::uint32_t>(errno)};
}

}  // namespace orvanta
