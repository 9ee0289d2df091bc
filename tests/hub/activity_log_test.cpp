/*
 * Tests ActivityLog, a bounded log of messages. Each entry renders followed by a newline, with an
 * empty line between entries. The log keeps the latest 100 pushes, dropping the oldest whole
 * entry, and pushes from several threads must neither tear nor mix. The last test covers the
 * process-wide push_log and render_logs pair.
 */
#include "service/hub/activity_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace orvanta {
namespace {

std::string render_of(const std::vector<std::string>& messages) {
    ActivityLog log;
    for (const std::string& message : messages) log.push(message);
    return log.render();
}

TEST(ActivityLogTest, RendersEntriesSeparatedByAnEmptyLine) {
    EXPECT_EQ(render_of({}), "");
    // Worked example for {"a", "", "b"}: "a\n", a separator "\n", the empty entry's "\n", another
    // separator "\n", then "b\n".
    EXPECT_EQ(render_of({"a"}), "a\n");
    EXPECT_EQ(render_of({"a", "b"}), "a\n\nb\n");
    EXPECT_EQ(render_of({""}), "\n");
    EXPECT_EQ(render_of({"a", "", "b"}), "a\n\n\n\nb\n");
    EXPECT_EQ(render_of({"x\ny", "z"}), "x\ny\n\nz\n");
}

TEST(ActivityLogTest, KeepsTheLastHundredEntries) {
    ActivityLog log;
    std::string expected;
    // 101 pushes evict m1, so the expected text holds m2 to m101. Only entries after the first
    // kept one get a leading separator.
    for (int i = 1; i <= 101; ++i) {
        log.push("m" + std::to_string(i));
        if (i >= 2) expected += (i > 2 ? "\n" : "") + ("m" + std::to_string(i)) + "\n";
    }
    EXPECT_EQ(log.render(), expected);
    EXPECT_TRUE(log.render().starts_with("m2\n\nm3\n"));
}

TEST(ActivityLogTest, EvictsAMultiLineMessageAsOneEntry) {
    ActivityLog log;
    log.push("first\nsecond\nthird");
    // One three-line entry plus 99 more fills the log to 100. The next push must drop all three
    // lines together.
    for (int i = 1; i < 100; ++i) log.push("n" + std::to_string(i));
    EXPECT_TRUE(log.render().starts_with("first\nsecond\nthird\n\nn1\n"));
    log.push("last");
    EXPECT_TRUE(log.render().starts_with("n1\n\nn2\n"));
    EXPECT_TRUE(log.render().ends_with("n99\n\nlast\n"));
}

// Each thread pushes numbered messages of its own; whatever the interleaving, the log holds the
// last 100 pushes, so every thread's surviving messages are unbroken and are its latest ones.
TEST(ActivityLogTest, PushesFromManyThreadsStayWholeAndInOrder) {
    constexpr int THREADS = 8;
    constexpr int PUSHES = 2000;
    ActivityLog log;
    // Length and letter differ per thread, so a torn or interleaved entry fails the exact
    // comparison.
    const auto message = [](int thread, int n) {
        return "t" + std::to_string(thread) + ":" + std::to_string(n) + ":" +
               std::string(static_cast<std::size_t>(10 + thread * 7),
                           static_cast<char>('a' + thread));
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < PUSHES; ++n) log.push(message(t, n));
        });
    }
    for (auto& thread : threads) thread.join();

    const std::string text = log.render();
    ASSERT_TRUE(text.ends_with("\n"));
    std::vector<std::vector<int>> seen(THREADS);
    std::size_t entries = 0;
    // Assumes single-line entries. Stepping two characters skips an entry's newline and the empty
    // line after it; the last step passes the end and stops the loop.
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = text.find('\n', begin);
        const std::string entry = text.substr(begin, end - begin);
        begin = end + 2;
        ++entries;
        int thread = -1;
        int n = -1;
        ASSERT_EQ(std::sscanf(entry.c_str(), "t%d:%d:", &thread, &n), 2) << entry;
        ASSERT_TRUE(thread >= 0 && thread < THREADS) << entry;
        ASSERT_EQ(entry, message(thread, n));
        seen[static_cast<std::size_t>(thread)].push_back(n);
    }
    EXPECT_EQ(entries, ACTIVITY_LOG_CAPACITY);
    for (const auto& numbers : seen) {
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            // Each thread's survivors must be its latest run of numbers. For example, 12 survivors
            // must be 1988 to 1999.
            EXPECT_EQ(numbers[i], PUSHES - static_cast<int>(numbers.size()) + static_cast<int>(i));
        }
    }
}

// Pushing exactly the capacity displaces everything that other tests put into the shared log
// earlier.
TEST(ActivityLogTest, TheProcessWideLogKeepsTheLatestEntries) {
    std::string expected;
    for (int i = 0; i < static_cast<int>(ACTIVITY_LOG_CAPACITY); ++i) {
        const std::string message = "process-wide " + std::to_string(i);
        push_log(message);
        expected += (i > 0 ? "\n" : "") + message + "\n";
    }
    EXPECT_EQ(render_logs(), expected);
}

}  // namespace
}  // namespace orvanta
