#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

constexpr std::int64_t PROBE_TIMEOUT_MS = 100;

// Whether a TCP connection to the loopback host and port is accepted within PROBE_TIMEOUT_MS,
// name resolution included. Any other host is answered false without a socket. Nothing is sent;
// an accepted connection is closed at once.
boost::asio::awaitable<bool> port_alive(std::string host, std::uint16_t port);

// Turns a host name into addresses in the resolver's order, blocking the calling thread.
using BlockingLookup = std::function<std::vector<boost::asio::ip::tcp::endpoint>(
    const std::string& host, std::uint16_t port)>;

std::vector<boost::asio::ip::tcp::endpoint> system_lookup(const std::string& host,
                                                          std::uint16_t port);

// The probe with the lookup it runs, on a thread of its own, for a host that is no literal
// address.
boost::asio::awaitable<bool> port_alive(std::string host, std::uint16_t port,
                                        BlockingLookup lookup);

// "host:port", or "[host]:port" when the host holds a colon; the host exactly as given.
std::string probe_address_text(std::string_view host, std::uint16_t port);

// The one socket address written in the text: four decimal fields 0 to 255 without sign or
// leading zeros, or an IPv6 address in brackets, then a colon and the port. Anything else is a
// name for the resolver.
std::optional<boost::asio::ip::tcp::endpoint> literal_socket_address(std::string_view address_text);

}  // namespace orvanta
