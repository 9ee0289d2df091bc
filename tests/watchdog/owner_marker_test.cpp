/*
 * Tests the owner marker: where its file lives, which JSON texts count as a usable record, and how
 * reading and removal behave on real files. marker_path_under joins a base folder with fixed
 * components by Windows separator rules. marker_path takes that base from the ProgramData
 * environment variable. parse_marker accepts an object with the five known keys of the right
 * types, or a five-element array in that order. parse_raw_marker keeps whatever values it finds.
 * The MarkerFile fixture points ProgramData at a fresh temporary folder, so read_marker and
 * remove_marker, which find the path on each call, act on a file the test controls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "environment.hpp"
#include "platform/files.hpp"
#include "watchdog/owner_marker.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;

// The record every fixture test writes. Its set_at corresponds to USABLE_SET_AT milliseconds.
constexpr std::string_view USABLE =
    R"({"schema_version": 1, "host": "127.0.0.1", "port": 7890, "proxy_server": "127.0.0.1:7890", "set_at": "2024-05-01T08:30:00.000Z"})";
constexpr std::int64_t USABLE_SET_AT = 1714552200000;

// A backslash is added only when the base does not already end in a separator and is not a
// one-letter drive like "C:". A bare drive letter stays drive-relative. "1:" and "CD:" are no
// drive letters, so they get a backslash. A trailing forward slash counts as a separator and is
// kept.
TEST(MarkerPath, JoinsTheComponentsAsWindowsDoes) {
    struct Case {
        std::string program_data;
        std::string path;
    };
    const Case cases[] = {
        {R"(C:\ProgramData)", R"(C:\ProgramData\Orvanta\proxy_owner.json)"},
        {R"(C:\ProgramData\)", R"(C:\ProgramData\Orvanta\proxy_owner.json)"},
        {R"(C:\ProgramData/)", R"(C:\ProgramData/Orvanta\proxy_owner.json)"},
        {R"(C:\)", R"(C:\Orvanta\proxy_owner.json)"},
        {"C:", R"(C:Orvanta\proxy_owner.json)"},
        {"z:", R"(z:Orvanta\proxy_owner.json)"},
        {"1:", R"(1:\Orvanta\proxy_owner.json)"},
        {"CD:", R"(CD:\Orvanta\proxy_owner.json)"},
        {R"(\\server\share)", R"(\\server\share\Orvanta\proxy_owner.json)"},
        {"/var/lib", R"(/var/lib\Orvanta\proxy_owner.json)"},
        {"/", R"(/Orvanta\proxy_owner.json)"},
        {" ", R"( \Orvanta\proxy_owner.json)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program_data);
        EXPECT_EQ(marker_path_under(c.program_data), c.path);
    }
}

TEST(ParseMarker, AcceptsOnlyAUsableRecord) {
    struct Case {
        std::string name;
        std::string file;
        bool usable;
    };
    const std::string tail =
        R"("host": "127.0.0.1", "port": 7890, "proxy_server": "127.0.0.1:7890", "set_at": "2024-05-01T08:30:00Z")";
    // Builds an otherwise usable record with schema_version replaced, so each case isolates that
    // one field.
    const auto with_schema = [&](const std::string& schema) {
        return R"({"schema_version": )" + schema + ", " + tail + "}";
    };
    // Same idea for port, with short host and proxy_server values that are themselves acceptable.
    const auto with_port = [](const std::string& port) {
        return R"({"schema_version": 1, "host": "h", "port": )" + port +
               R"(, "proxy_server": "p", "set_at": "2024-05-01T08:30:00Z"})";
    };
    // schema_version must be the integer 1 written plainly: 1.0, 1e0, "+1" and "01" are refused.
    // port must be an integer from 1 to 65535, and "-0" is refused. A repeated known key is
    // refused even when its first value is null, while unknown keys may repeat, hold any type and
    // nest beyond 32 levels. Only space, tab, CR and LF may surround the value, so form feed and a
    // byte-order mark are refused.
    const Case cases[] = {
        {"usable", std::string(USABLE), true},
        {"byte-order mark", "\xEF\xBB\xBF" + std::string(USABLE), false},
        {"empty file", "", false},
        {"white space only", " \n", false},
        {"empty object", "{}", false},
        {"not UTF-8",
         R"({"schema_version": 1, "host": "h)"
         "\xFF"
         R"(", "port": 1,
          "proxy_server": "p", "set_at": "2024-05-01T08:30:00Z"})",
         false},
        {"schema 2", with_schema("2"), false},
        {"schema as a string", with_schema(R"("1")"), false},
        {"schema 1.0", with_schema("1.0"), false},
        {"schema 1e0", with_schema("1e0"), false},
        {"schema 10e-1", with_schema("10e-1"), false},
        {"schema null", with_schema("null"), false},
        {"schema true", with_schema("true"), false},
        {"schema beyond 64 bits", with_schema("18446744073709551617"), false},
        {"schema as an object", with_schema("{}"), false},
        {"schema as an array", with_schema("[1]"), false},
        {"schema with a leading zero", with_schema("01"), false},
        {"schema +1", with_schema("+1"), false},
        {"port 0", with_port("0"), false},
        {"port -1", with_port("-1"), false},
        {"port 65536", with_port("65536"), false},
        {"port 7890.5", with_port("7890.5"), false},
        {"port beyond the signed range", with_port("9223372036854775808"), false},
        {"port as a string", with_port(R"("7890")"), false},
        {"port 1", with_port("1"), true},
        {"port 65535", with_port("65535"), true},
        {"port -0", with_port("-0"), false},
        {"host missing",
         R"({"schema_version": 1, "port": 1, "proxy_server": "p", "set_at": "2024-05-01T08:30:00Z"})",
         false},
        {"host null",
         R"({"schema_version": 1, "host": null, "port": 1, "proxy_server": "p", "set_at": "2024-05-01T08:30:00Z"})",
         false},
        {"host as a number",
         R"({"schema_version": 1, "host": 1, "port": 1, "proxy_server": "p", "set_at": "2024-05-01T08:30:00Z"})",
         false},
        {"proxy_server missing",
         R"({"schema_version": 1, "host": "h", "port": 1, "set_at": "2024-05-01T08:30:00Z"})",
         false},
        {"set_at missing", R"({"schema_version": 1, "host": "h", "port": 1, "proxy_server": "p"})",
         false},
        {"set_at not a time stamp",
         R"({"schema_version": 1, "host": "h", "port": 1, "proxy_server": "p", "set_at": "yesterday"})",
         false},
        {"set_at as a number",
         R"({"schema_version": 1, "host": "h", "port": 1, "proxy_server": "p", "set_at": 1714552200000})",
         false},
        {"key Port instead of port",
         R"({"schema_version": 1, "host": "h", "Port": 1, "proxy_server": "p", "set_at": "2024-05-01T08:30:00Z"})",
         false},
        {"extra key with an object",
         R"({"owner": {"pid": 12, "tags": ["a", {"b": null}], "port": "x"}, )" + tail.substr(0) +
             R"(, "schema_version": 1})",
         true},
        {"extra keys of every type",
         R"({"a": 1.5e3, "b": true, "c": null, "d": "s", "e": [], "f": 18446744073709551616, )" +
             tail + R"(, "schema_version": 1})",
         true},
        {"extra key given twice", R"({"x": 1, "x": 2, "schema_version": 1, )" + tail + "}", true},
        {"one of the five twice", R"({"schema_version": 1, "schema_version": 1, )" + tail + "}",
         false},
        {"one of the five twice, first null",
         R"({"schema_version": null, "schema_version": 1, )" + tail + "}", false},
        {"text after the closing brace", std::string(USABLE) + " x", false},
        {"a second value", std::string(USABLE) + std::string(USABLE), false},
        {"trailing comma", R"({"schema_version": 1, )" + tail + ",}", false},
        {"comment", "/* owner */" + std::string(USABLE), false},
        {"trailing line breaks", std::string(USABLE) + "\r\n\r\n", true},
        {"white space around", " \t\r\n" + std::string(USABLE) + " \t", true},
        {"form feed after", std::string(USABLE) + "\f", false},
        {"nested deeper than 32",
         R"({"deep": )" + std::string(100, '[') + std::string(100, ']') +
             R"(, "schema_version": 1, )" + tail + "}",
         true},
        {"array form", R"([1, "127.0.0.1", 7890, "127.0.0.1:7890", "2024-05-01T08:30:00Z"])", true},
        {"array of four", R"([1, "127.0.0.1", 7890, "127.0.0.1:7890"])", false},
        {"array of six", R"([1, "127.0.0.1", 7890, "127.0.0.1:7890", "2024-05-01T08:30:00Z", 1])",
         false},
        {"array in another order",
         R"(["127.0.0.1", 1, 7890, "127.0.0.1:7890", "2024-05-01T08:30:00Z"])", false},
        {"array with a null", R"([1, null, 7890, "127.0.0.1:7890", "2024-05-01T08:30:00Z"])",
         false},
        {"array with a nested array",
         R"([1, ["127.0.0.1"], 7890, "127.0.0.1:7890", "2024-05-01T08:30:00Z"])", false},
        {"a bare string", R"("127.0.0.1:7890")", false},
        {"a bare number", "1", false},
        {"null", "null", false},
        {"lone surrogate escape",
         R"({"schema_version": 1, "host": "\ud800", "port": 1, "proxy_server": "p", "set_at": "2024-05-01T08:30:00Z"})",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only usability is checked here; field values are checked in the next test.
        EXPECT_EQ(parse_marker(c.file).has_value(), c.usable);
    }
}

