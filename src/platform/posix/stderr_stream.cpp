/*
 * Writes to descriptor 2 under a function-local mutex, looping until every byte has gone out.
 */
#include "platform/stderr_stream.hpp"

#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace orvanta {

void write_stderr(std::string_view text) {
    static std::mutex stream_lock;
    const std::lock_guard lock(stream_lock);
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        // Zero, or a real error such as EBADF when there is no stream, drops the rest of the text.
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace orvanta
