#pragma once

#include <string>
#include <string_view>

namespace orvanta {

// The argument written so that the usual Windows command-line parsing (CommandLineToArgvW,
// the C runtime) reads it back as exactly one argument equal to `arg`: quoted when it is empty
// or holds a space or a tab; a double quote gets a backslash before it and the backslashes
// directly before it are doubled; when quoted, trailing backslashes are doubled before the
// closing quote.
std::string quote_argument(std::string_view arg);

// `path` between double quotes, a space, and the quoted argument.
std::string build_command_line(std::string_view path, std::string_view arg);

}  // namespace orvanta