TEST(ParseMarker, KeepsTheTextsAsWritten) {
    const auto marker = parse_marker(
        R"({"schema_version": 1, "host": " LocalHost ", "port": 65535, "proxy_server": "http=127.0.0.1:1; \u00e9\n", "set_at": "1969-12-31T23:59:59.999Z"})");
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ(marker->host, " LocalHost ");
    EXPECT_EQ(marker->proxy_server, "http=127.0.0.1:1; \xC3\xA9\n");
    EXPECT_EQ(marker->port, 65535);
    EXPECT_TRUE(marker->set_at_ms == -1);
}

// The raw reader does not validate values: schema 7, port −5 and an empty proxy_server come
// through. A null host reads as absent. A set_at nested inside another key is not picked up, so
// only top-level keys count.
TEST(ParseRawMarker, TreatsNullAsAbsentAndSkipsOtherKeys) {
    const auto raw = parse_raw_marker(
        R"({"schema_version": 7, "host": null, "port": -5, "proxy_server": "", "other": {"set_at": "x"}})");
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->schema_version, 7);
    EXPECT_EQ(raw->host, std::nullopt);
    EXPECT_EQ(raw->port, -5);
    EXPECT_EQ(raw->proxy_server, "");
    EXPECT_EQ(raw->set_at, std::nullopt);
}

