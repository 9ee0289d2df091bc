#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

// One host and port named by the ProxyServer value.
struct ProxyEndpoint {
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const ProxyEndpoint&) const = default;
};

// Every endpoint the value names, in order; pieces that do not parse are left out.
std::vector<ProxyEndpoint> parse_proxy_server(std::string_view text);

// One "host:port", "[v6]:port" piece, already without its scheme prefix.
std::optional<ProxyEndpoint> parse_host_port(std::string_view text);

bool is_loopback_host(std::string_view host);

}  // namespace orvanta
