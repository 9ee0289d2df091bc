/*
 * Tests the hub's application control. file_digest gives a lowercase hex digest of a file, or
 * empty when the file cannot be read. start_application runs a program only if its digest equals
 * the allowed one, with an empty reply on success. stop_application ends whatever is running. The
 * started program's stderr goes into the activity log, which the tests inspect. The fixture takes
 * the sample application's digest as the allowed one and stops any application after each test.
 */
#include "service/hub/application.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <thread>

#include "launch_support.hpp"
#include "process_probe.hpp"
#include "service/hub/activity_log.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::log_entries;
using test::log_has_in_a_row;
using test::TempFolder;

// Computed once, when the test program initialises its statics.
const std::string SAMPLE_APP = test::sample_app();

class ApplicationTest : public testing::Test {
  protected:
    void SetUp() override {
        allowed_ = file_digest(SAMPLE_APP);
        // An unreadable sample application gives an empty digest, which stops the test here.
        ASSERT_EQ(allowed_.size(), 64u) << SAMPLE_APP;
    }
    // Stops any application left running so the next test starts from nothing.
    void TearDown() override { stop_application(); }

    unsigned long start_reporting(const std::string& mode) {
        return test::start_reporting(mode, allowed_);
    }

    std::string allowed_;
};

TEST(FileDigestTest, HashesTheWholeFileInLowercaseHex) {
    TempFolder folder;
    // Contents from empty through lengths on, just past and well beyond 4096 bytes.
    const struct {
        std::string content;
        std::string digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(4096, 'a'),
         "c93eee2d0db02f10acc7460d9576e122dcf8cd53c4bf8dfcae1b3e74ebcfff5a"},
        {std::string(4097, 'a'),
         "4e369b5618643c3abddd027b650bfa54810be3b418028a7c9d82299a59d008e8"},
        {std::string(10000, 'a'),
         "27dd1f61b867b6a0f6e9d8a41c43231de52107e53ae424de8f847b821db4b711"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.size());
        EXPECT_EQ(file_digest(folder.file("f" + std::to_string(n++), c.content)), c.digest);
    }
}

TEST(FileDigestTest, IsEmptyForWhatCannotBeRead) {
    TempFolder folder;
    const std::string file = folder.file("present", "x");
    // A missing file, a folder and an empty path each give an empty digest.
    EXPECT_EQ(file_digest(folder.path_of("missing")), "");
    EXPECT_EQ(file_digest(folder.path()), "");
    EXPECT_EQ(file_digest(""), "");
    // Cut at the NUL the path would name an existing file.
    EXPECT_EQ(file_digest(file + std::string(1, '\0') + "ignored"), "");
}

TEST_F(ApplicationTest, RefusesAFileWhoseDigestIsNotTheAllowedOne) {
    TempFolder folder;
    // The refusal spells out the program's digest, here empty, together with the allowed digest.
    EXPECT_EQ(start_application(folder.path_of("missing"), "argv", allowed_),
              "The SHA256 hash of the program requesting execution is: . The helper program only "
              "allows execution of applications with the SHA256 hash: " +
                  allowed_ + ".");
    EXPECT_EQ(start_application(folder.path(), "argv", allowed_), refusal_message("", allowed_));
    const std::string other(64, '0');
    EXPECT_EQ(start_application(SAMPLE_APP, "argv", other), refusal_message(allowed_, other));
    std::string capitals = allowed_;
    for (char& c : capitals) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The comparison is case-sensitive: the uppercase form of the allowed digest is refused.
    EXPECT_EQ(start_application(SAMPLE_APP, "argv", capitals), refusal_message(allowed_, capitals));
    // Refusals are answered but never written to the activity log.
    for (const std::string& entry : log_entries()) EXPECT_FALSE(entry.starts_with("The SHA256"));
}

TEST_F(ApplicationTest, HandsTheArgumentOverAsExactlyOneArgument) {
    // Spaces, a tab, quotes, backslashes at the end and before a quote, a lone quote, and bytes
    // above ASCII.
    const std::string suffixes[] = {
        "",
        " two words",
        "\ttab",
        " \"quoted\" words",
        " trailing\\",
        " trail\\\\",
        " back\\\"slash",
        " a\\\\\"b c\\",
        "\"",
        " \xc3\xa9\xe2\x82\xac",
    };
    int n = 0;
    for (const std::string& suffix : suffixes) {
        const std::string arg = "argv" + std::to_string(n++) + suffix;
        SCOPED_TRACE(arg);
        ASSERT_EQ(start_application(SAMPLE_APP, arg, allowed_), "");
        EXPECT_TRUE(eventually([&] {
            // argc=2 means the program name plus exactly one argument, received unchanged.
            return log_has_in_a_row({"argc=2", "argv[1]=" + arg});
        })) << render_logs();
    }
    // An empty argument must still arrive as one argument.
    ASSERT_EQ(start_application(SAMPLE_APP, "", allowed_), "");
    EXPECT_TRUE(eventually([&] { return log_has_in_a_row({"argc=2", "argv[1]="}); }));
}

