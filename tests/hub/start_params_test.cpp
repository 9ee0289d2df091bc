/*
 * Tests parse_start_params, which reads the JSON body of a start request into a path and an
 * argument. A body is accepted as an object with string fields path and arg in any order, with
 * other keys skipped, or as a two-element array of those strings. A refused body must give an
 * exact message with a line and a column, and these cases pin both down byte for byte. Any change
 * to the wording, the number formatting or the position rules therefore changes many expectations
 * at once.
 */
#include "service/hub/start_params.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvanta {
namespace {

// One body that must parse, with the path and arg it must give.
struct Accepted {
    std::string body;
    std::string path;
    std::string arg;
};

TEST(StartParamsTest, ReadsTheObjectAndTheArrayForm) {
    const Accepted cases[] = {
        {R"({"path":"C:\\app.exe","arg":"two words"})", "C:\\app.exe", "two words"},
        {R"(["p","a"])", "p", "a"},
        {" \t\r\n{\"path\":\"p\",\"arg\":\"\"} \n", "p", ""},
        {R"({"arg":"a","path":"p"})", "p", "a"},
        {R"({"pa\u0074h":"p","arg":"\u00e9\n\u0000"})", "p", std::string("\xc3\xa9\n\0", 4)},
        // Other keys are skipped whatever their value, also when they repeat.
        {R"({"x":[1,{"k":null,"path":5}],"path":"p","x":true,"arg":"a","y":1e999,"z":-0})", "p",
         "a"},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.body);
        const auto params = parse_start_params(c.body);
        // ASSERT ends this case before params-> is read from an error result, and the error text
        // is printed with the failure.
        ASSERT_TRUE(params) << params.error();
        EXPECT_EQ(params->path, c.path);
        EXPECT_EQ(params->arg, c.arg);
    }
}

// One body that must be refused, with the exact message it must give.
struct Refused {
    std::string body;
    std::string description;
};

