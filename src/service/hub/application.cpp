/*
 * Launches the one permitted program and forwards its standard error into the activity log.
 * start_application hashes the opened file and refuses any digest but the allowed one. It then
 * stops the previous application, launches the new one under the slot's mutex and stores it, and a
 * reader thread splits the pipe's output into lines for push_log. stop_application takes the
 * stored child out of the slot under the same mutex and kills it.
 */
#include "service/hub/application.hpp"

#include <array>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/executable.hpp"
#include "platform/sha256.hpp"
#include "platform/utf.hpp"
#include "service/hub/activity_log.hpp"
#include "service/hub/command_line.hpp"

namespace orvanta {
namespace {

// The one application launched last, kept until it is stopped or replaced, also after it has
// ended by itself.
struct ChildSlot {
    std::mutex mutex;
    std::optional<ChildProcess> child;
};

// Never destroyed, like the activity log: the process may end while requests run.
ChildSlot& child_slot() {
    static ChildSlot* const slot = new ChildSlot();
    return *slot;
}

// Gives two lowercase hex digits per byte, high nibble first: 0x3A becomes "3a".
std::string to_hex(const Sha256Digest& digest) {
    constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0x0F];
    }
    return text;
}

std::string digest_of(ExecutableFile& file) {
    Sha256 hash;
    std::array<char, HASH_READ_SIZE> buffer;
    for (;;) {
        const auto count = file.read(buffer.data(), buffer.size());
        // A read error yields an empty digest, which start_application refuses because it is not
        // 64 characters long.
        if (!count) return {};
        if (*count == 0) break;
        hash.update(buffer.data(), *count);
    }
    const auto digest = hash.finish();
    return digest ? to_hex(*digest) : std::string();
}

boost::system::result<LaunchedApplication, std::string> create_application(
    const ExecutableFile& file, std::string_view path, std::string_view arg) {
    // Checked here so the caller gets a readable reason instead of the platform's parameter error.
    if (arg.find('\0') != std::string_view::npos) {
        return std::string("the argument holds a NUL character, which no command line can carry");
    }
    const std::string command_line = build_command_line(path, arg);
    auto launched = launch_application(file, LaunchRequest{path, arg, command_line});
    if (!launched) return os_error_text(launched.error());
    return std::move(*launched);
}

}  // namespace

std::string file_digest(std::string_view path) {
    auto file = ExecutableFile::open(path);
    return file ? digest_of(*file) : std::string();
}

std::string refusal_message(std::string_view digest, std::string_view allowed_digest) {
    std::string text = "The SHA256 hash of the program requesting execution is: ";
    text += digest;
    text += ". The helper program only allows execution of applications with the SHA256 hash: ";
    text += allowed_digest;
    text += '.';
    return text;
}

std::string start_application(std::string_view path, std::string_view arg,
                              std::string_view allowed_digest) {
    // The file stays open, and on Windows unchangeable, from the hashing until the process
    // has been created from it.
    auto file = ExecutableFile::open(path);
    // An unopenable file gives an empty digest, which fails the length test, so *file below is
    // reached only after a successful open.
    const std::string digest = file ? digest_of(*file) : std::string();
    if (digest.size() != 64 || digest != allowed_digest) {
        return refusal_message(digest, allowed_digest);
    }
    // Runs before the lock is taken, because stop_application locks the same non-recursive mutex.
    stop_application();

    ChildSlot& slot = child_slot();
    const std::lock_guard lock(slot.mutex);
    auto launched = create_application(*file, path, arg);
    // Closed whether the launch succeeded or failed; the service keeps no handle to the file.
    file->close();
    if (!launched) {
        push_log(launched.error());
        return launched.error();
    }
    // A launch that raced with ours and stored first is let go here, still running.
    slot.child = std::move(launched->process);
    // Without a reader the pipe is closed at once; the application runs on regardless.
    [[maybe_unused]] const auto reader = start_pipe_reader(
        std::move(launched->stderr_pipe), STDERR_READER_STACK_SIZE, forward_stderr);
    return {};
}

std::string stop_application() {
    ChildSlot& slot = child_slot();
    const std::lock_guard lock(slot.mutex);
    std::optional<ChildProcess> child = std::exchange(slot.child, std::nullopt);
    if (child) child->terminate_and_wait();
    return {};
}

bool StderrLines::feed(std::string_view bytes, const Sink& sink) {
    for (;;) {
        // Splits on line feeds and drops one carriage return before each. Feeding "ab\r\ncd"
        // passes "ab" to the sink and keeps "cd", and a later "e\n" completes "cde".
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            pending_ += bytes;
            return true;
        }
        pending_ += bytes.substr(0, end);
        bytes.remove_prefix(end + 1);
        if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
        // A line that is not valid UTF-8 stops the whole forwarding, and nothing after it reaches
        // the sink.
        if (!is_valid_utf8(pending_)) return false;
        sink(std::exchange(pending_, std::string()));
    }
}

bool StderrLines::finish(const Sink& sink) {
    // The last line may lack a line feed; it is passed on if it is non-empty and valid.
    if (pending_.empty()) return true;
    if (!is_valid_utf8(pending_)) return false;
    sink(std::exchange(pending_, std::string()));
    return true;
}

void forward_lines(const StderrRead& read, const StderrLines::Sink& sink) {
    std::array<char, STDERR_BUFFER_SIZE> buffer;
    StderrLines lines;
    for (;;) {
        const auto count = read(buffer.data(), buffer.size());
        // On a read error the pending partial line is dropped, not flushed.
        if (!count) return;
        if (*count == 0) {
            lines.finish(sink);
            return;
        }
        if (!lines.feed(std::string_view(buffer.data(), *count), sink)) return;
    }
}

void forward_stderr(StderrPipe& pipe) {
    // Adapts the pipe to forward_lines's read callback, and each complete line becomes one
    // activity-log entry.
    forward_lines([&pipe](char* buffer, std::size_t size) { return pipe.read(buffer, size); },
                  [](std::string line) { push_log(std::move(line)); });
}

}  // namespace orvanta
