/*
 * Accepts TCP connections and spawns one task per socket, passing the socket's local port and a
 * shared route table to the serve_http template. The same shared table is passed to every
 * connection. Also holds that template's non-template helpers, which spot malformed requests and
 * turn a Reply into a Beast response.
 */
#include "service/hub/server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <chrono>

#include "platform/listener.hpp"

namespace orvanta {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;
using tcp = asio::ip::tcp;
// Completions yield the error code alongside the result instead of throwing, so each failure is
// checked where it occurs.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

bool is_connection_only_error(const error_code& ec) {
    return ec == asio::error::connection_refused || ec == asio::error::connection_aborted ||
           ec == asio::error::connection_reset || is_dropped_connection_error(ec);
}

}  // namespace

asio::awaitable<void> accept_loop(tcp::acceptor& acceptor, asio::any_io_executor connections,
                                  std::shared_ptr<const RouteTable> routes) {
    asio::steady_timer pause(acceptor.get_executor());
    for (;;) {
        auto [ec, socket] = co_await acceptor.async_accept(connections, use_tuple);
        if (ec) {
            // A client that gave up before being accepted costs nothing. Any other failure retries
            // at most once a second instead of spinning.
            if (is_connection_only_error(ec)) continue;
            pause.expires_after(std::chrono::seconds(1));
            co_await pause.async_wait(use_tuple);
            continue;
        }
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        error_code local_ec;
        const auto local = socket.local_endpoint(local_ec);
        // Without the local port the Host check cannot run, and the whole loop ends.
        if (local_ec) co_return;
        asio::co_spawn(connections, serve_connection(std::move(socket), local.port(), routes),
                       asio::detached);
    }
}

asio::awaitable<void> serve_connection(tcp::socket socket, std::uint16_t local_port,
                                       std::shared_ptr<const RouteTable> routes) {
    // The shared_ptr parameter keeps the route table alive for as long as this connection is
    // served.
    co_await serve_http(socket, local_port, *routes);
}

namespace server_detail {

bool is_malformed_request(const error_code& ec) {
    // Any Beast HTTP error other than the stream ending, cleanly or mid-message, counts as
    // malformed. Errors of other categories are transport failures.
    return ec.category() == make_error_code(http::error::end_of_stream).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

http::response<http::string_body> to_response(Reply reply, unsigned version, bool keep_alive) {
    http::response<http::string_body> response{static_cast<http::status>(reply.status), version};
    if (reply.content_type) response.set(http::field::content_type, *reply.content_type);
    response.body() = std::move(reply.body);
    response.keep_alive(keep_alive);
    // prepare_payload sets Content-Length from the body; serve_http relies on that when it clears
    // the body of a HEAD reply.
    response.prepare_payload();
    return response;
}

}  // namespace server_detail

}  // namespace orvanta
