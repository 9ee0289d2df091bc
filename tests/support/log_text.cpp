/*
 * Splits rendered log text into entries that each end in a line feed, with one more line feed
 * between entries; empty text gives no entries.
 */
#include "support/log_text.hpp"

namespace orvanta::test {

std::optional<std::vector<std::string>> split_log_text(const std::string& text) {
    std::vector<std::string> entries;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) return std::nullopt;
        entries.push_back(text.substr(begin, end - begin));
        begin = end + 1;
        // The last entry needs only one line feed: "a\n\nb\n" gives {a, b}, while "a\nb\n" fails
        // at b because the byte after "a\n" is not a second line feed.
        if (begin == text.size()) break;
        if (text[begin] != '\n') return std::nullopt;
        ++begin;
    }
    return entries;
}

}  // namespace orvanta::test
