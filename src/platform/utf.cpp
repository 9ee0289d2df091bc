/*
 * Converts text between UTF-8 and UTF-16 and checks UTF-8 strictly, all through one decoder of a
 * single code point and one encoder. The decoder reports ill-formed input as length 0.
 * is_valid_utf8 stops with false at that point. utf8_to_utf16 instead turns that one byte into
 * U+FFFD and resumes at the next byte, so a bad lead byte never swallows the bytes after it.
 * utf16_to_utf8 pairs surrogates itself and hands each value to append_utf8.
 */
#include "platform/utf.hpp"

#include <cstdint>

namespace orvanta {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes one code point at text[i]; returns its length, or 0 when the sequence is ill-formed.
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& out) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    // i must be below text.size(), which the callers' loops ensure. For example, C3 A9 takes the
    // two-byte branch: cp starts as 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
    const std::uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t length;
    char32_t cp;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const std::uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms such as C0 80 (cp 0 is below min 0x80), values past U+10FFFF that
    // leads F4 to F7 can spell, and encoded surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    out = cp;
    return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        const std::size_t length = decode_utf8(text, i, cp);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    // UTF-16 never needs more units than the input has bytes: one to three bytes give one unit,
    // four bytes give two, and a bad byte gives one.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        std::size_t length = decode_utf8(text, i, cp);
        if (length == 0) {
            cp = REPLACEMENT;
            length = 1;
        }
        i += length;
        // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which
        // gives D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and ++i
            // consumes the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = REPLACEMENT;
        }
        append_utf8(out, cp);
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace orvanta
