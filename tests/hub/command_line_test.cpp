/*
 * Checks quote_argument and build_command_line against expected command-line text for spaces,
 * tabs, embedded quotes and runs of backslashes, including backslashes before a quote or before
 * the closing quote.
 */
#include "service/hub/command_line.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvanta {
namespace {

struct Quoting {
    std::string arg;
    std::string written;
};

TEST(CommandLineTest, QuotesTheArgumentForTheUsualWindowsParsing) {
    // Backslashes are doubled only before a quote or at the end of a quoted argument. For example,
    // `a\"b` becomes `a\\\"b`: the one backslash doubles and the quote is escaped. `with space\`
    // keeps its trailing backslash doubled inside the quotes so the closing quote stays a quote.
    // Only space and tab force quoting; a line feed does not.
    const Quoting cases[] = {
        {"", R"("")"},
        {"plain", "plain"},
        {"two words", R"("two words")"},
        {"tab\there", "\"tab\there\""},
        {"line\nbreak", "line\nbreak"},
        {R"(a"b)", R"(a\"b)"},
        {R"(")", R"(\")"},
        {R"(a\"b)", R"(a\\\"b)"},
        {R"(a\\"b)", R"(a\\\\\"b)"},
        {R"(a\b)", R"(a\b)"},
        {R"(\\server\share)", R"(\\server\share)"},
        {R"(trailing\)", R"(trailing\)"},
        {R"(with space\)", R"("with space\\")"},
        {R"(with space\\)", R"("with space\\\\")"},
        {R"(" ")", R"("\" \"")"},
        {R"(say "hi" \now\)", R"("say \"hi\" \now\\")"},
    };
    for (const Quoting& c : cases) {
        SCOPED_TRACE(c.arg);
        EXPECT_EQ(quote_argument(c.arg), c.written);
    }
}

TEST(CommandLineTest, PutsThePathInQuotesBeforeTheArgument) {
    EXPECT_EQ(build_command_line(R"(C:\Program Files\app.exe)", "x y"),
              R"("C:\Program Files\app.exe" "x y")");
    // The path is quoted even without spaces, and an empty argument still appears as "" so it
    // counts as one argument.
    EXPECT_EQ(build_command_line("app.exe", ""), R"("app.exe" "")");
}

}  // namespace
}  // namespace orvanta
