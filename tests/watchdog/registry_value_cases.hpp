#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "watchdog/registry_values.hpp"

namespace orvanta::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes utf16le(std::u16string_view text) {
    Bytes bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

// A conversion's outcome as one comparable text: the value, or "error <code>".
inline std::string outcome(const boost::system::result<std::uint32_t, RegistryError>& value) {
    return value ? std::to_string(*value) : "error " + std::to_string(value.error().code);
}

inline std::string outcome(const boost::system::result<std::string, RegistryError>& value) {
    return value ? testing::PrintToString(*value) : "error " + std::to_string(value.error().code);
}

// A stored value and the outcome expected from reading it.
struct ValueCase {
    std::string name;
    std::uint32_t type;
    Bytes data;
    std::string result;
};

}  // namespace orvanta::test
