/*
 * Keeps a bounded in-memory log shared by the whole process: a ring of recent messages written by
 * push_log and read by render_logs.
 */
#include "service/hub/activity_log.hpp"

namespace orvanta {
namespace {

// Never destroyed: reader threads of launched applications may still write while the
// process ends.
ActivityLog& activity_log() {
    static ActivityLog* const log = new ActivityLog();
    return *log;
}

}  // namespace

ActivityLog::ActivityLog() {
    entries_.reserve(ACTIVITY_LOG_CAPACITY);
}

void ActivityLog::push(std::string message) {
    message += '\n';
    const std::lock_guard lock(mutex_);
    if (entries_.size() < ACTIVITY_LOG_CAPACITY) {
        entries_.push_back(std::move(message));
        return;
    }
    // Once the log is full, the oldest slot is overwritten and front_ moves on: the 101st push
    // replaces entry 0 and front_ becomes 1.
    entries_[front_] = std::move(message);
    front_ = (front_ + 1) % ACTIVITY_LOG_CAPACITY;
}

std::string ActivityLog::render() const {
    const std::lock_guard lock(mutex_);
    std::size_t length = 0;
    for (const std::string& entry : entries_) length += entry.size() + 1;
    std::string text;
    text.reserve(length);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // Each entry already ends in a line feed, so neighbouring messages are separated by two.
        if (i > 0) text += '\n';
        text += entries_[(front_ + i) % entries_.size()];
    }
    return text;
}

void push_log(std::string message) {
    activity_log().push(std::move(message));
}

std::string render_logs() {
    return activity_log().render();
}

}  // namespace orvanta
