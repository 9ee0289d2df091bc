#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>

#include "service/hub/routes.hpp"

namespace orvanta {

// Accepts connections for ever, each served by a task of its own on `connections`. Errors that
// concern only the incoming connection are ignored; after any other accept failure accepting
// pauses for a second. Returns only when the local address of an accepted connection cannot
// be read.
boost::asio::awaitable<void> accept_loop(boost::asio::ip::tcp::acceptor& acceptor,
                                         boost::asio::any_io_executor connections,
                                         std::shared_ptr<const RouteTable> routes);

// HTTP/1.1 on one connection: requests are answered one after another, in order, while the
// caller keeps the connection alive. A malformed request is answered with 400 and ends the
// connection; any transport error ends it silently.
// `local_port` is the port the connection arrived on (callers name it in their Host header).
boost::asio::awaitable<void> serve_connection(boost::asio::ip::tcp::socket socket,
                                              std::uint16_t local_port,
                                              std::shared_ptr<const RouteTable> routes);

}  // namespace orvanta
