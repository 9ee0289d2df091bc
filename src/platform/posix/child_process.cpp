/*
 * Launches an application on POSIX by forking and running the already opened program descriptor,
 * with the child's standard error moved onto a fresh pipe. A second close-on-exec pipe carries an
 * errno back from a child whose exec failed; a successful exec closes that pipe's write end, so
 * the parent's read sees end of stream instead. The child's process id is held with a release
 * function that does nothing, until terminate_and_wait kills and reaps it. start_pipe_reader hands
 * the stderr read end to a detached thread.
 */
#include "platform/child_process.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

// The service's environment, passed unchanged to fexecve.
extern char** environ;

namespace orvanta {
namespace {

// A descriptor owned by the launch until it is handed on.
class Descriptor {
  public:
    // -1 means no descriptor; a move leaves the source at -1, so each descriptor is closed once.
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
};

// Both ends close-on-exec, and never 0, 1 or 2, so that moving the write end onto the child's
// standard error cannot clobber another standard stream.
boost::system::result<Pipe, OsError> make_pipe() {
    int fds[2];
    // O_CLOEXEC keeps both ends out of the application; the child's standard error gets the write
    // end only through dup2, whose copy does not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return last_os_error();
    Pipe pipe{Descriptor(fds[0]), Descriptor(fds[1])};
    for (Descriptor* end : {&pipe.read, &pipe.write}) {
        if (end->get() > STDERR_FILENO) continue;
        // F_DUPFD_CLOEXEC takes the lowest free descriptor of at least 3; assigning the new
        // Descriptor closes the low one.
        const int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (moved < 0) return last_os_error();
        *end = Descriptor(moved);
    }
    return pipe;
}

// In the forked child only async-signal-safe calls are made.
[[noreturn]] void exec_child(int program, char* const argv[], int stderr_write, int status_write,
                             int highest_fd) {
    sigset_t none;
    sigemptyset(&none);
    // Exec keeps the signal mask and an ignored SIGPIPE, so both are reset here and the
    // application starts with the defaults.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    if (::dup2(stderr_write, STDERR_FILENO) >= 0) {
        // Like a handle list: descriptors that someone opened without close-on-exec (sockets,
        // the pipes of another launch) do not reach the application.
        if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            // When close_range fails, each descriptor up to highest_fd is marked close-on-exec one
            // at a time; numbers that are not open just make fcntl fail.
            for (int fd = STDERR_FILENO + 1; fd <= highest_fd; ++fd) {
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            }
        }
        ::fexecve(program, argv, environ);
    }
    // Reached only when dup2 or fexecve failed: errno goes through the status pipe, and _exit(127)
    // ends the child without atexit handlers or stdio flushing.
    const int error = errno;
    [[maybe_unused]] const ssize_t ignored = ::write(status_write, &error, sizeof error);
    _exit(127);
}

// The soft open-file limit minus one, or 1 << 20 (1048576) when the limit is unlimited, unreadable
// or larger; a limit of 1024 gives 1023.
int highest_descriptor() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > 1u << 20) {
        return 1 << 20;
    }
    return static_cast<int>(limit.rlim_cur) - 1;
}

// Makes OwnedNative report a held pid while releasing it closes nothing.
void keep_process_id(std::intptr_t) noexcept {}

struct ReaderJob {
    StderrPipe pipe;
    void (*body)(StderrPipe&);
};

void* run_reader(void* raw) {
    // Takes back ownership of the job handed to pthread_create, so the job and its pipe are
    // destroyed when the body returns.
    const std::unique_ptr<ReaderJob> job(static_cast<ReaderJob*>(raw));
    job->body(job->pipe);
    return nullptr;
}

}  // namespace

void ChildProcess::terminate_and_wait() {
    // An empty process_ makes a second call do nothing.
    if (!process_) return;
    const auto pid = static_cast<pid_t>(process_.get());
    ::kill(pid, SIGKILL);
    int status = 0;
    // waitpid is retried only when a signal interrupts it; the wait reaps the child and frees its
    // id.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Marks the pid released, so it is never signalled again once the system may reuse it.
    process_.reset();
}

boost::system::result<std::size_t, OsError> StderrPipe::read(void* buffer, std::size_t size) {
    for (;;) {
        // Retried on EINTR; any other failure is returned as its errno.
        const ssize_t count = ::read(static_cast<int>(pipe_.get()), buffer, size);
        if (count >= 0) return {boost::system::in_place_value, static_cast<std::size_t>(count)};
        if (errno != EINTR) return last_os_error();
    }
}

boost::system::result<LaunchedApplication, OsError> launch_application(
    const ExecutableFile& file, const LaunchRequest& request) {
    // An embedded NUL would cut the C string that exec sees, so such requests are refused with
    // EINVAL.
    if (request.path.find('\0') != std::string_view::npos ||
        request.arg.find('\0') != std::string_view::npos) {
        return OsError{EINVAL};
    }
    std::string path(request.path);
    std::string arg(request.arg);
    // argv points into these local strings, which live past the fork; the child works on its own
    // copy of memory.
    char* const argv[] = {path.data(), arg.data(), nullptr};
    const int highest_fd = highest_descriptor();

    auto stderr_pipe = make_pipe();
    if (!stderr_pipe) return stderr_pipe.error();
    // Reports a failed exec back to us; its write end closes on a successful one.
    auto status_pipe = make_pipe();
    if (!status_pipe) return status_pipe.error();

    // Both pipes exist before the fork, so the child holds the write ends it needs.
    const pid_t pid = ::fork();
    if (pid < 0) return last_os_error();
    if (pid == 0) {
        exec_child(static_cast<int>(file.native_handle()), argv, stderr_pipe->write.get(),
                   status_pipe->write.get(), highest_fd);
    }
    // Without closing the parent's write ends, the status read below would never see end of
    // stream, and the stderr reader would never see it after the application exits.
    stderr_pipe->write.reset();
    status_pipe->write.reset();

    int exec_error = 0;
    ssize_t count;
    // Blocks until the child writes its errno or exec closes the status write end; a count of 0
    // means exec succeeded.
    do {
        count = ::read(status_pipe->read.get(), &exec_error, sizeof exec_error);
    } while (count < 0 && errno == EINTR);
    // Exec failed: the child is reaped at once, and its errno becomes the launch error.
    if (count > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return OsError{static_cast<std::uint32_t>(exec_error)};
    }
    // A process id needs no closing; it stays ours until terminate_and_wait reaps the child.
    return LaunchedApplication{ChildProcess(OwnedNative(pid, keep_process_id), OwnedNative()),
                               StderrPipe(OwnedNative(stderr_pipe->read.release(), close_native))};
}

boost::system::result<void, OsError> start_pipe_reader(StderrPipe pipe, std::size_t stack_size,
                                                       void (*body)(StderrPipe& pipe)) {
    // The job is on the heap so the detached thread can own it; if thread creation fails,
    // unique_ptr frees it and closes the pipe.
    auto job = std::make_unique<ReaderJob>(ReaderJob{std::move(pipe), body});

    pthread_attr_t attributes;
    if (const int error = pthread_attr_init(&attributes); error != 0) {
        return OsError{static_cast<std::uint32_t>(error)};
    }
    pthread_attr_setstacksize(&attributes, stack_size);
    // Detached: the thread's resources are freed when run_reader returns, with no join.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, run_reader, job.get());
    pthread_attr_destroy(&attributes);
    if (error != 0) return OsError{static_cast<std::uint32_t>(error)};
    // Ownership passes to run_reader only once the thread exists.
    job.release();
    return {};
}

}  // namespace orvanta
