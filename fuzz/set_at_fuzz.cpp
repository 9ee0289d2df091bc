// The marker time stamp reader, and the calendar arithmetic below it, on arbitrary input.
// The undefined-behaviour sanitizer watches the 64- and 128-bit arithmetic; the results are
// checked against a plain 128-bit computation of the same calendar.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "watchdog/owner_marker.hpp"

namespace {

using orvanta::Int128;

void require(bool condition) {
    if (!condition) std::abort();
}

Int128 floor_div(Int128 a, Int128 b) {
    const Int128 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days from 1970-01-01, in 128 bits where nothing can overflow.
Int128 reference_days(std::int64_t year, std::uint32_t month, std::uint32_t day) {
    const Int128 y = Int128(year) - (month <= 2 ? 1 : 0);
    const Int128 era = floor_div(y, 400);
    const Int128 year_of_era = y - era * 400;
    const Int128 shifted_month = month > 2 ? month - 3 : month + 9;
    const Int128 day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
    const Int128 day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

void check_days(std::int64_t year, std::uint32_t month, std::uint32_t day) {
    const auto days = orvanta::days_from_civil(year, month, day);
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        require(!days);
        return;
    }
    const Int128 expected = reference_days(year, month, day);
    const bool fits = expected >= Int128(INT64_MIN) && expected <= Int128(INT64_MAX);
    require(days.has_value() == fits);
    if (days) require(Int128(*days) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto ms = orvanta::parse_set_at(text);
    if (ms) {
        require(text.ends_with('Z') && text.find('T') != std::string_view::npos);
    }

    // The same bytes read as raw calendar fields, to reach the extremes of the 64-bit range.
    if (size >= 16) {
        std::int64_t year;
        std::uint32_t month;
        std::uint32_t day;
        std::memcpy(&year, data, 8);
        std::memcpy(&month, data + 8, 4);
        std::memcpy(&day, data + 12, 4);
        check_days(year, month % 16, day % 40);
        check_days(year, month, day);
    }
    return 0;
}
