/*
 * Checks the proxy-server parser, the host:port parser and the loopback-host test against tables
 * of inputs with their expected results. Each row runs under a SCOPED_TRACE that names its input,
 * so a failure reports which string broke. The Unicode tests build inputs by encoding single code
 * points with append_utf8 and splicing them into otherwise valid values. The last test walks every
 * scalar value above ASCII to show that only one non-ASCII character can pass as a letter of a
 * loopback name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf.hpp"
#include "watchdog/proxy_server.hpp"

namespace orvanta {

// gtest finds this overload by argument-dependent lookup because it sits in ProxyEndpoint's
// namespace. The host is printed quoted, so empty hosts and stray blanks stay visible in failure
// messages.
void PrintTo(const ProxyEndpoint& endpoint, std::ostream* out) {
    *out << testing::PrintToString(endpoint.host) << ":" << endpoint.port;
}

namespace {

// Encodes one code point as a standalone UTF-8 string, so a test can splice a single character
// into a value at any position.
std::string utf8(char32_t code_point) {
    std::string text;
    append_utf8(text, code_point);
    return text;
}

// The characters the parser must treat as blank. Each one is tried as padding, as a list
// separator, inside a list entry and on its own.
const char32_t WHITE_SPACE[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                0x2029, 0x202F, 0x205F, 0x3000};

TEST(ParseProxyServer, ReadsTheSingleAndListForms) {
    struct Case {
        std::string value;
        std::vector<ProxyEndpoint> endpoints;
    };
    // An empty vector is how the parser reports that the value was rejected as a whole.
    const std::vector<ProxyEndpoint> none;
    const Case cases[] = {
        {"127.0.0.1:7890", {{"127.0.0.1", 7890}}},
        {"  127.0.0.1:7890 ", {{"127.0.0.1", 7890}}},
        {"\r\n127.0.0.1:7890\n", {{"127.0.0.1", 7890}}},
        {"http://127.0.0.1:7890", {{"127.0.0.1", 7890}}},
        {"https://127.0.0.1:7890", {{"127.0.0.1", 7890}}},
        {"socks5://localhost:1080", {{"localhost", 1080}}},
        {"socks://localhost:1080", {{"localhost", 1080}}},
        // Case-sensitive prefixes: the host keeps it, and the loopback test refuses it.
        {"HTTP://127.0.0.1:7890", {{"HTTP://127.0.0.1", 7890}}},
        // At most one prefix is removed.
        {"http://http://127.0.0.1:7890", {{"http://127.0.0.1", 7890}}},
        {"[::1]:7890", {{"::1", 7890}}},
        {"http://[::1]:7890", {{"::1", 7890}}},
        {"::1:7890", {{"::1", 7890}}},
        {"[]:7890", {{"", 7890}}},
        {"[ ::1 ]:7890", {{" ::1 ", 7890}}},
        {"[::1]", none},
        {"[::1] :7890", none},
        {"[::1:7890", none},
        {":7890", none},
        {" :7890", none},
        {"127.0.0.1", none},
        {"127.0.0.1:", none},
        {"127.0.0.1:0", none},
        {"127.0.0.1:00000", none},
        {"127.0.0.1:65535", {{"127.0.0.1", 65535}}},
        {"127.0.0.1:0065535", {{"127.0.0.1", 65535}}},
        {"127.0.0.1:65536", none},
        {"127.0.0.1:99999999999999999999999", none},
        {"127.0.0.1:+7890", {{"127.0.0.1", 7890}}},
        {"127.0.0.1:++7890", none},
        {"127.0.0.1:-7890", none},
        {"127.0.0.1:7 890", none},
        {"127.0.0.1:7890/", none},
        // The plain form trims around the last colon.
        {"127.0.0.1 : 7890", {{"127.0.0.1", 7890}}},
        {"http=127.0.0.1:7890;https=127.0.0.1:7890", {{"127.0.0.1", 7890}, {"127.0.0.1", 7890}}},
        {"http=127.0.0.1:7890; https=127.0.0.1:7891", {{"127.0.0.1", 7890}, {"127.0.0.1", 7891}}},
        {"http=127.0.0.1:7890;;socks=127.0.0.1:7891;", {{"127.0.0.1", 7890}, {"127.0.0.1", 7891}}},
        {"=127.0.0.1:7890", {{"127.0.0.1", 7890}}},
        {"http=127.0.0.1:7890;http=10.0.0.1:80", {{"127.0.0.1", 7890}, {"10.0.0.1", 80}}},
        {"ftp=socks5://[::1]:1080", {{"::1", 1080}}},
        // Only the first equals sign separates the protocol name; the host keeps the second.
        {"http==127.0.0.1:7890", {{"=127.0.0.1", 7890}}},
        {"http=127.0.0.1:7890;bypass", none},
        {"http=127.0.0.1: 7890", none},
        {"http = 127.0.0.1:7890", none},
        {"http=127.0.0.1:7890;https=127.0.0.1:0", none},
        {"", none},
        {"   ", none},
        {"\t\r\n", none},
    };
    // Vector equality checks order and duplicates too. Two identical entries, as in the
    // "http=...;https=..." row with one address, must both be returned.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.value));
        EXPECT_EQ(parse_proxy_server(c.value), c.endpoints);
    }
}

// In the list form a blank between entries acts like ';'. Inside an entry a blank before the port
// is rejected, because list entries are not trimmed around their colon. A value that is only a
// blank parses to nothing.
TEST(ParseProxyServer, TreatsEveryUnicodeWhiteSpaceCharacterAsBlank) {
    for (const char32_t space : WHITE_SPACE) {
        const std::string blank = utf8(space);
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(space));
        EXPECT_EQ(parse_proxy_server(blank + "127.0.0.1:7890" + blank),
                  (std::vector<ProxyEndpoint>{{"127.0.0.1", 7890}}));
        EXPECT_EQ(parse_proxy_server("http=127.0.0.1:7890" + blank + "https=[::1]:1"),
                  (std::vector<ProxyEndpoint>{{"127.0.0.1", 7890}, {"::1", 1}}));
        EXPECT_TRUE(parse_proxy_server("http=127.0.0.1:" + blank + "7890").empty());
        EXPECT_TRUE(parse_proxy_server(blank).empty());
    }
}

// A character outside the blank set is kept. At the front it becomes part of the host. At the end
// it becomes part of the port text, which then fails the digit check and rejects the value.
TEST(ParseProxyServer, KeepsCharactersThatOnlyLookBlank) {
    // U+200B ZERO WIDTH SPACE and U+FEFF have no White_Space property; U+180E lost it.
    for (const char32_t not_space : {char32_t{0x200B}, char32_t{0xFEFF}, char32_t{0x180E}}) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(not_space));
        const std::string other = utf8(not_space);
        EXPECT_EQ(parse_proxy_server(other + "127.0.0.1:7890"),
                  (std::vector<ProxyEndpoint>{{other + "127.0.0.1", 7890}}));
        EXPECT_TRUE(parse_proxy_server("127.0.0.1:7890" + other).empty());
    }
}

// The whole input is trimmed before the scheme is removed, but the text after the scheme is not
// trimmed as a unit.
TEST(ParseHostPort, TrimsBeforeTheSchemeButNotAfterIt) {
    EXPECT_EQ(parse_host_port("  http://127.0.0.1:80  "), (ProxyEndpoint{"127.0.0.1", 80}));
    EXPECT_EQ(parse_host_port("http:// 127.0.0.1:80"), (ProxyEndpoint{"127.0.0.1", 80}));
    // The bracket form needs the port to follow "]:" directly, so the blank before 80 rejects the
    // value.
    EXPECT_EQ(parse_host_port("http://[::1]: 80"), std::nullopt);
    // The leading blank stops the bracket form from being recognised. The plain form then splits
    // at the last colon and trims, so the brackets stay in the host.
    EXPECT_EQ(parse_host_port("http:// [::1]:80"), (ProxyEndpoint{"[::1]", 80}));
}

// Names match in any letter case, using Unicode lower-casing. Addresses must match their text
// exactly, with no trimming, brackets or trailing dot. IPv4 needs exactly four decimal parts, each
// 0..255 with the first equal to 127; leading zeros and a single '+' are allowed. For IPv6, only
// "::1" and the full eight-group form written with single zeros pass.
TEST(IsLoopbackHost, RecognisesTheLoopbackNamesAndAddresses) {
    struct Case {
        std::string host;
        bool loopback;
    };
    const Case cases[] = {
        {"localhost", true},
        {"LocalHost", true},
        {"LOCALHOST", true},
        {"loopback", true},
        {"LOOPBACK", true},
        {"::1", true},
        {"0:0:0:0:0:0:0:1", true},
        {"127.0.0.1", true},
        {"127.1.2.3", true},
        {"127.255.255.255", true},
        {"127.000.000.001", true},
        {"127.+1.0.1", true},
        {"127.0.0.+0", true},
        {"LOOPBAC\xE2\x84\xAA", true},  // KELVIN SIGN lower-cases to k
        {"127.0.0.256", false},
        {"127.1", false},
        {"127.0.0.1.", false},
        {"127.0.0.1.1", false},
        {"127..0.1", false},
        {"127.0.0.-1", false},
        {"127.0.0.++1", false},
        {"127.0.0.+", false},
        {"127.0.0. 1", false},
        {" 127.0.0.1", false},
        {"[::1]", false},
        {"::ffff:127.0.0.1", false},
        {"0:0:0:0:0:0:0:01", false},
        {"::0001", false},
        {"0.0.0.0", false},
        {"192.168.1.1", false},
        {"128.0.0.1", false},
        {"localhost.", false},
        {"localhost ", false},
        {"", false},
        {"\xEF\xBD\x8C"
         "ocalhost",
         false},                  // FULLWIDTH LATIN SMALL LETTER L
        {"localhos\xFF", false},  // not UTF-8
    };
    // Each host is checked on its own, so one failing row does not hide the others.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.host));
        EXPECT_EQ(is_loopback_host(c.host), c.loopback);
    }
}

// Among all code points only U+212A lower-cases to ASCII (to "k"); every other non-ASCII
// character, put in place of any letter of a loopback name, must fail the test.
TEST(IsLoopbackHost, NoOtherNonAsciiCharacterStandsInForALetter) {
    // Of the two names, only "loopback" contains a 'k', so only one position in one name can take
    // the Kelvin sign.
    const std::string names[] = {"localhost", "loopback"};
    // This covers about 1.1 million code points for each of the 17 letter positions. The surrogate
    // range is skipped because those values are not scalar values and have no UTF-8 form.
    for (char32_t code_point = 0x80; code_point <= 0x10FFFF; ++code_point) {
        if (code_point >= 0xD800 && code_point <= 0xDFFF) continue;
        const std::string character = utf8(code_point);
        for (const std::string& name : names) {
            for (std::size_t i = 0; i < name.size(); ++i) {
                // The single substitution expected to pass: U+212A in place of the 'k' of
                // "loopback". Every other substitution must make the host non-loopback.
                const bool kelvin = code_point == 0x212A && name[i] == 'k';
                std::string host = name;
                host.replace(i, 1, character);
                // The check fails in both directions: when an unexpected character is accepted,
                // and when the Kelvin sign is refused.
                if (is_loopback_host(host) != kelvin) {
                    ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(code_point) << " in "
                                  << name;
                    // Stops at the first mismatch, so a broken lower-casing table produces one
                    // failure message instead of millions.
                    return;
                }
            }
        }
    }
}

}  // namespace
}  // namespace orvanta
