#pragma once

#include <boost/system/result.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/executable.hpp"
#include "platform/os_error.hpp"
#include "platform/owned_native.hpp"

namespace orvanta {

// One launched application: on Windows its process handle and the handle of its primary
// thread, on POSIX its process id. Destroying it closes the handles and leaves the process
// running. (A POSIX child is reaped only by terminate_and_wait, so that its id cannot be
// reused while it is held.)
class ChildProcess {
  public:
    ChildProcess(OwnedNative process, OwnedNative thread)
        : process_(std::move(process)), thread_(std::move(thread)) {}

    // Asks the system to end the process (Windows: exit code 1; POSIX: SIGKILL) and waits for
    // it to end, without a time limit. Every failure is ignored.
    void terminate_and_wait();

  private:
    OwnedNative process_;
    OwnedNative thread_;
};

// The service's read end of a launched application's standard-error pipe. Closed when
// destroyed.
class StderrPipe {
  public:
    explicit StderrPipe(OwnedNative pipe) : pipe_(std::move(pipe)) {}

    // Reads what is there, up to `size` bytes, waiting for at least one; 0 at the end of the
    // stream, which includes a pipe whose every writer has gone (a broken pipe).
    boost::system::result<std::size_t, OsError> read(void* buffer, std::size_t size);

  private:
    OwnedNative pipe_;
};

struct LaunchRequest {
    std::string_view path;
    std::string_view arg;
    // The whole Windows command line: `path` quoted, a space, `arg` quoted for the usual
    // parsing. POSIX passes the argument list {path, arg} instead.
    std::string_view command_line;
};

struct LaunchedApplication {
    ChildProcess process;
    StderrPipe stderr_pipe;
};

// Creates the application from the file that was opened and hashed, with the service's
// environment and working directory. It gets duplicates of the service's standard input and
// output (or none where the service has none), standard error on a new pipe whose read end is
// returned, and inherits nothing else. The caller closes `file` once this has returned.
boost::system::result<LaunchedApplication, OsError> launch_application(
    const ExecutableFile& file, const LaunchRequest& request);

// Runs body(pipe) on a new thread with `stack_size` bytes of stack reserved. The thread owns the
// pipe; nobody waits for it.
boost::system::result<void, OsError> start_pipe_reader(StderrPipe pipe, std::size_t stack_size,
                                                       void (*body)(StderrPipe& pipe));

}  // namespace orvanta
