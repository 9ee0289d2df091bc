#include "watchdog/proxy_server.hpp"

namespace orvanta {

std::vector<ProxyEndpoint> parse_proxy_server(std::string_view) {
    return {};
}
std::optional<ProxyEndpoint> parse_host_port(std::string_view) {
    return std::nullopt;
}
bool is_loopback_host(std::string_view) {
    return false;
}

}  // namespace orvanta
