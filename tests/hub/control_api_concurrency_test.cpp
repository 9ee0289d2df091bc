/*
 * Stress tests for state shared across threads. The first has six writers pushing into an
 * ActivityLog while two readers render it, and checks that every rendering parses into whole
 * entries whose numbers run without a gap for each writer. The second serves the real route table
 * through a test server and has six callers mix start, stop, logs and ping requests against the
 * sample application. It checks each reply's status, Content-Type and body, and ends with
 * stop_application returning an empty string.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "launch_support.hpp"
#include "service/hub/activity_log.hpp"
#include "service/hub/application.hpp"
#include "service/hub/routes.hpp"
#include "support/http_client.hpp"
#include "support/log_text.hpp"
#include "support/test_server.hpp"

namespace orvanta {
namespace {

using test::HttpClient;
using test::split_log_text;

// Readers render while many writers push: every rendering is a suffix of the pushes, so each
// writer's messages in it are whole, and its numbers follow each other without a gap.
TEST(ActivityLogConcurrency, RenderingsTakenDuringPushesAreConsistentSnapshots) {
    constexpr int WRITERS = 6;
    constexpr int PUSHES = 3000;
    ActivityLog log;
    // Counts writers still pushing; renderers loop until it reaches zero, so they only render
    // while pushes can still happen.
    std::atomic<int> writing = WRITERS;
    std::atomic<int> renderers_ready = 0;
    std::vector<std::thread> threads;
    for (int w = 0; w < WRITERS; ++w) {
        threads.emplace_back([&, w] {
            while (renderers_ready < 2) std::this_thread::yield();
            for (int n = 0; n < PUSHES; ++n) {
                // Each entry is "w<w>:<n>:" followed by 5 + w*11 'x's, so each writer has its own
                // length. For example, writer 2 pads with 27 'x's, and a torn or mixed entry fails
                // the length check.
                log.push("w" + std::to_string(w) + ":" + std::to_string(n) + ":" +
                         std::string(static_cast<std::size_t>(5 + w * 11), 'x'));
            }
            --writing;
        });
    }
    std::atomic<int> renderings = 0;
    std::atomic<int> faults = 0;
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            ++renderers_ready;
            while (writing > 0) {
                const auto entries = split_log_text(log.render());
                ++renderings;
                // An empty optional means the rendering did not split into entries; holding more
                // than ACTIVITY_LOG_CAPACITY entries is also counted as a fault.
                if (!entries || entries->size() > ACTIVITY_LOG_CAPACITY) {
                    ++faults;
                    continue;
                }
                // The last number seen per writer, with -1 before its first entry. Since a
                // rendering is a suffix, a writer's first entry may have any number.
                std::vector<int> last(WRITERS, -1);
                for (const std::string& entry : *entries) {
                    int w = -1;
                    int n = -1;
                    int length = 0;
                    // %n stores how many characters the prefix used, so the entry must be that
                    // many plus the padding. For example, "w1:7:" is 5 characters, so the entry
                    // must be 5 + 16 = 21 long and all 'x' after the prefix. Its n must also be
                    // one past the writer's previous n.
                    if (std::sscanf(entry.c_str(), "w%d:%d:%n", &w, &n, &length) != 2 || w < 0 ||
                        w >= WRITERS ||
                        entry.size() != static_cast<std::size_t>(length + 5 + w * 11) ||
                        entry.find_first_not_of('x', static_cast<std::size_t>(length)) !=
                            std::string::npos ||
                        (last[static_cast<std::size_t>(w)] >= 0 &&
                         n != last[static_cast<std::size_t>(w)] + 1)) {
                        ++faults;
                        break;
                    }
                    last[static_cast<std::size_t>(w)] = n;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(faults, 0);
    EXPECT_GT(renderings, 0);
    // The 6 × 3000 = 18000 pushes must have filled the log to exactly its capacity.
    EXPECT_EQ(split_log_text(log.render())->size(), ACTIVITY_LOG_CAPACITY);
}

// Several callers drive start, stop, logs and ping at once through the real route table, with
// the sample application launched for real: every reply is the one the route defines, and
// nothing deadlocks.
TEST(ControlApiConcurrency, CallersHammeringStartStopAndLogsAllGetWellFormedReplies) {
    // The only digest the routes allow is the sample application's own; 64 characters is its hex
    // form.
    const std::string allowed = file_digest(test::sample_app());
    ASSERT_EQ(allowed.size(), 64u);
    test::TestServer server(make_route_table(allowed), 4);
    // Modes for the sample application, taken in turn by start rounds.
    const std::vector<std::string> modes = {"lines:30", "exit", "crlf"};

    constexpr int CALLERS = 6;
    constexpr int ROUNDS = 12;
    std::atomic<int> replies = 0;
    std::vector<std::thread> callers;
    for (int c = 0; c < CALLERS; ++c) {
        callers.emplace_back([&, c] {
            HttpClient client("127.0.0.1", server.port());
            for (int i = 0; i < ROUNDS; ++i) {
                // Offsetting by the caller number makes each round send all four kinds at once.
                // For example, caller 2 in round 3 gives (2 + 3) % 4 = 1, a stop.
                const int kind = (c + i) % 4;
                SCOPED_TRACE("caller " + std::to_string(c) + " round " + std::to_string(i));
                if (kind == 0) {
                    const std::string body = test::start_body(
                        test::sample_app(), modes[static_cast<std::size_t>(i) % modes.size()]);
                    const auto reply = client.request("POST", "/start",
                                                      {{"Content-Type", "application/json"}}, body);
                    EXPECT_EQ(reply.status, 200u);
                    EXPECT_EQ(reply.content_type(), TEXT_UTF8);
                    EXPECT_EQ(reply.body, "");
                } else if (kind == 1) {
                    const auto reply = client.request("POST", "/stop");
                    EXPECT_EQ(reply.status, 200u);
                    EXPECT_EQ(reply.content_type(), TEXT_UTF8);
                    EXPECT_EQ(reply.body, "");
                } else if (kind == 2) {
                    const auto reply = client.request("GET", "/logs");
                    EXPECT_EQ(reply.status, 200u);
                    EXPECT_EQ(reply.content_type(), "text/plain");
                    const auto entries = split_log_text(reply.body);
                    ASSERT_TRUE(entries) << reply.body;
                    EXPECT_LE(entries->size(), ACTIVITY_LOG_CAPACITY);
                    for (const std::string& entry : *entries) {
                        // The log can hold output from any of the modes started so far, so an
                        // entry passes if it has one of these forms.
                        const bool known = entry.starts_with("line ") || entry == "bye" ||
                                           entry == "x" || entry == "y";
                        EXPECT_TRUE(known) << entry;
                    }
                } else {
                    const auto reply = client.request("GET", "/ping");
                    EXPECT_EQ(reply.status, 200u);
                    // Ping answers with the allowed digest.
                    EXPECT_EQ(reply.body, allowed);
                }
                ++replies;
            }
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(replies, CALLERS * ROUNDS);
    // Leaves no sample application running after the test.
    EXPECT_EQ(stop_application(), "");
}

}  // namespace
}  // namespace orvanta
