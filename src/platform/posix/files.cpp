/*
 * POSIX forms of the environment lookup, whole-file read, file removal, not-found test and wall
 * clock, each built on one or two C library or system calls.
 */
#include "platform/files.hpp"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include "platform/utf.hpp"

namespace orvanta {
namespace {

// Closes the descriptor, if one is open, when the scope ends, including on each early return of
// read_whole_file.
class unique_fd {
  public:
    explicit unique_fd(int fd) noexcept : fd_(fd) {}
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const noexcept { return fd_; }

  private:
    int fd_;
};

}  // namespace

std::optional<std::string> environment_variable(std::string_view name) {
    // getenv returns raw bytes; a value that is not valid UTF-8 is reported as absent.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

boost::system::result<std::string, OsError> read_whole_file(std::string_view path) {
    // A plain open takes no lock, so other processes keep full access to the file.
    const unique_fd file(::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return last_os_error();
    std::string contents;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            // A read that a signal interrupts is retried; a count of 0 is the end of the file.
            if (errno == EINTR) continue;
            return last_os_error();
        }
        if (count == 0) return contents;
        contents.append(buffer, static_cast<std::size_t>(count));
    }
}

boost::system::result<void, OsError> remove_file(std::string_view path) {
    // unlink removes a symbolic link itself, not its target.
    if (::unlink(std::string(path).c_str()) != 0) return last_os_error();
    return {};
}

bool is_not_found_error(OsError error) {
    return error.code == ENOENT || error.code == ENOTDIR;
}

std::int64_t wall_clock_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // tv_sec 2 with tv_nsec 345678901 gives 2345 ms; negative seconds give 0.
    if (now.tv_sec < 0) return 0;
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace orvanta
