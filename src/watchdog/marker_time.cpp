#include <array>
#include <limits>

#include "platform/files.hpp"
#include "watchdog/decimal_text.hpp"
#include "watchdog/owner_marker.hpp"

namespace orvanta {
namespace {

constexpr std::uint64_t INT64_LIMIT = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t UINT32_LIMIT = std::numeric_limits<std::uint32_t>::max();

std::optional<std::uint32_t> parse_u32(std::string_view text) {
    const auto value = parse_plus_decimal(text, UINT32_LIMIT);
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// Splits at every separator; absent unless there are exactly three fields.
std::optional<std::array<std::string_view, 3>> split_three(std::string_view text, char separator) {
    std::array<std::string_view, 3> fields;
    for (std::size_t i = 0; i < 2; ++i) {
        const std::size_t at = text.find(separator);
        if (at == std::string_view::npos) return std::nullopt;
        fields[i] = text.substr(0, at);
        text.remove_prefix(at + 1);
    }
    if (text.find(separator) != std::string_view::npos) return std::nullopt;
    fields[2] = text;
    return fields;
}

}  // namespace

std::optional<Int128> parse_set_at(std::string_view text) {
    if (!text.ends_with('Z')) return std::nullopt;
    text.remove_suffix(1);
    const std::size_t t = text.find('T');
    if (t == std::string_view::npos) return std::nullopt;
    const std::string_view date = text.substr(0, t);
    const std::string_view time = text.substr(t + 1);

    const auto date_fields = split_three(date, '-');
    if (!date_fields) return std::nullopt;
    const auto year = parse_plus_decimal((*date_fields)[0], INT64_LIMIT);
    const auto month = parse_u32((*date_fields)[1]);
    const auto day = parse_u32((*date_fields)[2]);
    if (!year || !month || !day) return std::nullopt;

    const std::size_t stop = time.find('.');
    const std::string_view clock = time.substr(0, stop);
    const std::string_view fraction = stop == std::string_view::npos ? "0" : time.substr(stop + 1);

    const auto clock_fields = split_three(clock, ':');
    if (!clock_fields) return std::nullopt;
    const auto hour = parse_u32((*clock_fields)[0]);
    const auto minute = parse_u32((*clock_fields)[1]);
    const auto second = parse_u32((*clock_fields)[2]);
    if (!hour || !minute || !second) return std::nullopt;

    // Only the first three characters count: milliseconds, padded with zeros on the right.
    std::string millis_text(fraction.substr(0, 3));
    millis_text.resize(3, '0');
    const auto millis = parse_u32(millis_text);
    if (!millis) return std::nullopt;

    const auto days = days_from_civil(static_cast<std::int64_t>(*year), *month, *day);
    if (!days) return std::nullopt;

    const Int128 seconds =
        Int128(*days) * Int128(86400) + Int128(std::int64_t{*hour}) * Int128(3600) +
        Int128(std::int64_t{*minute}) * Int128(60) + Int128(std::int64_t{*second});
    return seconds * Int128(1000) + Int128(std::int64_t{*millis});
}

// The civil-to-days algorithm on years that start in March, so that the leap day ends the
// year, in 400-year eras of 146097 days. Floor division keeps years before 0 right; every step
// stays in 64 bits, and a count that would leave them is refused rather than wrapped.
std::optional<std::int64_t> days_from_civil(std::int64_t year, std::uint32_t month,
                                            std::uint32_t day) {
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
    if (month <= 2 && year == MIN) return std::nullopt;
    const std::int64_t y = month <= 2 ? year - 1 : year;
    std::int64_t era = y / 400;
    std::int64_t year_of_era = y % 400;
    if (year_of_era < 0) {
        --era;
        year_of_era += 400;
    }
    const std::int64_t shifted_month = month > 2 ? month - 3 : month + 9;
    const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
    const std::int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    constexpr std::int64_t ERA_DAYS = 146097;
    // Days from 0000-03-01, where era 0 begins, to 1970-01-01.
    constexpr std::int64_t EPOCH = 719468;
    const std::int64_t offset = day_of_era - EPOCH;  // always negative
    if (era > MAX / ERA_DAYS) return std::nullopt;
    // Truncating division of a negative bound rounds up, as the bound on era needs.
    if (era < (MIN - offset) / ERA_DAYS) return std::nullopt;
    return era * ERA_DAYS + offset;
}

bool marker_expired(Int128 set_at_ms) {
    return marker_expired_at(set_at_ms, Int128(wall_clock_ms()));
}

bool marker_expired_at(Int128 set_at_ms, Int128 now_ms) {
    return saturating_sub(now_ms, set_at_ms) > Int128(MARKER_MAX_AGE_MS);
}

}  // namespace orvanta
