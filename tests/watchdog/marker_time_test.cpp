/*
 * Tests turning the stamp text of an owner marker into milliseconds and deciding whether the
 * marker has expired. parse_set_at reads a strict UTC form into a 128-bit millisecond count,
 * days_from_civil supplies the day count behind it, and marker_expired_at compares a stamp with a
 * given time. Most tests are tables of an input and an expected result. The tables pin down both
 * what the reader tolerates and what it refuses. Tolerated forms include unpadded or plus-signed
 * fields and hours, minutes, seconds or days that run past their usual range and roll over.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>

#include "watchdog/owner_marker.hpp"

namespace orvanta {
namespace {

// One day in milliseconds (24 × 3600 × 1000), used to scale the day counts that days_from_civil
// returns.
constexpr std::int64_t DAY_MS = 86400000;
// The extremes of the year argument, used to check that days_from_civil refuses them instead of
// overflowing.
constexpr std::int64_t INT64_MAX_VALUE = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t INT64_MIN_VALUE = std::numeric_limits<std::int64_t>::min();

// Expected and actual optionals are compared as text, so a failing case prints the 128-bit value
// or the word for no result.
std::string text_of(const std::optional<Int128>& value) {
    return value ? int128_text(*value) : "refused";
}

TEST(ParseSetAt, ReadsTheTimeStampFormInMilliseconds) {
    struct Case {
        std::string text;
        std::optional<Int128> ms;
    };
    // An empty optional, standing for an input the parser must refuse.
    const std::optional<Int128> refused;
    const Int128 may_first = 1714552200000;  // 2024-05-01T08:30:00Z
    // Fractions become thousandths from at most three digits: ".5" pads to 500, ".05" to 50, and
    // ".1239" is cut to 123, not rounded. Hour 24 rolls to the next midnight: 1714552200000 −
    // 30600000 (8.5 h) = 1714521600000, plus 86400000 = 1714608000000. Second 60 gives
    // 1714521600000 + 60000. Each field holds at most 2^32 − 1: hour 4294967295 is read,
    // 4294967296 is refused. A day above 31 is refused even when it fits those bits.
    const Case cases[] = {
        {"2024-05-01T08:30:00Z", may_first},
        {"2024-05-01T08:30:00.000Z", may_first},
        {"2024-5-1T8:30:0Z", may_first},
        {"+2024-+05-+01T+08:+30:+00Z", may_first},
        {"0002024-0005-00001T0008:030:000Z", may_first},
        {"2024-05-01T08:30:00.5Z", may_first + 500},
        {"2024-05-01T08:30:00.05Z", may_first + 50},
        {"2024-05-01T08:30:00.1239Z", may_first + 123},
        {"2024-05-01T08:30:00.123456Z", may_first + 123},
        {"2024-05-01T08:30:00.999xyzZ", may_first + 999},  // beyond the third: not looked at
        {"2024-05-01T08:30:00.Z", may_first},
        {"2024-05-01T08:30:00.+5Z", may_first + 50},  // "+5" padded to "+50"
        {"2024-05-01T08:30:00.12aZ", refused},
        {"2024-05-01T08:30:00.-1Z", refused},
        {"2024-05-01T08:30:00.5.5Z", refused},
        {"2024-05-01T08:30:00.123.4Z", may_first + 123},
        {"2024-05-01T08:30:00+00:00", refused},
        {"2024-05-01 08:30:00Z", refused},
        {"2024-05-01T08:30:00z", refused},
        {"2024-05-01t08:30:00Z", refused},
        {"2024-05-01T08:30:00ZZ", refused},
        {"2024-05-01T08:30:00", refused},
        {"2024-05-01T08:30Z", refused},
        {"2024-05-01T08:30:00:00Z", refused},
        {"2024-05-01T08::30:00Z", refused},
        {"2024-05T08:30:00Z", refused},
        {"2024-05-01-01T08:30:00Z", refused},
        {"-2024-05-01T08:30:00Z", refused},
        {"2024-13-01T00:00:00Z", refused},
        {"2024-00-01T00:00:00Z", refused},
        {"2024-05-32T00:00:00Z", refused},
        {"2024-05-00T00:00:00Z", refused},
        {"2024-05-01T24:00:00Z", Int128(1714608000000)},
        {"2024-05-02T00:00:00Z", Int128(1714608000000)},
        {"2024-05-01T00:00:60Z", Int128(1714521660000)},
        {"2024-05-01T00:60:00Z", Int128(1714525200000)},
        {"2023-02-30T00:00:00Z", Int128(1677715200000)},  // = 2023-03-02
        {"2023-03-02T00:00:00Z", Int128(1677715200000)},
        {"1970-01-01T00:00:00Z", Int128(0)},
        {"1969-12-31T23:59:59.999Z", Int128(-1)},
        {"0000-03-01T00:00:00Z", Int128(-719468 * DAY_MS)},
        {"1970-01-01T4294967295:00:00Z", Int128(std::int64_t{4294967295}) * 3600000},
        {"1970-01-01T4294967296:00:00Z", refused},
        {"1970-01-01T00:00:4294967295.999Z", Int128(std::int64_t{4294967295}) * 1000 + 999},
        {"1970-01-4294967295T00:00:00Z", refused},  // day beyond 31
        {"1970-01-01T+:00:00Z", refused},
        {"1970-01-01T :00:00Z", refused},
        {"1970-01-01T00:00:00 Z", refused},
        {"1970-01-01T00:00:00.Z", Int128(0)},
        {"T00:00:00Z", refused},
        {"Z", refused},
        {"", refused},
        {"9223372036854775807-12-31T00:00:00Z", refused},  // beyond 64-bit days
        {"9223372036854775808-01-01T00:00:00Z", refused},
    };
    for (const auto& c : cases) {
        // The table has no case names, so the input text labels each failure.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_of(parse_set_at(c.text)), text_of(c.ms));
    }
}

TEST(ParseSetAt, ComputesInOneHundredTwentyEightBits) {
    // The largest year whose day count fits 64 bits still gives a time stamp: its
    // milliseconds lie far beyond the 64-bit range.
    const auto ms = parse_set_at("25000000000000000-01-01T00:00:00Z");
    ASSERT_TRUE(ms.has_value());
    // The expectation is recomputed independently as days × DAY_MS in 128 bits. A parser that
    // multiplied in 64 bits would then disagree.
    const auto days = days_from_civil(25000000000000000, 1, 1);
    ASSERT_TRUE(days.has_value());
    EXPECT_EQ(int128_text(*ms), int128_text(Int128(*days) * Int128(DAY_MS)));
    // Without this the year could be small enough that the test says nothing about arithmetic past
    // the 64-bit range.
    EXPECT_GT(*ms, Int128(INT64_MAX_VALUE));
}

// The C++20 civil calendar in std::chrono is the reference here. Years −2001 to 2401 cross year 0,
// several 400-year cycles and century years that are not leap years. Days 1 and 28 exist in every
// month, so no case depends on rollover.
TEST(DaysFromCivil, AgreesWithTheStandardCalendarForEveryMonthOfManyYears) {
    using namespace std::chrono;
    for (int y = -2001; y <= 2401; ++y) {
        for (unsigned m = 1; m <= 12; ++m) {
            for (unsigned d : {1u, 28u}) {
                // For sys_days, time_since_epoch().count() is the number of days since 1970-01-01,
                // the same unit days_from_civil returns.
                const auto expected = sys_days(year(y) / month(m) / day(d)).time_since_epoch();
                // ASSERT stops the loops at the first mismatch instead of reporting thousands of
                // them.
                ASSERT_EQ(days_from_civil(y, m, d), expected.count()) << y << "-" << m << "-" << d;
            }
        }
    }
}

TEST(DaysFromCivil, RefusesOutOfRangeFieldsAndCountsBeyondSixtyFourBits) {
    struct Case {
        std::int64_t year;
        std::uint32_t month;
        std::uint32_t day;
        std::optional<std::int64_t> days;
    };
    const std::optional<std::int64_t> refused;
    const Case cases[] = {
        {1970, 1, 1, 0},
        {1969, 12, 31, -1},
        {2000, 2, 29, 11016},
        {2000, 3, 1, 11017},
        {1900, 2, 29, -25508},  // not a leap year: runs on to March 1
        {1900, 3, 1, -25508},
        {2024, 2, 31, 19784},  // = 2024-03-02
        {2024, 3, 2, 19784},
        {2023, 4, 31, 19478},  // = 2023-05-01
        {0, 1, 1, -719528},
        {-1, 12, 31, -719529},
        {-400, 3, 1, -719468 - 146097},
        {-401, 2, 28, -865932},
        {2024, 0, 1, refused},
        {2024, 13, 1, refused},
        {2024, 1, 0, refused},
        {2024, 1, 32, refused},
        {2024, 4294967295u, 1, refused},
        {INT64_MAX_VALUE, 1, 1, refused},
        {INT64_MIN_VALUE, 1, 1, refused},
        {INT64_MIN_VALUE, 3, 1, refused},
        {INT64_MIN_VALUE + 1, 1, 1, refused},
        // About 2.5e16 years of 365.2425 days reach 2^63 days.
        {25252734927766000, 1, 1, 9223372036853853727},
        {25252734927770000, 1, 1, refused},
        {-25252734927764000, 1, 1, -9223372036854562298},
        {-25252734927766000, 1, 1, refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(days_from_civil(c.year, c.month, c.day), c.days);
    }
}

// MARKER_MAX_AGE_MS is the limit itself. A stamp exactly that old has not expired, one millisecond
// more has, and a stamp in the future never expires.
TEST(MarkerExpired, IsStrictlyOlderThanSevenDays) {
    struct Case {
        Int128 set_at;
        Int128 now;
        bool expired;
    };
    // A fixed "now", so the cases need no clock.
    const Int128 now = 1714552200000;
    const Case cases[] = {
        {now - MARKER_MAX_AGE_MS, now, false},
        {now - MARKER_MAX_AGE_MS - 1, now, true},
        {now, now, false},
        {now + 3600000, now, false},
        {0, 0, false},
        {0, Int128(MARKER_MAX_AGE_MS) + 1, true},
        // A clock before 1970 reads as 0.
        {Int128(-MARKER_MAX_AGE_MS) - 1, 0, true},
        // Far-off times saturate instead of wrapping.
        {INT128_MIN_VALUE, INT128_MAX_VALUE, true},
        {INT128_MAX_VALUE, INT128_MIN_VALUE, false},
        {INT128_MIN_VALUE, now, true},
        {INT128_MAX_VALUE, now, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int128_text(c.set_at) + " at " + int128_text(c.now));
        EXPECT_EQ(marker_expired_at(c.set_at, c.now), c.expired);
    }
}

// marker_expired uses the current clock. The largest 128-bit stamp lies in every clock's future,
// and the second case relies on the present being more than MARKER_MAX_AGE_MS after its stamp.
TEST(MarkerExpired, ReadsTheSystemClock) {
    EXPECT_FALSE(marker_expired(INT128_MAX_VALUE));
    EXPECT_TRUE(marker_expired(*parse_set_at("2000-01-01T00:00:00Z")));
}

}  // namespace
}  // namespace orvanta
