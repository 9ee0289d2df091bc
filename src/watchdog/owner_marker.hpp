#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/system/result.hpp>

#include "platform/os_error.hpp"
#include "watchdog/wide_int.hpp"

namespace orvanta {

// The owner marker: "%ProgramData%\Orvanta\proxy_owner.json", written by the proxy program
// that switched the console user's proxy on, read and removed here. Nothing is cached: the
// variable and the file are read afresh on every call.

constexpr std::int64_t MARKER_MAX_AGE_MS = 604800000;

struct OwnerMarker {
    Int128 set_at_ms = 0;
    std::string host;
    std::string proxy_server;
    std::uint16_t port = 0;
};

// The file's record as read, before validation; null and absent are the same.
struct RawMarker {
    std::optional<std::int64_t> schema_version;
    std::optional<std::string> host;
    std::optional<std::int64_t> port;
    std::optional<std::string> proxy_server;
    std::optional<std::string> set_at;
};

// Absent when ProgramData is unset, empty or not valid Unicode.
std::optional<std::string> marker_path();
// The path below a given ProgramData value, joined the way Windows joins path components.
std::string marker_path_under(std::string_view program_data);

// Every failure, from a missing variable to a bad time stamp, is the same absent result.
std::optional<OwnerMarker> read_marker();
// The file's bytes to a validated marker.
std::optional<OwnerMarker> parse_marker(std::string_view file_bytes);
// One JSON value, an object or the five-element array form, with white space around it.
std::optional<RawMarker> parse_raw_marker(std::string_view text);

// "2024-05-01T08:30:00.000Z" to milliseconds since 1970-01-01T00:00:00Z.
std::optional<Int128> parse_set_at(std::string_view text);
// Days from 1970-01-01 in the proleptic Gregorian calendar; a day past the month's end runs on
// into the next month. Absent for a month outside 1 to 12, a day outside 1 to 31, or a count
// beyond the signed 64-bit range.
std::optional<std::int64_t> days_from_civil(std::int64_t year, std::uint32_t month,
                                            std::uint32_t day);
// Strictly older than MARKER_MAX_AGE_MS; a time in the future never expires.
bool marker_expired(Int128 set_at_ms);
bool marker_expired_at(Int128 set_at_ms, Int128 now_ms);

// Succeeds when there is no path or no file; a read-only marker is removed as well.
boost::system::result<void, OsError> remove_marker();

}  // namespace orvanta
