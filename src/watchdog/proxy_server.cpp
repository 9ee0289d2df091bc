#include "watchdog/proxy_server.hpp"

#include <array>

#include "watchdog/decimal_text.hpp"

namespace orvanta {
namespace {

// The UTF-8 forms of the characters with the Unicode White_Space property. Each begins with an
// ASCII byte or a lead byte, so in well-formed UTF-8 a match can only start at a character.
constexpr std::array<std::string_view, 25> WHITE_SPACE = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

std::size_t white_space_prefix(std::string_view text) {
    for (const std::string_view space : WHITE_SPACE) {
        if (text.starts_with(space)) return space.size();
    }
    return 0;
}

std::size_t white_space_suffix(std::string_view text) {
    for (const std::string_view space : WHITE_SPACE) {
        if (text.ends_with(space)) return space.size();
    }
    return 0;
}

std::string_view trim(std::string_view text) {
    while (const std::size_t n = white_space_prefix(text)) text.remove_prefix(n);
    while (const std::size_t n = white_space_suffix(text)) text.remove_suffix(n);
    return text;
}

// Every semicolon and every white-space character ends a piece of its own, so a run of them
// yields empty pieces, which the caller skips.
template <typename Visit>
bool for_each_list_piece(std::string_view text, Visit visit) {
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t separator = text[i] == ';' ? 1 : white_space_prefix(text.substr(i));
        if (separator == 0) {
            ++i;
            continue;
        }
        if (!visit(text.substr(start, i - start))) return false;
        i += separator;
        start = i;
    }
    return visit(text.substr(start));
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
    const auto port = parse_plus_decimal(text, 65535);
    if (!port || *port == 0) return std::nullopt;
    return static_cast<std::uint16_t>(*port);
}

// Only the result's equality with ASCII texts matters, so the full lower-case mapping reduces
// to this: a lower-cased text is pure ASCII exactly when each character lower-cases to ASCII.
// Over every code point of Unicode 14 (Python 3.11's str.lower, which applies the full
// mapping and the final-sigma rule), the only non-ASCII character whose mapping is entirely
// ASCII is U+212A KELVIN SIGN, to "k". U+0130 gives "i" with U+0307, never pure ASCII, and
// sigma's contextual forms are Greek. Any other non-ASCII character rules out a match.
std::optional<std::string> lower_case_if_ascii(std::string_view host) {
    constexpr std::string_view KELVIN_SIGN = "\xE2\x84\xAA";
    std::string lowered;
    lowered.reserve(host.size());
    for (std::size_t i = 0; i < host.size();) {
        const char c = host[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            lowered.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
            ++i;
        } else if (host.substr(i).starts_with(KELVIN_SIGN)) {
            lowered.push_back('k');
            i += KELVIN_SIGN.size();
        } else {
            return std::nullopt;
        }
    }
    return lowered;
}

bool is_loopback_ipv4(std::string_view text) {
    if (!text.starts_with("127.")) return false;
    int fields = 0;
    for (;;) {
        const std::size_t dot = text.find('.');
        if (!parse_plus_decimal(text.substr(0, dot), 255)) return false;
        ++fields;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return fields == 4;
}

}  // namespace

std::vector<ProxyEndpoint> parse_proxy_server(std::string_view text) {
    text = trim(text);
    if (text.empty()) return {};
    if (text.find('=') == std::string_view::npos) {
        auto endpoint = parse_host_port(text);
        if (!endpoint) return {};
        return {std::move(*endpoint)};
    }
    std::vector<ProxyEndpoint> endpoints;
    const bool readable = for_each_list_piece(text, [&](std::string_view piece) {
        piece = trim(piece);
        if (piece.empty()) return true;
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) return false;
        auto endpoint = parse_host_port(piece.substr(equals + 1));
        if (!endpoint) return false;
        endpoints.push_back(std::move(*endpoint));
        return true;
    });
    if (!readable) return {};
    return endpoints;
}

std::optional<ProxyEndpoint> parse_host_port(std::string_view text) {
    text = trim(text);
    for (const std::string_view scheme : {"http://", "https://", "socks5://", "socks://"}) {
        if (text.starts_with(scheme)) {
            text.remove_prefix(scheme.size());
            break;
        }
    }
    std::string_view host;
    std::string_view port_text;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']', 1);
        if (close == std::string_view::npos) return std::nullopt;
        if (close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
        host = text.substr(1, close - 1);
        port_text = text.substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = trim(text.substr(0, colon));
        port_text = trim(text.substr(colon + 1));
        if (host.empty()) return std::nullopt;
    }
    const auto port = parse_port(port_text);
    if (!port) return std::nullopt;
    return ProxyEndpoint{std::string(host), *port};
}

bool is_loopback_host(std::string_view host) {
    const auto lowered = lower_case_if_ascii(host);
    if (!lowered) return false;
    if (*lowered == "localhost" || *lowered == "loopback" || *lowered == "::1" ||
        *lowered == "0:0:0:0:0:0:0:1") {
        return true;
    }
    return is_loopback_ipv4(*lowered);
}

}  // namespace orvanta
