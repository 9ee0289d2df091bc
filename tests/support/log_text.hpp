#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvanta::test {

// The entries of a rendered activity log, without their line feeds; nullopt when the text is
// not a sequence of entries that each end with a line feed and are separated by one more.
std::optional<std::vector<std::string>> split_log_text(const std::string& text);

}  // namespace orvanta::test