TEST(ParseRawMarker, ReadsLongStringsWhole) {
    const std::string long_text(100000, 'x');
    // A 100000-character value must come back in full, not cut.
    const auto raw = parse_raw_marker(R"({"proxy_server": ")" + long_text + R"("})");
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->proxy_server, long_text);
}

// A ProgramData folder of the test's own, with the marker where marker_path puts it.
class MarkerFile : public testing::Test {
  protected:
    // A random-numbered folder under the system temporary directory keeps separate runs from
    // sharing a marker.
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("orvanta-marker-" + std::to_string(std::random_device{}()));
        fs::create_directories(root_);
        // A trailing separator keeps the joined path inside the folder on POSIX too.
        program_data_value_ = root_.string() + static_cast<char>(fs::path::preferred_separator);
        // ProgramData points at the new folder before any test body runs.
        restore_program_data();
    }
    // Reapplies the fixture's ProgramData after a test has unset or changed it.
    void restore_program_data() const {
        test::set_environment_variable("ProgramData", program_data_value_);
    }
    // Write permission is added back first so that a marker a test made read-only does not stop
    // remove_all. Errors are ignored because the file may not exist.
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(path(), fs::perms::owner_write, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }

    // Derived from marker_path on each call, so it follows the current ProgramData. An empty path
    // results when marker_path gives none.
    fs::path path() const { return fs::path(marker_path().value_or("")); }

    // Binary mode writes the bytes unchanged, including a byte-order mark and CR LF line ends.
    void write(std::string_view contents) const {
        fs::create_directories(path().parent_path());
        std::ofstream(path(), std::ios::binary) << contents;
    }

    // A member, so it is constructed before SetUp changes ProgramData.
    test::EnvironmentVariableGuard program_data_{"ProgramData"};
    fs::path root_;
    std::string program_data_value_;
};

