#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace orvanta {

constexpr std::size_t ACTIVITY_LOG_CAPACITY = 100;

// A first-in, first-out list of at most ACTIVITY_LOG_CAPACITY entries, each a message followed
// by one line feed, behind one mutex. Its storage is reserved when it is made.
class ActivityLog {
  public:
    ActivityLog();

    // Appends the message as one entry; when the log is full the oldest entry goes first.
    void push(std::string message);
    // All entries, oldest first, one line feed put between each entry and the next.
    std::string render() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;  // a ring: the oldest entry is at front_
    std::size_t front_ = 0;
};

// The process-wide log, made by the first writer or reader and never destroyed.
void push_log(std::string message);
std::string render_logs();

}  // namespace orvanta
