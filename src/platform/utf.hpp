#pragma once

#include <string>
#include <string_view>

namespace orvanta {

// Inside the program all text is UTF-8; Windows interfaces take and give UTF-16.

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Ill-formed input becomes U+FFFD; callers validate first where that matters.
std::u16string utf8_to_utf16(std::string_view text);

// Lossy: an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

// Appends the UTF-8 form of one code point (no checks: the caller passes a scalar value).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace orvanta