TEST_F(ApplicationTest, StopEndsTheApplicationBeforeItAnswers) {
    EXPECT_EQ(stop_application(), "");
    const unsigned long pid = start_reporting("pid");
    ASSERT_NE(pid, 0u);
    EXPECT_TRUE(test::process_running(pid));
    // The process is already gone when stop returns, with no waiting.
    EXPECT_EQ(stop_application(), "");
    EXPECT_FALSE(test::process_running(pid));
    EXPECT_EQ(stop_application(), "");
}

TEST_F(ApplicationTest, AnAllowedStartReplacesTheRunningApplication) {
    const unsigned long first = start_reporting("pid");
    // Each allowed start ends the previous application first.
    const unsigned long second = start_reporting("pid");
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_FALSE(test::process_running(first));
    EXPECT_TRUE(test::process_running(second));
}

TEST_F(ApplicationTest, ARefusedStartLeavesTheRunningApplicationAlone) {
    const unsigned long pid = start_reporting("pid");
    ASSERT_NE(pid, 0u);
    // A wrong digest is refused before anything is stopped.
    EXPECT_EQ(start_application(SAMPLE_APP, "pid", std::string(64, 'f')),
              refusal_message(allowed_, std::string(64, 'f')));
    EXPECT_TRUE(test::process_running(pid));
    stop_application();
    EXPECT_FALSE(test::process_running(pid));
}

TEST_F(ApplicationTest, StopsAnApplicationThatHasEndedByItself) {
    const unsigned long pid = start_reporting("pid-exit");
    ASSERT_NE(pid, 0u);
    EXPECT_TRUE(eventually([&] { return !test::process_running(pid); }));
    // Stopping an application that has already exited, or stopping twice, still answers with an
    // empty reply.
    EXPECT_EQ(stop_application(), "");
    EXPECT_EQ(stop_application(), "");
}

TEST_F(ApplicationTest, LogsStandardErrorLineByLine) {
    ASSERT_EQ(start_application(SAMPLE_APP, "lines:3", allowed_), "");
    EXPECT_TRUE(eventually([] { return log_has_in_a_row({"line 1", "line 2", "line 3"}); }));
    // With CRLF line endings, the carriage returns are stripped from the logged lines.
    ASSERT_EQ(start_application(SAMPLE_APP, "crlf", allowed_), "");
    EXPECT_TRUE(eventually([] { return log_has_in_a_row({"x", "y"}); })) << render_logs();
}

TEST_F(ApplicationTest, StopsCopyingAtALineThatIsNotUtf8) {
    ASSERT_EQ(start_application(SAMPLE_APP, "invalid-utf8", allowed_), "");
    ASSERT_TRUE(eventually([] { return log_has_in_a_row({"before"}); }));
    // The rest came in the same write; give the reader time to (wrongly) log it.
    std::this_thread::sleep_for(500ms);
    for (const std::string& entry : log_entries()) {
        EXPECT_NE(entry, "after");
        EXPECT_EQ(entry.find("not utf-8"), std::string::npos);
    }
}

TEST_F(ApplicationTest, AFailedCreationIsLoggedAndAnswered) {
    const unsigned long running = start_reporting("pid");
    TempFolder folder;
    const std::string not_a_program = folder.file("not_a_program.exe", "just text\n");
    const std::string digest = file_digest(not_a_program);
    const std::string reply = start_application(not_a_program, "x", digest);
    // The reply ends with the operating system's error number in parentheses.
    EXPECT_NE(reply.find(" (os error "), std::string::npos) << reply;
    EXPECT_TRUE(reply.ends_with(")")) << reply;
    // The failure text is both returned and logged, and the two match.
    EXPECT_EQ(log_entries().back(), reply);
    // The allowed start had stopped the application before the creation failed.
    EXPECT_FALSE(test::process_running(running));
}

TEST_F(ApplicationTest, AnArgumentWithANulCharacterCannotBeHandedOver) {
    // The explicit length of 6 keeps the embedded NUL and the x after it.
    const std::string reply = start_application(SAMPLE_APP, std::string("argv\0x", 6), allowed_);
    EXPECT_EQ(reply, "the argument holds a NUL character, which no command line can carry");
    EXPECT_EQ(log_entries().back(), reply);
}

}  // namespace
}  // namespace orvanta
