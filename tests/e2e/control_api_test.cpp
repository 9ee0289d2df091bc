/*
 * End-to-end tests of the service's HTTP control API on loopback: ping, start, stop and the
 * activity log. Each test starts the service through ServiceFixture and records the digest of
 * sample_app.exe as the one allowed digest. Each request uses a fresh HttpClient. Effects are
 * observed through GET /logs, where the sample application's output appears, and through svcctl
 * commands that wait on, hold or kill processes. The ids of launched sleepers are kept so that
 * TearDown can kill those still running.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "service/hub/application.hpp"
#include "service_fixture.hpp"
#include "support/http_client.hpp"

namespace orvanta::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

class ControlApi : public ServiceFixture {
  protected:
    void SetUp() override {
        // ASSERT_NO_FATAL_FAILURE makes a failed start abort SetUp, rather than letting the test
        // run against no service.
        ASSERT_NO_FATAL_FAILURE(start_service());
        allowed_ = file_digest((fs::path(ORVANTA_WINDOWS_BUILD_DIR) / "sample_app.exe").string());
        // A digest of 64 characters is required here, so an empty or failed digest stops the test
        // at setup instead of showing up later as odd mismatches.
        ASSERT_EQ(allowed_.size(), 64u);
    }

    void TearDown() override {
        // Only processes still running are killed; tests that stopped theirs skip them.
        for (const auto pid : launched_) {
            if (process_running(pid)) svcctl({"kill", std::to_string(pid)});
        }
        ServiceFixture::TearDown();
    }

    HttpReply post_start(std::string_view path, std::string_view arg) {
        return HttpClient("127.0.0.1", SERVICE_PORT)
            .request("POST", "/start", {{"Content-Type", "application/json"}},
                     start_body(path, arg));
    }

    std::string logs() {
        return HttpClient("127.0.0.1", SERVICE_PORT).request("GET", "/logs").body;
    }

    // Polls the activity log until it holds `text`; returns the last rendering.
    std::string wait_for_log(std::string_view text, std::chrono::seconds limit = 30s) {
        // The last rendering is returned even on timeout, so the caller's HasSubstr failure shows
        // the log as it actually was.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::string rendered = logs();
        while (rendered.find(text) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
            rendered = logs();
        }
        return rendered;
    }

    // Launches the sample application in "pid" mode and returns its process id, once it has
    // said it in the log.
    std::uint32_t launch_sleeper() {
        // Lines already in the log are counted first, so an earlier sleeper's id is not taken for
        // the new one; the newest line after the count grows belongs to this launch.
        const std::size_t before = pids_in_log().size();
        // An empty body means the start was accepted; refusals answer with text.
        EXPECT_EQ(post_start(SAMPLE_APP, "pid").body, "");
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto pids = pids_in_log();
            if (pids.size() > before) {
                launched_.push_back(pids.back());
                return pids.back();
            }
            std::this_thread::sleep_for(100ms);
        }
        // Returns 0 after recording the failure, and callers carry on with that id.
        ADD_FAILURE() << "the sample application did not say its process id";
        return 0;
    }

    std::vector<std::uint32_t> pids_in_log() {
        std::vector<std::uint32_t> pids;
        const std::string rendered = logs();
        // Matches a whole "pid N" line, at the start of the log or after a line feed, and requires
        // its closing line feed, so a partly written line is not counted. Group 2 holds the
        // digits.
        const std::regex line("(^|\n)pid ([0-9]+)\n");
        for (auto it = std::sregex_iterator(rendered.begin(), rendered.end(), line);
             it != std::sregex_iterator(); ++it) {
            pids.push_back(static_cast<std::uint32_t>(std::stoul((*it)[2])));
        }
        return pids;
    }

    // The tests pass an empty digest for a missing file, a directory, an empty path and a file
    // held open for writing.
    std::string refusal(std::string_view digest) const {
        return "The SHA256 hash of the program requesting execution is: " + std::string(digest) +
               ". The helper program only allows execution of applications with the SHA256 hash: " +
               allowed_ + ".";
    }

    std::string allowed_;
    std::vector<std::uint32_t> launched_;
};

TEST_F(ControlApi, PingAnswersTheAllowedDigest) {
    const auto reply = HttpClient("127.0.0.1", SERVICE_PORT).request("GET", "/ping");
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.content_type(), "text/plain; charset=utf-8");
    EXPECT_EQ(reply.body, allowed_);
}

TEST_F(ControlApi, RefusalNamesBothDigests) {
    const std::string other =
        file_digest((fs::path(ORVANTA_WINDOWS_BUILD_DIR) / "svcctl.exe").string());
    // svcctl.exe has a different digest, so the refusal names both. Refusals still answer 200, and
    // none of the starts below writes to the log.
    const auto refused = post_start(SVCCTL, "argv");
    EXPECT_EQ(refused.status, 200u);
    EXPECT_EQ(refused.body, refusal(other));
    EXPECT_EQ(post_start(INSTALL_DIR + "\\missing.exe", "").body, refusal(""));
    EXPECT_EQ(post_start(INSTALL_DIR, "").body, refusal(""));
    EXPECT_EQ(post_start("", "").body, refusal(""));
    EXPECT_EQ(logs(), "");
}

TEST_F(ControlApi, TheArgumentArrivesAsExactlyOneArgument) {
    // Each text must arrive as exactly one argv entry. The cases cover spaces, quotes, escaped
    // quotes, a tab, trailing backslashes, a backslash before a quote, and non-ASCII UTF-8.
    const std::string args[] = {
        "",
        "argv two words",
        "argv \"quoted\" and \\\"escaped\\\"",
        "argv\ttab",
        "argv trailing\\",
        "argv trailing two\\\\",
        "argv back\\\\\"slash",
        "argv caf\xC3\xA9",
    };
    for (const auto& arg : args) {
        SCOPED_TRACE(arg);
        EXPECT_EQ(post_start(SAMPLE_APP, arg).body, "");
        // argc=2 shows the text was neither split nor dropped, and argv[1] shows it arrived
        // unchanged.
        const std::string expected = "argc=2\n\nargv[1]=" + arg + "\n";
        EXPECT_THAT(wait_for_log(expected), HasSubstr(expected));
    }
}

TEST_F(ControlApi, AllowedStartReplacesTheRunningApplication) {
    const auto first = launch_sleeper();
    // The second start replaces the first: the first process exits with the code expected here,
    // while the second keeps running.
    const auto second = launch_sleeper();
    EXPECT_NE(first, second);
    EXPECT_EQ(svcctl({"wait-exit", std::to_string(first), "0"}), "exit=1");
    EXPECT_TRUE(process_running(second));
}

TEST_F(ControlApi, RefusedStartLeavesTheRunningApplicationAlone) {
    const auto running = launch_sleeper();
    // A refused start leaves the running application and its slot untouched.
    EXPECT_EQ(post_start(SVCCTL, "").status, 200u);
    EXPECT_TRUE(process_running(running));
    // Still in the slot: stop ends it.
    EXPECT_EQ(HttpClient("127.0.0.1", SERVICE_PORT).request("POST", "/stop").body, "");
    EXPECT_EQ(svcctl({"wait-exit", std::to_string(running), "0"}), "exit=1");
}

TEST_F(ControlApi, StopTwiceAndStopAfterTheApplicationExited) {
    const auto running = launch_sleeper();
    HttpClient client("127.0.0.1", SERVICE_PORT);
    // /stop also answers GET, and it keeps answering an empty body when nothing is running,
    // whether after a stop or after the application exited on its own.
    const auto stopped = client.request("GET", "/stop");
    EXPECT_EQ(stopped.status, 200u);
    EXPECT_EQ(stopped.content_type(), "text/plain; charset=utf-8");
    EXPECT_EQ(stopped.body, "");
    EXPECT_EQ(svcctl({"wait-exit", std::to_string(running), "0"}), "exit=1");
    EXPECT_EQ(client.request("GET", "/stop").body, "");

    EXPECT_EQ(post_start(SAMPLE_APP, "exit").body, "");
    EXPECT_THAT(wait_for_log("bye\n"), HasSubstr("bye\n"));
    EXPECT_EQ(client.request("GET", "/stop").body, "");
}

TEST_F(ControlApi, StandardErrorLinesReachTheLog) {
    EXPECT_EQ(post_start(SAMPLE_APP, "crlf").body, "");
    // The expected text has only line feeds, with an empty line between x and y.
    EXPECT_THAT(wait_for_log("x\n\ny\n"), HasSubstr("x\n\ny\n"));
    EXPECT_EQ(post_start(SAMPLE_APP, "invalid-utf8").body, "");
    const std::string rendered = wait_for_log("before\n");
    EXPECT_THAT(rendered, HasSubstr("before\n"));
    // The one-second pause gives any later output time to appear before the test checks that
    // "after" never did.
    std::this_thread::sleep_for(1s);
    EXPECT_THAT(logs(), Not(HasSubstr("after")));
    const auto reply = HttpClient("127.0.0.1", SERVICE_PORT).request("DELETE", "/logs");
    // DELETE /logs must answer with exactly one Content-Type header, text/plain.
    EXPECT_EQ(reply.content_types, std::vector<std::string>{"text/plain"});
}

TEST_F(ControlApi, AFileHeldOpenForWritingIsRefused) {
    const fs::path held = prefix().drive_c() / "orvanta" / "held.exe";
    const fs::path flag = prefix().drive_c() / "orvanta" / "held.flag";
    // A copy of the allowed program is held, so its digest would match if it could be read.
    fs::copy_file(prefix().drive_c() / "orvanta" / "sample_app.exe", held,
                  fs::copy_options::overwrite_existing);
    fs::remove(flag);
    std::thread holder([&] {
        svcctl({"hold-open", INSTALL_DIR + "\\held.exe", INSTALL_DIR + "\\held.flag", "8000"});
    });
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // The flag file appears once svcctl holds the copy open; the test waits up to 30 seconds for
    // it.
    while (!fs::exists(flag) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    // While the copy is held open the start is refused with an empty digest; after the holder
    // ends, the same file starts.
    EXPECT_EQ(post_start(INSTALL_DIR + "\\held.exe", "argv").body, refusal(""));
    holder.join();
    EXPECT_EQ(post_start(INSTALL_DIR + "\\held.exe", "exit").body, "");
}

TEST_F(ControlApi, TheCallersConnectionDoesNotStayOpenInsideTheApplication) {
    HttpClient client("127.0.0.1", SERVICE_PORT);
    const auto reply =
        client.request("POST", "/start", {{"Connection", "close"}}, start_body(SAMPLE_APP, "pid"));
    EXPECT_EQ(reply.body, "");
    EXPECT_TRUE(client.wait_closed(5s));
    const auto pids = pids_in_log();
    // The id is recorded so that TearDown can kill the process; the log may not hold it yet.
    if (!pids.empty()) launched_.push_back(pids.back());
}

TEST_F(ControlApi, StoppingTheServiceLeavesTheApplicationRunning) {
    const auto running = launch_sleeper();
    // The service stops with exit=0 while the application it launched keeps running.
    EXPECT_EQ(svcctl({"stop-and-wait", "OrvantaHelperService", "10000"}), "exit=0");
    EXPECT_TRUE(process_running(running));
}

}  // namespace
}  // namespace orvanta::test
