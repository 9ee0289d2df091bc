#include "platform/executable.hpp"

#include <windows.h>

#include <climits>

#include "platform/win32/handles.hpp"
#include "platform/win32/wide.hpp"

namespace orvanta {

void close_native(std::intptr_t value) noexcept {
    const unique_handle owner(reinterpret_cast<HANDLE>(value));
}

boost::system::result<ExecutableFile, OsError> ExecutableFile::open(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return OsError{ERROR_INVALID_NAME};
    // Read sharing only: nobody can change, replace or remove the file between the hashing
    // and the launch, and a file someone else is writing cannot be opened at all.
    unique_handle file(CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                                   nullptr));
    if (!file) return last_os_error();
    return ExecutableFile(
        OwnedNative(reinterpret_cast<std::intptr_t>(file.release()), close_native));
}

boost::system::result<std::size_t, OsError> ExecutableFile::read(void* buffer, std::size_t size) {
    DWORD count = 0;
    const DWORD wanted = static_cast<DWORD>(size < ULONG_MAX ? size : ULONG_MAX);
    if (!ReadFile(reinterpret_cast<HANDLE>(file_.get()), buffer, wanted, &count, nullptr)) {
        return last_os_error();
    }
    return {boost::system::in_place_value, static_cast<std::size_t>(count)};
}

}  // namespace orvanta
