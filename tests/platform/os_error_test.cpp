/*
 * Tests os_error_text and format_os_error: the system message comes first, its trailing line break
 * is trimmed, and " (os error N)" follows. An empty or blank message falls back to "unknown
 * error".
 */
#include <gtest/gtest.h>

#include "platform/os_error.hpp"

namespace orvanta {
namespace {

TEST(OsErrorText, SystemMessageThenCode) {
    EXPECT_EQ(format_os_error("Access is denied.\r\n", 5), "Access is denied. (os error 5)");
    EXPECT_EQ(format_os_error("No such file", 2), "No such file (os error 2)");
}

TEST(OsErrorText, FallsBackWhenTheSystemHasNoMessage) {
    EXPECT_EQ(format_os_error("", 10048), "unknown error (os error 10048)");
    EXPECT_EQ(format_os_error(" \r\n", 222), "unknown error (os error 222)");
}

TEST(OsErrorText, UsesTheSystemMessageTable) {
    const std::string text = os_error_text(2);
    EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
    EXPECT_GT(text.size(), std::string(" (os error 2)").size()) << text;
    EXPECT_NE(text.back() == ' ', true);
}

}  // namespace
}  // namespace orvanta
