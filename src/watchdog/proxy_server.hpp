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

// Every endpoint the value names, in order: one "host:port", or a list of "protocol=host:port"
// entries. Empty when the value is blank or any part of it cannot be read.
std::vector<ProxyEndpoint> parse_proxy_server(std::string_view text);

// "host:port" or "[host]:port", after at most one http://, https://, socks5:// or socks:// prefix.
std::optional<ProxyEndpoint> parse_host_port(std::string_view text);

// Decided on the text alone, without name resolution: localhost, loopback, ::1 and
// 0:0:0:0:0:0:0:1 in any letter case, and dotted 127.x.y.z.
bool is_loopback_host(std::string_view host);

}  // namespace orvanta