// Read, then remove. A second remove_marker with no file left still reports success.
TEST_F(MarkerFile, ReadsAndRemovesTheMarker) {
    write(USABLE);
    const auto marker = read_marker();
    ASSERT_TRUE(marker.has_value());
    EXPECT_TRUE(marker->set_at_ms == USABLE_SET_AT);
    EXPECT_EQ(marker->host, "127.0.0.1");
    EXPECT_EQ(marker->proxy_server, "127.0.0.1:7890");
    EXPECT_EQ(marker->port, 7890);

    EXPECT_TRUE(remove_marker().has_value());
    EXPECT_FALSE(fs::exists(path()));
    EXPECT_FALSE(read_marker().has_value());
    EXPECT_TRUE(remove_marker().has_value());
}

// Each call reads the file again. Nothing from an earlier read is kept.
TEST_F(MarkerFile, ReadsTheFileAfreshEachTime) {
    write(USABLE);
    ASSERT_TRUE(read_marker().has_value());
    write("{}");
    EXPECT_FALSE(read_marker().has_value());
    write(USABLE);
    EXPECT_TRUE(read_marker().has_value());
}

// Every write permission bit is removed, yet remove_marker must still delete the file.
TEST_F(MarkerFile, RemovesAReadOnlyMarker) {
    write(USABLE);
    fs::permissions(path(),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_TRUE(remove_marker().has_value());
    EXPECT_FALSE(fs::exists(path()));
}

// A missing file is no marker and not an error. The last check shows neither call creates a
// folder.
TEST_F(MarkerFile, NoFileIsNoMarkerAndNothingToRemove) {
    EXPECT_FALSE(read_marker().has_value());
    EXPECT_TRUE(remove_marker().has_value());
    EXPECT_FALSE(fs::exists(path().parent_path() / "Orvanta"));
}

// A file with a byte-order mark, or an empty file, reads as no marker rather than an error.
TEST_F(MarkerFile, AnUnusableFileIsNoMarker) {
    write("\xEF\xBB\xBF" + std::string(USABLE));
    EXPECT_FALSE(read_marker().has_value());
    write("");
    EXPECT_FALSE(read_marker().has_value());
}

// Unset and empty ProgramData both give no path. Removal then reports success without touching the
// file written earlier. The path is captured before the variable changes, and restored at the end
// of each pass so the next pass can compute it.
TEST_F(MarkerFile, WithoutProgramDataThereIsNoMarkerAndNothingIsRemoved) {
    write(USABLE);
    for (const std::optional<std::string_view> value :
         {std::optional<std::string_view>(), std::optional<std::string_view>("")}) {
        SCOPED_TRACE(value ? "empty" : "unset");
        const fs::path marker = path();
        test::set_environment_variable("ProgramData", value);
        EXPECT_EQ(marker_path(), std::nullopt);
        EXPECT_FALSE(read_marker().has_value());
        EXPECT_TRUE(remove_marker().has_value());
        EXPECT_TRUE(fs::exists(marker));
        restore_program_data();
    }
}

// Text in ProgramData that is not valid Unicode is treated like an unset variable.
TEST_F(MarkerFile, ProgramDataThatIsNotUnicodeGivesNoPath) {
    test::set_environment_variable_to_invalid_text("ProgramData");
    EXPECT_EQ(marker_path(), std::nullopt);
    EXPECT_FALSE(read_marker().has_value());
    EXPECT_TRUE(remove_marker().has_value());
}

// A folder at the marker's path is not read as a marker. remove_marker reports failure and leaves
// the folder in place, so removal only takes a file.
TEST_F(MarkerFile, AFolderInPlaceOfTheMarkerIsNotRemoved) {
    fs::create_directories(path());
    EXPECT_FALSE(read_marker().has_value());
    EXPECT_FALSE(remove_marker().has_value());
    EXPECT_TRUE(fs::is_directory(path()));
}

}  // namespace
}  // namespace orvanta
