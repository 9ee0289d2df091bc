#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvanta {

// The one number form the watchdog's texts use: an optional plus sign, then at least one ASCII
// digit and nothing else; leading zeros are allowed. Absent when the value exceeds `max`.
inline std::optional<std::uint64_t> parse_plus_decimal(std::string_view text, std::uint64_t max) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace orvanta
