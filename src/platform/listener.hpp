#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/result.hpp>

#include <cstdint>

#include "platform/os_error.hpp"

namespace orvanta {

using NativeSocket = boost::asio::ip::tcp::acceptor::native_handle_type;

// A listening IPv4 stream socket on 127.0.0.1:port (0: a port of the system's choice), made so
// that launched programs do not inherit it and no other program can bind the same address,
// listening with a backlog of 128, in non-blocking mode. The caller owns the socket.
boost::system::result<NativeSocket, OsError> open_loopback_listener(std::uint16_t port);

// Whether an accept failed with a code of this system's own, beside the portable refused,
// aborted and reset, that stands for a connection its caller ended before it was taken.
bool is_dropped_connection_error(const boost::system::error_code& ec);

}  // namespace orvanta
