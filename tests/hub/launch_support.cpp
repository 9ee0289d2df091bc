/*
 * Helpers for the launch tests. They read the activity log back as entries, poll a condition with
 * a time limit, start the sample application and learn its process id from the "pid <id>" entry it
 * logs, and make temporary folders that are removed with their contents.
 */
#include "launch_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "service/hub/activity_log.hpp"
#include "service/hub/application.hpp"

namespace orvanta::test {
namespace {

// The "pid " entries in the log right now, as a set for lookup.
std::set<std::string> pid_entries() {
    std::set<std::string> found;
    for (const std::string& entry : log_entries()) {
        if (entry.starts_with("pid ")) found.insert(entry);
    }
    return found;
}

}  // namespace

std::string sample_app() {
    return ORVANTA_SAMPLE_APP;
}

std::vector<std::string> log_entries() {
    const std::string text = render_logs();
    std::vector<std::string> entries;
    // Entries are separated by a blank line, and the last ends in one line feed that substr drops.
    // For example, "a\n\nb\n" gives "a" and "b", and an empty text gives no entries.
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = text.find("\n\n", begin);
        if (end == std::string::npos) {
            entries.push_back(text.substr(begin, text.size() - 1 - begin));
            break;
        }
        entries.push_back(text.substr(begin, end - begin));
        begin = end + 2;
    }
    return entries;
}

bool log_has_in_a_row(const std::vector<std::string>& wanted) {
    const std::vector<std::string> entries = log_entries();
    // Writing the bound as i + wanted.size() avoids unsigned underflow. An empty wanted matches at
    // i = 0.
    for (std::size_t i = 0; i + wanted.size() <= entries.size(); ++i) {
        if (std::equal(wanted.begin(), wanted.end(), entries.begin() + static_cast<long>(i))) {
            return true;
        }
    }
    return false;
}

bool eventually(const std::function<bool()>& condition) {
    using namespace std::chrono_literals;
    // Polls every 10 ms and gives up after 30 s.
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

unsigned long start_reporting(const std::string& mode, const std::string& allowed_digest) {
    // Entries seen before the start are excluded, so an earlier run's pid is not taken for this
    // one's.
    const std::set<std::string> before = pid_entries();
    EXPECT_EQ(start_application(sample_app(), mode, allowed_digest), "");
    std::string line;
    EXPECT_TRUE(eventually([&] {
        for (const std::string& entry : pid_entries()) {
            // If several new entries appear, the one last in the set's order is kept.
            if (!before.contains(entry)) line = entry;
        }
        return !line.empty();
    }));
    // substr(4) skips "pid ", so "pid 4711" gives 4711. If no entry came, it returns 0.
    return line.empty() ? 0 : std::stoul(line.substr(4));
}

TempFolder::TempFolder() {
    static std::atomic<int> made{0};
    // The steady clock count plus a counter shared by all instances keeps names distinct within
    // one process.
    path_ = std::filesystem::temp_directory_path() /
            ("orvanta-hub-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
             std::to_string(made++));
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::file(const std::string& name, const std::string& content) const {
    // The temporary stream is closed at the end of this statement, so the file is written before
    // its path is returned. Binary mode keeps the content's bytes as given.
    std::ofstream(path_ / name, std::ios::binary) << content;
    return path_of(name);
}

}  // namespace orvanta::test
