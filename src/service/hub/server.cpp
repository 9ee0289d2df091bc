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
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// A request body that is read to its end and thrown away, whatever its size, so that the next
// request on the connection starts where it should.
struct discard_body {
    struct value_type {};
    struct reader {
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type&) {}
        void init(const boost::optional<std::uint64_t>&, error_code& ec) { ec = {}; }
        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, error_code& ec) {
            ec = {};
            return asio::buffer_size(buffers);
        }
        void finish(error_code& ec) { ec = {}; }
    };
};

bool is_connection_only_error(const error_code& ec) {
    return ec == asio::error::connection_refused || ec == asio::error::connection_aborted ||
           ec == asio::error::connection_reset || is_dropped_connection_error(ec);
}

bool is_malformed_request(const error_code& ec) {
    return ec.category() == make_error_code(http::error::end_of_stream).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

http::response<http::string_body> to_response(Reply reply, unsigned version, bool keep_alive) {
    http::response<http::string_body> response{static_cast<http::status>(reply.status), version};
    if (reply.content_type) response.set(http::field::content_type, *reply.content_type);
    response.body() = std::move(reply.body);
    response.keep_alive(keep_alive);
    response.prepare_payload();
    return response;
}

asio::awaitable<void> send_bad_request(tcp::socket& socket) {
    auto response = to_response(Reply{400, std::nullopt, {}}, 11, false);
    co_await http::async_write(socket, response, use_tuple);
    error_code ignored;
    socket.shutdown(tcp::socket::shutdown_send, ignored);
}

}  // namespace

asio::awaitable<void> accept_loop(tcp::acceptor& acceptor, asio::any_io_executor connections,
                                  std::shared_ptr<const RouteTable> routes) {
    asio::steady_timer pause(acceptor.get_executor());
    for (;;) {
        auto [ec, socket] = co_await acceptor.async_accept(connections, use_tuple);
        if (ec) {
            if (is_connection_only_error(ec)) continue;
            pause.expires_after(std::chrono::seconds(1));
            co_await pause.async_wait(use_tuple);
            continue;
        }
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        error_code local_ec;
        const auto local = socket.local_endpoint(local_ec);
        if (local_ec) co_return;
        asio::co_spawn(connections, serve_connection(std::move(socket), local.port(), routes),
                       asio::detached);
    }
}

asio::awaitable<void> serve_connection(tcp::socket socket, std::uint16_t local_port,
                                       std::shared_ptr<const RouteTable> routes) {
    boost::beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::empty_body> header_parser;
        header_parser.body_limit(boost::none);
        auto [read_ec, header_bytes] =
            co_await http::async_read_header(socket, buffer, header_parser, use_tuple);
        if (read_ec) {
            if (is_malformed_request(read_ec)) co_await send_bad_request(socket);
            co_return;
        }

        const auto& header = header_parser.get();
        const unsigned version = header.version();
        const bool keep_alive = header.keep_alive();
        std::optional<Reply> refusal;
        const auto host_field = header.find(http::field::host);
        std::optional<std::string_view> host;
        if (host_field != header.end()) host = std::string_view(host_field->value());
        if (!is_local_request(host, header.count(http::field::origin) > 0, local_port)) {
            refusal = forbidden_reply();
        }
        const Route* route = refusal ? nullptr : routes->match(header.target());
        const bool reads_body = route != nullptr && route->reads_json_body;
        if (reads_body) {
            const auto content_type = header.find(http::field::content_type);
            if (content_type != header.end() && !is_json_content_type(content_type->value())) {
                refusal = unsupported_content_type_reply();
            }
        }

        Reply reply;
        bool close_after = false;
        if (reads_body && !refusal) {
            http::request_parser<http::string_body> body_parser(std::move(header_parser));
            body_parser.body_limit(boost::none);
            auto [body_ec, body_bytes] =
                co_await http::async_read(socket, buffer, body_parser, use_tuple);
            if (body_ec) {
                // Past a broken body the stream cannot be trusted: answer, then close.
                reply = body_read_error_reply(body_ec.message());
                close_after = true;
            } else {
                reply = route->handler(body_parser.get().body());
            }
        } else {
            http::request_parser<discard_body> body_parser(std::move(header_parser));
            body_parser.body_limit(boost::none);
            auto [body_ec, body_bytes] =
                co_await http::async_read(socket, buffer, body_parser, use_tuple);
            if (body_ec) {
                if (is_malformed_request(body_ec)) co_await send_bad_request(socket);
                co_return;
            }
            reply = refusal ? std::move(*refusal) : route ? route->handler({}) : not_found_reply();
        }

        auto response = to_response(std::move(reply), version, keep_alive && !close_after);
        auto [write_ec, written] = co_await http::async_write(socket, response, use_tuple);
        if (write_ec) co_return;
        if (!keep_alive || close_after) {
            error_code ignored;
            socket.shutdown(tcp::socket::shutdown_send, ignored);
            co_return;
        }
    }
}

}  // namespace orvanta
