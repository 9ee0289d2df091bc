/*
 * Writes text to the process's standard error, one caller at a time under a function-local mutex.
 */
#include "platform/stderr_stream.hpp"

#include <windows.h>

#include <mutex>

namespace orvanta {

void write_stderr(std::string_view text) {
    static std::mutex stream_lock;
    const std::lock_guard lock(stream_lock);
    const HANDLE stream = GetStdHandle(STD_ERROR_HANDLE);
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return;
    while (!text.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
        // Writes in pieces of at most 1 MiB and continues after partial writes; a failed or empty
        // write drops the rest.
        if (!WriteFile(stream, text.data(), chunk, &written, nullptr) || written == 0) return;
        text.remove_prefix(written);
    }
}

}  // namespace orvanta