TEST(StartParamsTest, DescribesEachFaultWithItsPosition) {
    const Refused cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {" \n ", "EOF while parsing a value at line 2 column 1"},

        {"{}", "missing field `path` at line 1 column 2"},
        {R"({"arg":"a"})", "missing field `path` at line 1 column 11"},
        {R"({"path":"p"})", "missing field `arg` at line 1 column 12"},
        {R"({"path":"p","args":"a"})", "missing field `arg` at line 1 column 23"},
        {R"({"path":"p","path":"q","arg":"a"})", "duplicate field `path` at line 1 column 18"},
        {R"({"path":"p","arg":"a","arg" :"b"})", "duplicate field `arg` at line 1 column 28"},
        {R"({"path":"p","arg":"a","path":5})", "duplicate field `path` at line 1 column 28"},

        {R"({"path":null,"arg":"a"})", "invalid type: null, expected a string at line 1 column 12"},
        {R"({"path":true})", "invalid type: boolean `true`, expected a string at line 1 column 12"},
        {R"({"path":false})",
         "invalid type: boolean `false`, expected a string at line 1 column 13"},
        {R"({"path":5})", "invalid type: integer `5`, expected a string at line 1 column 9"},
        {R"({"path":-5})", "invalid type: integer `-5`, expected a string at line 1 column 10"},
        {R"({"path":1.5})",
         "invalid type: floating point `1.5`, expected a string at line 1 column 11"},
        {R"({"path":-0})",
         "invalid type: floating point `-0.0`, expected a string at line 1 column 10"},
        {R"({"path":1e3})",
         "invalid type: floating point `1000.0`, expected a string at line 1 column 11"},
        {R"({"path":12345678901234567890})",
         "invalid type: integer `12345678901234567890`, expected a string at line 1 column 28"},
        {R"({"path":123456789012345678901})",
         "invalid type: floating point `1.2345678901234568e20`, expected a string at line 1 "
         "column 29"},
        {R"({"path":0.000001})",
         "invalid type: floating point `1e-6`, expected a string at line 1 column 16"},
        {R"({"path":[1]})", "invalid type: sequence, expected a string at line 1 column 8"},
        {R"({"path": {}})", "invalid type: map, expected a string at line 1 column 9"},
        {R"({"path": "p", "arg": 7})",
         "invalid type: integer `7`, expected a string at line 1 column 22"},
        {"{\n  \"path\": 1,\n  \"arg\": \"a\"\n}",
         "invalid type: integer `1`, expected a string at line 2 column 11"},

        {R"("abc")",
         "invalid type: string \"abc\", expected struct StartParams at line 1 column 5"},
        {R"("a\"b\u0001\t")",
         "invalid type: string \"a\\\"b\\u{1}\\t\", expected struct StartParams at line 1 column "
         "14"},
        {"5", "invalid type: integer `5`, expected struct StartParams at line 1 column 1"},
        {"-5", "invalid type: integer `-5`, expected struct StartParams at line 1 column 2"},
        {"1.5",
         "invalid type: floating point `1.5`, expected struct StartParams at line 1 column 3"},
        {" null ", "invalid type: null, expected struct StartParams at line 1 column 5"},
        {"true", "invalid type: boolean `true`, expected struct StartParams at line 1 column 4"},
        {"false", "invalid type: boolean `false`, expected struct StartParams at line 1 column 5"},

        {"[]", "invalid length 0, expected struct StartParams with 2 elements at line 1 column 2"},
        {R"(["p"] )",
         "invalid length 1, expected struct StartParams with 2 elements at line 1 column 5"},
        {R"(["p","a",{}])",
         "invalid length 3, expected struct StartParams with 2 elements at line 1 column 12"},
        {R"(["p",5])", "invalid type: integer `5`, expected a string at line 1 column 6"},
        {R"([null,"a"])", "invalid type: null, expected a string at line 1 column 5"},

        {R"({"path":"p","arg":"a"} x)", "trailing characters at line 1 column 24"},
        {R"({"path":"p","arg":"a"}})", "trailing characters at line 1 column 23"},
        {"[\"p\",\"a\"]\n\n  x", "trailing characters at line 3 column 3"},

        // Syntax faults: the position is the byte at which the fault was found.
        {R"({"path":"p","arg":"a",})", "trailing comma at line 1 column 23"},
        {R"(["p","a",])", "trailing comma at line 1 column 10"},
        {R"({"path" "p"})", "expected `:` at line 1 column 9"},
        {R"({"path":"p" "arg":"a"})", "expected `,` or `}` at line 1 column 13"},
        {R"(["p" "a"])", "expected `,` or `]` at line 1 column 6"},
        {R"({1:2})", "key must be a string at line 1 column 2"},
        {"x", "expected value at line 1 column 1"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"[\x01]", "expected value at line 1 column 2"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {R"({"path":1e-400})",
         "invalid type: floating point `0.0`, expected a string at line 1 column 14"},
        {R"({"path":nul})", "expected ident at line 1 column 12"},
        {R"({"path":nulx})", "expected ident at line 1 column 12"},
        {"tx", "expected ident at line 1 column 2"},
        {R"({"path":01})", "invalid number at line 1 column 10"},
        {"01", "invalid number at line 1 column 2"},
        {R"({"x":-})", "invalid number at line 1 column 7"},
        {"1.x", "invalid number at line 1 column 3"},
        {R"({"path":1e400})", "number out of range at line 1 column 13"},
        {"\"a\tb\"",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {R"("\q")", "invalid escape at line 1 column 3"},

        {R"({"path":"p",)", "EOF while parsing a value at line 1 column 12"},
        {R"({"path":)", "EOF while parsing a value at line 1 column 8"},
        {R"({"path":"p)", "EOF while parsing a string at line 1 column 10"},
        {R"({")", "EOF while parsing a string at line 1 column 2"},
        {R"({"path")", "EOF while parsing an object at line 1 column 7"},
        {R"({"path":"p","arg":"a")", "EOF while parsing an object at line 1 column 21"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {R"(["p","a",1)", "EOF while parsing a list at line 1 column 10"},
        {"[1", "invalid type: integer `1`, expected a string at line 1 column 2"},
        {"[tr", "EOF while parsing a value at line 1 column 3"},
        {"nu", "EOF while parsing a value at line 1 column 2"},
    };
    // Each refused case runs under SCOPED_TRACE with its body, so a failure names the input.
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.body);
        const auto params = parse_start_params(c.body);
        // error() is read only after the result is known to hold an error.
        ASSERT_FALSE(params);
        EXPECT_EQ(params.error(), c.description);
    }
}

// The 200 nested arrays sit under a key that is otherwise skipped, yet they still count toward the
// reader's depth limit. Only the start of the message is checked, not the column where the limit
// was reached.
TEST(StartParamsTest, RefusesNestingTooDeepForTheReader) {
    const std::string body = "{\"x\":" + std::string(200, '[') + std::string(200, ']') + "}";
    const auto params = parse_start_params(body);
    ASSERT_FALSE(params);
    EXPECT_TRUE(params.error().starts_with("recursion limit exceeded at line 1 column "))
        << params.error();
}

}  // namespace
}  // namespace orvanta
