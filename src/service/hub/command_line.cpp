/*
 * Writes a program path and one argument as a Windows command line; the argument is escaped by
 * counting each run of backslashes.
 */
#include "service/hub/command_line.hpp"

namespace orvanta {

std::string quote_argument(std::string_view arg) {
    const bool quoted = arg.empty() || arg.find_first_of(" \t") != std::string_view::npos;
    std::string text;
    text.reserve(arg.size() + 2);
    if (quoted) text += '"';
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
        } else {
            // The n backslashes already copied get n+1 more, so 2n+1 stand before the quote. For
            // example, one backslash followed by a quote becomes three backslashes and the quote.
            if (c == '"') text.append(backslashes + 1, '\\');
            backslashes = 0;
        }
        text += c;
    }
    if (quoted) {
        // Trailing backslashes are doubled only when a closing quote follows them; unquoted, they
        // are read back literally.
        text.append(backslashes, '\\');
        text += '"';
    }
    return text;
}

std::string build_command_line(std::string_view path, std::string_view arg) {
    std::string text = "\"";
    text += path;
    text += "\" ";
    text += quote_argument(arg);
    return text;
}

}  // namespace orvanta
