#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/system/result.hpp>

#include "platform/os_error.hpp"

namespace orvanta {

// The process environment's value for the name, read afresh on every call. Absent when the
// variable is not set or its value is not valid Unicode; an empty value is returned as such.
std::optional<std::string> environment_variable(std::string_view name);

// The whole file, opened so that other processes may read, write, rename or delete it meanwhile.
boost::system::result<std::string, OsError> read_whole_file(std::string_view path);

// Removes the file itself, never the target of a link. On Windows a read-only file, which
// DeleteFileW refuses with access denied, is removed through a handle of its own.
boost::system::result<void, OsError> remove_file(std::string_view path);

// Errors that mean the file, or a folder or drive on its path, does not exist.
bool is_not_found_error(OsError error);

// Milliseconds since 1970-01-01T00:00:00Z by the system's wall clock; 0 when the clock is set
// before 1970.
std::int64_t wall_clock_ms();

}  // namespace orvanta
