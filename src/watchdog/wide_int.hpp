#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace orvanta {

// Marker times are computed in 128 bits so that no accepted time stamp can overflow. GCC and
// Clang have the type built in; a compiler without it (MSVC) gets PortableInt128, two 64-bit
// halves in two's complement with the few operations the watchdog needs. This is the one place
// that names the built-in type.
class PortableInt128 {
  public:
    constexpr PortableInt128() = default;
    constexpr PortableInt128(std::int64_t value)  // implicit, like a built-in integer
        : high_(value < 0 ? ~std::uint64_t{0} : 0), low_(static_cast<std::uint64_t>(value)) {}
    static constexpr PortableInt128 from_halves(std::uint64_t high, std::uint64_t low) {
        PortableInt128 result;
        result.high_ = high;
        result.low_ = low;
        return result;
    }

    constexpr explicit operator std::int64_t() const { return static_cast<std::int64_t>(low_); }

    friend constexpr bool operator==(PortableInt128, PortableInt128) = default;
    friend constexpr std::strong_ordering operator<=>(PortableInt128 a, PortableInt128 b) {
        if (a.high_ != b.high_) {
            return static_cast<std::int64_t>(a.high_) <=> static_cast<std::int64_t>(b.high_);
        }
        return a.low_ <=> b.low_;
    }

    friend constexpr PortableInt128 operator+(PortableInt128 a, PortableInt128 b) {
        const std::uint64_t low = a.low_ + b.low_;
        return from_halves(a.high_ + b.high_ + (low < a.low_ ? 1 : 0), low);
    }
    friend constexpr PortableInt128 operator-(PortableInt128 a) {
        return from_halves(~a.high_, ~a.low_) + PortableInt128(1);
    }
    friend constexpr PortableInt128 operator-(PortableInt128 a, PortableInt128 b) { return a + -b; }
    // Modulo 2^128, which is the signed product wherever that fits.
    friend constexpr PortableInt128 operator*(PortableInt128 a, PortableInt128 b) {
        const PortableInt128 low = multiply_halves(a.low_, b.low_);
        return from_halves(low.high_ + a.high_ * b.low_ + a.low_ * b.high_, low.low_);
    }
    // Truncating towards zero, as the built-in division does.
    friend constexpr PortableInt128 operator/(PortableInt128 a, PortableInt128 b) {
        PortableInt128 remainder;
        const PortableInt128 quotient = divide_magnitudes(a.magnitude(), b.magnitude(), remainder);
        return (a < 0) != (b < 0) ? -quotient : quotient;
    }
    friend constexpr PortableInt128 operator%(PortableInt128 a, PortableInt128 b) {
        PortableInt128 remainder;
        divide_magnitudes(a.magnitude(), b.magnitude(), remainder);
        return a < 0 ? -remainder : remainder;
    }
    constexpr PortableInt128& operator+=(PortableInt128 b) { return *this = *this + b; }
    constexpr PortableInt128& operator-=(PortableInt128 b) { return *this = *this - b; }
    constexpr PortableInt128& operator*=(PortableInt128 b) { return *this = *this * b; }
    constexpr PortableInt128& operator/=(PortableInt128 b) { return *this = *this / b; }

  private:
    static constexpr PortableInt128 multiply_halves(std::uint64_t a, std::uint64_t b) {
        const std::uint64_t a_low = a & 0xFFFFFFFF, a_high = a >> 32;
        const std::uint64_t b_low = b & 0xFFFFFFFF, b_high = b >> 32;
        const std::uint64_t low_low = a_low * b_low;
        const std::uint64_t high_low = a_high * b_low;
        const std::uint64_t low_high = a_low * b_high;
        const std::uint64_t middle = (low_low >> 32) + (high_low & 0xFFFFFFFF) + low_high;
        return from_halves(a_high * b_high + (high_low >> 32) + (middle >> 32),
                           (middle << 32) | (low_low & 0xFFFFFFFF));
    }

    // The absolute value as unsigned halves; the most negative value keeps its bit pattern,
    // which read unsigned is its magnitude.
    constexpr PortableInt128 magnitude() const { return *this < 0 ? -*this : *this; }

    // Long division of unsigned 128-bit values, one bit at a time.
    static constexpr PortableInt128 divide_magnitudes(PortableInt128 dividend,
                                                      PortableInt128 divisor,
                                                      PortableInt128& remainder) {
        PortableInt128 quotient;
        remainder = PortableInt128();
        for (int bit = 127; bit >= 0; --bit) {
            remainder = from_halves((remainder.high_ << 1) | (remainder.low_ >> 63),
                                    (remainder.low_ << 1) | dividend.bit(bit));
            if (!unsigned_less(remainder, divisor)) {
                remainder = remainder - divisor;
                quotient.set_bit(bit);
            }
        }
        return quotient;
    }
    static constexpr bool unsigned_less(PortableInt128 a, PortableInt128 b) {
        return a.high_ != b.high_ ? a.high_ < b.high_ : a.low_ < b.low_;
    }
    constexpr std::uint64_t bit(int index) const {
        return index >= 64 ? (high_ >> (index - 64)) & 1 : (low_ >> index) & 1;
    }
    constexpr void set_bit(int index) {
        if (index >= 64) {
            high_ |= std::uint64_t{1} << (index - 64);
        } else {
            low_ |= std::uint64_t{1} << index;
        }
    }

    std::uint64_t high_ = 0;
    std::uint64_t low_ = 0;
};

#if defined(__SIZEOF_INT128__)
__extension__ typedef __int128 Int128;
#else
using Int128 = PortableInt128;
#endif

// The library's numeric_limits covers the built-in type only in GNU language modes.
constexpr Int128 INT128_MAX_VALUE =
    Int128(INT64_MAX) * (Int128(std::int64_t{1} << 62) * Int128(4)) +
    (Int128(std::int64_t{1} << 62) * Int128(4) - Int128(1));
constexpr Int128 INT128_MIN_VALUE = -INT128_MAX_VALUE - Int128(1);

inline Int128 saturating_sub(Int128 a, Int128 b) {
    if (b < 0 && a > INT128_MAX_VALUE + b) return INT128_MAX_VALUE;
    if (b > 0 && a < INT128_MIN_VALUE + b) return INT128_MIN_VALUE;
    return a - b;
}

// Decimal text, for messages and test output (the standard streams do not print the type).
inline std::string int128_text(Int128 value) {
    if (value == 0) return "0";
    const bool negative = value < 0;
    std::string digits;
    while (value != 0) {
        const auto digit = static_cast<std::int64_t>(value % Int128(10));
        digits.insert(digits.begin(), static_cast<char>('0' + (negative ? -digit : digit)));
        value /= Int128(10);
    }
    if (negative) digits.insert(digits.begin(), '-');
    return digits;
}

}  // namespace orvanta
