#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/system/result.hpp>

#include "platform/os_error.hpp"
#include "watchdog/wide_int.hpp"

namespace orvanta {

constexpr std::int64_t MARKER_MAX_AGE_MS = 604800000;

struct OwnerMarker {
    Int128 set_at_ms = 0;
    std::string host;
    std::string proxy_server;
    std::uint16_t port = 0;
};

std::optional<std::string> marker_path();
std::optional<OwnerMarker> read_marker();
// The file's bytes to a validated marker.
std::optional<OwnerMarker> parse_marker(std::string_view file_bytes);
std::optional<Int128> parse_set_at(std::string_view text);
std::optional<std::int64_t> days_from_civil(std::int64_t year, std::uint32_t month,
                                            std::uint32_t day);
bool marker_expired(Int128 set_at_ms);
bool marker_expired_at(Int128 set_at_ms, Int128 now_ms);
boost::system::result<void, OsError> remove_marker();

}  // namespace orvanta
