/*
 * Opens and reads a program file through a close-on-exec POSIX descriptor, retrying calls that a
 * signal interrupts.
 */
#include "platform/executable.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace orvanta {

void close_native(std::intptr_t value) noexcept {
    ::close(static_cast<int>(value));
}

boost::system::result<ExecutableFile, OsError> ExecutableFile::open(std::string_view path) {
    // An embedded NUL is reported as ENOENT, since c_str would otherwise name a shorter path.
    if (path.find('\0') != std::string_view::npos) return OsError{ENOENT};
    const std::string name(path);
    int fd;
    do {
        // O_CLOEXEC keeps this descriptor from being inherited by launched applications.
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return last_os_error();
    return ExecutableFile(OwnedNative(fd, close_native));
}

boost::system::result<std::size_t, OsError> ExecutableFile::read(void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t count = ::read(static_cast<int>(file_.get()), buffer, size);
        if (count >= 0) return {boost::system::in_place_value, static_cast<std::size_t>(count)};
        if (errno != EINTR) return last_os_error();
    }
}

}  // namespace orvanta
