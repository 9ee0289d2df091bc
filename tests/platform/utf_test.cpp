/*
 * Tests is_valid_utf8 on well-formed and ill-formed byte sequences, and the conversions between
 * UTF-8 and UTF-16 in both directions, covering surrogate pairs, unpaired surrogates and an
 * embedded NUL.
 */
#include <gtest/gtest.h>

#include "platform/utf.hpp"

namespace orvanta {
namespace {

TEST(Utf8Validation, AcceptsWellFormedAndRefusesIllFormedSequences) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA9", true},           // é
        {"\xE2\x82\xAC", true},       // €
        {"\xF0\x9F\x98\x80", true},   // U+1F600
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xFF", false},              // never valid
        {"\xC3", false},              // truncated
        {"\xC0\xAF", false},          // overlong "/"
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate U+D800
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\x80", false},              // lone continuation
        {"a\xE2\x82", false},         // truncated at the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(is_valid_utf8(c.text), c.valid);
    }
}

TEST(Utf16Conversion, RoundTripsEveryPlane) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    const std::u16string wide = utf8_to_utf16(text);
    // U+1F600 needs a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose high ten bits 0x3D give
    // 0xD800 + 0x3D = 0xD83D and whose low ten bits 0x200 give 0xDC00 + 0x200 = 0xDE00.
    EXPECT_EQ(wide, (std::u16string{u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00, u'z'}));
    EXPECT_EQ(utf16_to_utf8(wide), text);
}

TEST(Utf16Conversion, UnpairedSurrogatesBecomeReplacementCharacters) {
    // Any unpaired surrogate becomes U+FFFD (bytes EF BF BD), whether it is high or low, in the
    // middle of the text or alone.
    EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', 0xD800, u'b'}),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(utf16_to_utf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16_to_utf8(std::u16string{0xD83D}), "\xEF\xBF\xBD");
}

TEST(Utf16Conversion, KeepsEmbeddedNul) {
    // The length 3 is given explicitly because a literal read as a C string would end at the NUL.
    EXPECT_EQ(utf8_to_utf16(std::string("a\0b", 3)), (std::u16string{u'a', 0, u'b'}));
}

}  // namespace
}  // namespace orvanta
