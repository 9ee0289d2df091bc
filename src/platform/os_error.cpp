/*
 * Turns an OS error code into text: the system's message with trailing white space trimmed, then
 * the code in parentheses.
 */
#include "platform/os_error.hpp"

namespace orvanta {

std::string os_error_text(std::uint32_t code) {
    return format_os_error(system_message(code), code);
}

std::string format_os_error(std::string_view message, std::uint32_t code) {
    while (!message.empty() && (message.back() == ' ' || message.back() == '\t' ||
                                message.back() == '\r' || message.back() == '\n')) {
        message.remove_suffix(1);
    }
    // A message of only white space, such as " \r\n" with code 5, gives "unknown error (os error
    // 5)".
    std::string text(message.empty() ? std::string_view("unknown error") : message);
    text += " (os error ";
    text += std::to_string(code);
    text += ')';
    return text;
}

}  // namespace orvanta
