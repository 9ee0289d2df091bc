// ProxyServer parsing and the loopback test on arbitrary bytes. Every entry has a usable port,
// and whatever the test calls loopback is one of the loopback names or a dotted 127.x.y.z
// address, by a reading of the text written independently here.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "watchdog/proxy_server.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// ASCII letters lowered, the Kelvin sign read as k; absent for any other non-ASCII byte.
std::optional<std::string> ascii_lower(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c + 32);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (text.substr(i, 3) == "\xE2\x84\xAA") {
            out += 'k';
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

bool is_octet(std::string_view field) {
    if (field.starts_with('+')) field.remove_prefix(1);
    if (field.empty()) return false;
    unsigned value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) return false;
    }
    return true;
}

bool is_loopback_reference(std::string_view host) {
    const auto lower = ascii_lower(host);
    if (!lower) return false;
    if (*lower == "localhost" || *lower == "loopback" || *lower == "::1" ||
        *lower == "0:0:0:0:0:0:0:1") {
        return true;
    }
    if (!lower->starts_with("127.")) return false;
    std::string_view rest = *lower;
    for (int field = 0; field < 4; ++field) {
        const std::size_t dot = rest.find('.');
        if ((dot == std::string_view::npos) != (field == 3)) return false;
        if (!is_octet(rest.substr(0, dot))) return false;
        if (dot != std::string_view::npos) rest.remove_prefix(dot + 1);
    }
    return true;
}

void check_host(std::string_view host) {
    require(orvanta::is_loopback_host(host) == is_loopback_reference(host));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_host(text);

    const auto endpoints = orvanta::parse_proxy_server(text);
    for (const auto& endpoint : endpoints) {
        require(endpoint.port >= 1);
        require(text.find(endpoint.host) != std::string_view::npos);
        check_host(endpoint.host);
    }
    // The single form is one host and port read by parse_host_port.
    if (text.find('=') == std::string_view::npos) {
        const auto single = orvanta::parse_host_port(text);
        require(endpoints.size() == (single ? 1u : 0u));
        if (single) require(endpoints.front() == *single);
    }
    return 0;
}
