#include "watchdog/owner_marker.hpp"

namespace orvanta {

std::optional<std::string> marker_path() {
    return std::nullopt;
}
std::optional<OwnerMarker> read_marker() {
    return std::nullopt;
}
std::optional<OwnerMarker> parse_marker(std::string_view) {
    return std::nullopt;
}
std::optional<Int128> parse_set_at(std::string_view) {
    return std::nullopt;
}
std::optional<std::int64_t> days_from_civil(std::int64_t, std::uint32_t, std::uint32_t) {
    return std::nullopt;
}
bool marker_expired(Int128) {
    return false;
}
bool marker_expired_at(Int128, Int128) {
    return false;
}
boost::system::result<void, OsError> remove_marker() {
    return {};
}

}  // namespace orvanta
