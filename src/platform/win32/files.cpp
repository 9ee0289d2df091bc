#include "platform/files.hpp"

#include <windows.h>

#include <vector>

#include "platform/win32/handles.hpp"
#include "platform/win32/wide.hpp"

namespace orvanta {
namespace {

// mingw's headers show the Ex class only to newer _WIN32_WINNT targets; its value is fixed.
constexpr auto FILE_DISPOSITION_INFO_EX_CLASS = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

bool has_unpaired_surrogate(std::wstring_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

// The read-only attribute makes both disposition classes without the Ex flag fail, so where
// the Ex class is missing (Wine, FAT and exFAT volumes, older Windows 10) the attribute is
// cleared through the same handle first, and put back if the file still cannot be deleted.
bool mark_for_deletion_without_ex(HANDLE file) {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) return false;
    const DWORD original = basic.FileAttributes;
    const bool read_only = (original & FILE_ATTRIBUTE_READONLY) != 0;
    if (read_only) {
        FILE_BASIC_INFO cleared{};
        cleared.FileAttributes = original & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if (cleared.FileAttributes == 0) cleared.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (!SetFileInformationByHandle(file, FileBasicInfo, &cleared, sizeof cleared)) {
            return false;
        }
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) {
        return true;
    }
    if (read_only) {
        FILE_BASIC_INFO restored{};
        restored.FileAttributes = original;
        SetFileInformationByHandle(file, FileBasicInfo, &restored, sizeof restored);
    }
    return false;
}

bool delete_through_handle(const std::wstring& path) {
    // DELETE alone is what the Ex class needs; the attribute rights serve the fallback, so a
    // file whose rights grant DELETE only is still opened with DELETE only.
    const DWORD access_masks[] = {DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, DELETE};
    for (const DWORD access : access_masks) {
        const unique_handle file(CreateFileW(
            path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file) {
            if (GetLastError() == ERROR_ACCESS_DENIED) continue;
            return false;
        }
        FILE_DISPOSITION_INFO_EX disposition{};
        disposition.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                            FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE;
        if (SetFileInformationByHandle(file.get(), FILE_DISPOSITION_INFO_EX_CLASS, &disposition,
                                       sizeof disposition)) {
            return true;
        }
        const DWORD status = GetLastError();
        if (status != ERROR_INVALID_PARAMETER && status != ERROR_NOT_SUPPORTED) return false;
        return mark_for_deletion_without_ex(file.get());
    }
    return false;
}

}  // namespace

std::optional<std::string> environment_variable(std::string_view name) {
    const std::wstring wide_name = to_wide(name);
    std::vector<wchar_t> buffer(256);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), buffer.data(),
                                                     static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        // A length that does not fit is the size needed, terminating zero included; the value
        // may grow again before the next call, hence the loop.
        if (length < buffer.size()) {
            const std::wstring_view value(buffer.data(), length);
            if (has_unpaired_surrogate(value)) return std::nullopt;
            return from_wide(value);
        }
        buffer.resize(length);
    }
}

boost::system::result<std::string, OsError> read_whole_file(std::string_view path) {
    const unique_handle file(CreateFileW(to_wide(path).c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return last_os_error();
    std::string contents;
    char buffer[4096];
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr)) return last_os_error();
        if (count == 0) return contents;
        contents.append(buffer, count);
    }
}

boost::system::result<void, OsError> remove_file(std::string_view path) {
    const std::wstring wide_path = to_wide(path);
    if (DeleteFileW(wide_path.c_str())) return {};
    const OsError error = last_os_error();
    if (error.code == ERROR_ACCESS_DENIED && delete_through_handle(wide_path)) return {};
    return error;
}

bool is_not_found_error(OsError error) {
    switch (error.code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return true;
        default:
            return false;
    }
}

std::int64_t wall_clock_ms() {
    // 1970-01-01 in 100-nanosecond units since 1601-01-01.
    constexpr std::int64_t UNIX_EPOCH = 116444736000000000;
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const auto units = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    if (units < UNIX_EPOCH) return 0;
    return (units - UNIX_EPOCH) / 10000;
}

}  // namespace orvanta
