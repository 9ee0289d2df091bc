#pragma once

#include <boost/system/result.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/os_error.hpp"
#include "platform/owned_native.hpp"

namespace orvanta {

// A program file opened for reading, so that the bytes that are hashed are the bytes that run.
// On Windows it is opened with read sharing only: while it is held nobody can write, delete or
// rename the file, and a file that someone else holds open for writing cannot be opened. On
// POSIX the launch executes this very descriptor. Closed when destroyed.
class ExecutableFile {
  public:
    // An existing file, opened for reading only; a path holding a NUL character names no file.
    static boost::system::result<ExecutableFile, OsError> open(std::string_view path);

    // Reads up to `size` bytes at the current position; 0 at the end of the file.
    boost::system::result<std::size_t, OsError> read(void* buffer, std::size_t size);

    // The Windows file handle or the POSIX descriptor.
    std::intptr_t native_handle() const { return file_.get(); }

    void close() { file_.reset(); }

  private:
    explicit ExecutableFile(OwnedNative file) : file_(std::move(file)) {}

    OwnedNative file_;
};

}  // namespace orvanta
