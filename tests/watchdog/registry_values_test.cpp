/*
 * Tests how raw registry data becomes typed results, the Internet Settings key path, how three
 * read outcomes combine into proxy settings, and registry error text. Conversion tables use
 * ValueCase rows, and outcome() turns a value or an error into one string, so successes and
 * failures are compared in the same column. UTF-16LE test data is built with utf16le.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os_error.hpp"
#include "registry_value_cases.hpp"
#include "watchdog/registry_values.hpp"

namespace orvanta {
namespace {

using test::Bytes;
using test::outcome;
using test::utf16le;
using test::ValueCase;

// Every listed code up to 11 is accepted, and the data bytes are copied through unchanged.
TEST(RawRegistryValue, AcceptsTheTypeCodesUpToQword) {
    for (std::uint32_t type : {0u, 1u, 4u, 7u, 8u, 11u}) {
        SCOPED_TRACE(type);
        const auto raw = raw_value_of(type, Bytes{1, 2});
        ASSERT_TRUE(raw.has_value());
        EXPECT_EQ(raw->type, type);
        EXPECT_EQ(raw->data, (Bytes{1, 2}));
    }
    // Codes from 12 upward are rejected with code 222 even when the data is empty, so the type is
    // judged on its own.
    for (std::uint32_t type : {12u, 0x12345u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(type);
        const auto raw = raw_value_of(type, Bytes{});
        ASSERT_FALSE(raw.has_value());
        EXPECT_EQ(raw.error().code, 222u);
    }
}

// Exactly four bytes are required, read little-endian for REGISTRY_DWORD and big-endian for the
// big-endian type. For example, 78 56 34 12 read little-endian is 0x12345678 = 305419896. The
// "qword" row has eight bytes and a wrong type and yields 222, not 13, so the type is checked
// before the size.
TEST(DwordValue, TakesExactlyFourBytesInTheTypesByteOrder) {
    const ValueCase cases[] = {
        {"one", REGISTRY_DWORD, {1, 0, 0, 0}, "1"},
        {"zero", REGISTRY_DWORD, {0, 0, 0, 0}, "0"},
        {"little-endian", REGISTRY_DWORD, {0x78, 0x56, 0x34, 0x12}, "305419896"},
        {"all bits", REGISTRY_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
        {"big-endian one", REGISTRY_DWORD_BIG_ENDIAN, {0, 0, 0, 1}, "1"},
        {"big-endian", REGISTRY_DWORD_BIG_ENDIAN, {0x12, 0x34, 0x56, 0x78}, "305419896"},
        {"two bytes", REGISTRY_DWORD, {1, 0}, "error 13"},
        {"eight bytes", REGISTRY_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}, "error 13"},
        {"no bytes", REGISTRY_DWORD, {}, "error 13"},
        {"big-endian of two bytes", REGISTRY_DWORD_BIG_ENDIAN, {0, 1}, "error 13"},
        {"qword", REGISTRY_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, "error 222"},
        {"text 1", REGISTRY_SZ, utf16le(u"1"), "error 222"},
        {"text of four bytes", REGISTRY_SZ, {1, 0, 0, 0}, "error 222"},
        {"none", 0, {1, 0, 0, 0}, "error 222"},
        {"binary", 3, {1, 0, 0, 0}, "error 222"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(dword_value_of(RawRegistryValue{c.type, c.data})), c.result);
    }
}

// The data is read as UTF-16LE units and converted to UTF-8. Only trailing NULs are removed; a NUL
// inside the string is kept. Expanding values are not expanded. A multi-string is joined with '\n'
// after its terminators are dropped, and an empty string inside it stays as an empty line. An
// unpaired surrogate is replaced instead of failing the read.
TEST(StringValue, DecodesUtf16AndDropsTrailingNuls) {
    // "ab" followed by one stray byte. The stray byte cannot form a UTF-16 unit and is dropped, as
    // the one-byte row also shows.
    Bytes odd = utf16le(u"ab");
    odd.push_back('c');
    const ValueCase cases[] = {
        {"plain", REGISTRY_SZ, utf16le(u"127.0.0.1:7890"), "\"127.0.0.1:7890\""},
        {"terminated", REGISTRY_SZ, utf16le(std::u16string(u"a:1\0", 4)), "\"a:1\""},
        {"two terminators", REGISTRY_SZ, utf16le(std::u16string(u"a:1\0\0", 5)), "\"a:1\""},
        {"empty", REGISTRY_SZ, {}, "\"\""},
        {"only a terminator", REGISTRY_SZ, {0, 0}, "\"\""},
        {"inner NUL kept", REGISTRY_SZ, utf16le(std::u16string(u"a\0b\0", 4)),
         testing::PrintToString(std::string("a\0b", 3))},
        {"odd last byte ignored", REGISTRY_SZ, odd, "\"ab\""},
        {"one byte", REGISTRY_SZ, {'a'}, "\"\""},
        {"spaces kept", REGISTRY_SZ, utf16le(u"   "), "\"   \""},
        {"not expanded", REGISTRY_EXPAND_SZ, utf16le(std::u16string(u"%VAR%\\x\0", 8)),
         "\"%VAR%\\\\x\""},
        {"multi", REGISTRY_MULTI_SZ, utf16le(std::u16string(u"a:1\0b:2\0\0", 9)), "\"a:1\\nb:2\""},
        {"multi with an empty string inside", REGISTRY_MULTI_SZ,
         utf16le(std::u16string(u"a\0\0b\0\0", 6)), "\"a\\n\\nb\""},
        {"non-ASCII", REGISTRY_SZ, utf16le(u"\u00e9\u20ac\U0001F600"),
         testing::PrintToString(std::string("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"))},
        {"unpaired surrogate", REGISTRY_SZ, utf16le(std::u16string{u'a', 0xD800, u'b'}),
         testing::PrintToString(std::string("a\xEF\xBF\xBD"
                                            "b"))},
        {"DWORD", REGISTRY_DWORD, {1, 0, 0, 0}, "error 222"},
        {"binary", 3, utf16le(u"x"), "error 222"},
        {"none", 0, utf16le(u"x"), "error 222"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Expected strings are written in PrintToString's quoted and escaped form:
        // "\"%VAR%\\\\x\"" is the printed form of %VAR%\x.
        EXPECT_EQ(outcome(string_value_of(RawRegistryValue{c.type, c.data})), c.result);
    }
}

// The path starts with the SID itself, with no hive name in front of it.
TEST(InternetSettingsPath, IsBelowTheUsersHive) {
    EXPECT_EQ(
        internet_settings_path("S-1-5-21-0-0-0-1000"),
        "S-1-5-21-0-0-0-1000\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
}

// Any nonzero ProxyEnable counts as enabled (2 as well as 1); zero or a failed read means
// disabled. The strings are kept as read, a lone blank included, but an empty string becomes
// nullopt exactly like a failed read. Each field depends only on its own read.
TEST(SettingsFromValues, AFailedReadLeavesOnlyItsOwnFieldUnset) {
    using Number = boost::system::result<std::uint32_t, RegistryError>;
    using Text = boost::system::result<std::string, RegistryError>;
    const Number one(boost::system::in_place_value, 1u);
    const Number two(boost::system::in_place_value, 2u);
    const Number zero(boost::system::in_place_value, 0u);
    const Number missing(boost::system::in_place_error, RegistryError{2});

    auto settings = settings_from_values(one, Text("127.0.0.1:7890"), Text(" "));
    EXPECT_TRUE(settings.proxy_enabled);
    EXPECT_EQ(settings.proxy_server, "127.0.0.1:7890");
    EXPECT_EQ(settings.auto_config_url, " ");

    settings = settings_from_values(two, Text(""), Text(RegistryError{222}));
    EXPECT_TRUE(settings.proxy_enabled);
    EXPECT_EQ(settings.proxy_server, std::nullopt);
    EXPECT_EQ(settings.auto_config_url, std::nullopt);

    EXPECT_FALSE(settings_from_values(zero, Text("x"), Text("")).proxy_enabled);
    settings = settings_from_values(missing, Text(RegistryError{2}), Text("http://pac"));
    EXPECT_FALSE(settings.proxy_enabled);
    EXPECT_EQ(settings.proxy_server, std::nullopt);
    EXPECT_EQ(settings.auto_config_url, "http://pac");
}

// The error text comes from os_error_text, whose text ends with the code in the form " (os error
// N)".
TEST(RegistryErrorText, IsTheOperatingSystemErrorText) {
    EXPECT_EQ(registry_error_text(RegistryError{222}), os_error_text(222));
    EXPECT_TRUE(registry_error_text(RegistryError{2}).ends_with(" (os error 2)"));
}

}  // namespace
}  // namespace orvanta
