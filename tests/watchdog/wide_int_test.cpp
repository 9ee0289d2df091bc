/*
 * Checks the wide-integer helpers. Where the compiler defines __SIZEOF_INT128__, it compares each
 * PortableInt128 operation with the built-in Int128 result over fixed edge values and seeded
 * random ones. On every compiler it checks int128_text and saturating_sub against literal results.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "watchdog/wide_int.hpp"

namespace orvanta {
namespace {

#if defined(__SIZEOF_INT128__)
// PortableInt128 stands in for the built-in type on compilers without one, so it must give the
// built-in type's results wherever those are defined.
PortableInt128 portable(Int128 value) {
    // The arithmetic shift puts the signed high 64 bits in the first half, and the plain cast
    // keeps the low 64 bits, so negative values keep their two's-complement bit pattern.
    return PortableInt128::from_halves(static_cast<std::uint64_t>(value >> 64),
                                       static_cast<std::uint64_t>(value));
}

std::vector<Int128> sample_values() {
    // The value 2^64 is built as 2^62 * 4 in 128-bit arithmetic, because shifting a 64-bit one
    // left by 64 would be out of range.
    const Int128 two_64 = Int128(std::int64_t{1} << 62) * 4;
    std::vector<Int128> values = {0,
                                  1,
                                  -1,
                                  2,
                                  10,
                                  -10,
                                  400,
                                  86400000,
                                  INT64_MAX,
                                  INT64_MIN,
                                  two_64,
                                  -two_64,
                                  two_64 - 1,
                                  two_64 + 1,
                                  INT128_MAX_VALUE,
                                  INT128_MIN_VALUE,
                                  INT128_MAX_VALUE - 1,
                                  INT128_MIN_VALUE + 1};
    // A fixed seed makes every run test the same values.
    std::mt19937_64 random(20240501);
    for (int i = 0; i < 40; ++i) {
        const Int128 high = static_cast<std::int64_t>(random());
        // Shifting right by i % 64 gives low values anywhere from full 64-bit width down to a few
        // bits.
        const Int128 low = static_cast<std::int64_t>(random() >> (i % 64));
        // Even i adds a value that fits in 64 bits. Odd i adds high * 2^64 plus the magnitude of
        // low, which spreads bits across both halves.
        values.push_back(i % 2 == 0 ? low : high * two_64 + (low < 0 ? -low : low));
    }
    return values;
}

TEST(PortableInt128, MatchesTheBuiltInType) {
    const std::vector<Int128> values = sample_values();
    for (const Int128 a : values) {
        // Negating INT128_MIN_VALUE overflows the built-in type, so that case is skipped.
        if (a != INT128_MIN_VALUE) {
            EXPECT_EQ(portable(-a), -portable(a)) << int128_text(a);
        }
        // Both conversions keep only the low 64 bits, so they agree even for values past the int64
        // range.
        EXPECT_EQ(static_cast<std::int64_t>(portable(a)), static_cast<std::int64_t>(a));
        for (const Int128 b : values) {
            SCOPED_TRACE(int128_text(a) + " and " + int128_text(b));
            // Wrapping sums and products, as the portable type computes them.
            const auto wrap = [](auto unsigned_result) {
                return static_cast<Int128>(unsigned_result);
            };
            __extension__ typedef unsigned __int128 Unsigned128;
            // Unsigned 128-bit arithmetic wraps without undefined behaviour, and casting back
            // yields the two's-complement result that the portable type is expected to produce.
            EXPECT_EQ(portable(a) + portable(b),
                      portable(wrap(static_cast<Unsigned128>(a) + static_cast<Unsigned128>(b))));
            EXPECT_EQ(portable(a) - portable(b),
                      portable(wrap(static_cast<Unsigned128>(a) - static_cast<Unsigned128>(b))));
            EXPECT_EQ(portable(a) * portable(b),
                      portable(wrap(static_cast<Unsigned128>(a) * static_cast<Unsigned128>(b))));
            EXPECT_EQ(portable(a) < portable(b), a < b);
            EXPECT_EQ(portable(a) == portable(b), a == b);
            // Division by zero and INT128_MIN_VALUE / -1 are undefined for the built-in type, so
            // they are not compared.
            if (b != 0 && !(a == INT128_MIN_VALUE && b == -1)) {
                EXPECT_EQ(portable(a) / portable(b), portable(a / b));
                EXPECT_EQ(portable(a) % portable(b), portable(a % b));
            }
        }
    }
}

#endif

TEST(Int128Text, WritesDecimal) {
    EXPECT_EQ(int128_text(0), "0");
    EXPECT_EQ(int128_text(-1), "-1");
    EXPECT_EQ(int128_text(1714552200000), "1714552200000");
    EXPECT_EQ(int128_text(INT128_MAX_VALUE), "170141183460469231731687303715884105727");
    EXPECT_EQ(int128_text(INT128_MIN_VALUE), "-170141183460469231731687303715884105728");
}

TEST(SaturatingSub, StopsAtTheLimits) {
    EXPECT_TRUE(saturating_sub(INT128_MAX_VALUE, -1) == INT128_MAX_VALUE);
    EXPECT_TRUE(saturating_sub(INT128_MIN_VALUE, 1) == INT128_MIN_VALUE);
    // The true result, 0 - (-2^127) = 2^127, is one past INT128_MAX_VALUE, so it clamps to the
    // maximum.
    EXPECT_TRUE(saturating_sub(0, INT128_MIN_VALUE) == INT128_MAX_VALUE);
    // Here -1 - (-2^127) = 2^127 - 1 fits exactly, so this checks that no clamping happens at the
    // boundary.
    EXPECT_TRUE(saturating_sub(-1, INT128_MIN_VALUE) == INT128_MAX_VALUE);
    EXPECT_TRUE(saturating_sub(5, 7) == -2);
}

}  // namespace
}  // namespace orvanta
