#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/beast/_experimental/test/stream.hpp>

#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <string_view>

#include "service/hub/routes.hpp"
#include "service/hub/server.hpp"

namespace orvanta::test {

// The server's end of an in-memory connection: ending the sending side closes it, which the
// caller reads as the end of the stream, as after a socket's shutdown.
class MemoryStream : public boost::beast::test::stream {
  public:
    using boost::beast::test::stream::stream;
    void shutdown(boost::asio::socket_base::shutdown_type, boost::system::error_code& ec) {
        close();
        ec = {};
    }
};

// Everything the connection loop writes back for the bytes a caller sends before it closes,
// read by the server at most `read_size` bytes at a time. An exception out of the loop is
// thrown on to the caller.
inline std::string serve_in_memory(std::string_view requests, const RouteTable& routes,
                                   std::size_t read_size = std::numeric_limits<std::size_t>::max(),
                                   std::uint16_t port = 47890) {
    boost::asio::io_context io;
    boost::beast::test::stream caller(io);
    MemoryStream server(io);
    server.connect(caller);
    server.append(requests);
    server.close_remote();
    server.read_size(read_size);
    boost::asio::co_spawn(io, serve_http(server, port, routes), [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
    });
    io.run();
    return std::string(caller.str());
}

}  // namespace orvanta::test
