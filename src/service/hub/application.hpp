#pragma once

#include <boost/system/result.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/child_process.hpp"
#include "platform/os_error.hpp"

namespace orvanta {

constexpr std::size_t HASH_READ_SIZE = 4096;
constexpr std::size_t STDERR_BUFFER_SIZE = 8192;
constexpr std::size_t STDERR_READER_STACK_SIZE = 2 * 1024 * 1024;

// The lowercase hexadecimal SHA-256 of the file's content; empty when the file cannot be opened
// (missing, a directory, held open for writing by someone else) or read.
std::string file_digest(std::string_view path);

// Launches the program at `path` with the one argument `arg` when its digest equals
// `allowed_digest`, after stopping the application launched before. Returns the empty text
// after a launch, the refusal message, or the description of a failed creation (which also
// goes to the activity log). The process-wide ChildSlot holds the launched application; its
// lock is always taken before the activity log's.
std::string start_application(std::string_view path, std::string_view arg,
                              std::string_view allowed_digest);

// Terminates the application the ChildSlot holds, if any, waits for it to end and empties the
// slot. Always returns the empty text.
std::string stop_application();

std::string refusal_message(std::string_view digest, std::string_view allowed_digest);

// Cuts a byte stream into lines: a line ends at a line feed, which is removed together with a
// carriage return directly before it; the last line may lack the line feed. Every line must be
// valid UTF-8.
class StderrLines {
  public:
    using Sink = std::function<void(std::string line)>;

    // Hands each completed line to `sink`; false at the first line that is not valid UTF-8,
    // which is not handed over: nothing after it may be.
    bool feed(std::string_view bytes, const Sink& sink);
    // The end of the stream: hands over the unfinished last line, if any, under the same rule.
    bool finish(const Sink& sink);

  private:
    std::string pending_;
};

// Reads through one buffer of STDERR_BUFFER_SIZE bytes and hands every line to `sink` until
// the end of the stream (0 bytes read), a read error (the unfinished line is dropped) or a line
// that is not valid UTF-8.
using StderrRead = std::function<boost::system::result<std::size_t, OsError>(char*, std::size_t)>;
void forward_lines(const StderrRead& read, const StderrLines::Sink& sink);

// Body of a launched application's reader thread: its standard error into the activity log.
void forward_stderr(StderrPipe& pipe);

}  // namespace orvanta
