#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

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

// The connection loop of serve_connection over any byte stream that can also end its sending
// side the way a socket does (`shutdown(shutdown_send, ec)`), so that it can be driven in
// memory.
template <class Stream>
boost::asio::awaitable<void> serve_http(Stream& stream, std::uint16_t local_port,
                                        const RouteTable& routes);

namespace server_detail {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;
inline constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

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

// A request body read as text. Beast's string_body reserves the declared Content-Length before
// a byte has arrived, so one request naming a huge length could fail the allocation, which
// throws out of the runtime and ends the process; here memory follows the bytes received.
struct arriving_text_body : http::string_body {
    class reader {
      public:
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}
        void init(const boost::optional<std::uint64_t>&, error_code& ec) { ec = {}; }
        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, error_code& ec) {
            const std::size_t size = body_.size();
            const std::size_t extra = asio::buffer_size(buffers);
            if (extra > body_.max_size() - size) {
                ec = http::error::buffer_overflow;
                return 0;
            }
            body_.resize(size + extra);
            ec = {};
            return asio::buffer_copy(asio::buffer(body_.data() + size, extra), buffers);
        }
        void finish(error_code& ec) { ec = {}; }

      private:
        value_type& body_;
    };
};

bool is_malformed_request(const error_code& ec);

http::response<http::string_body> to_response(Reply reply, unsigned version, bool keep_alive);

template <class Stream>
void end_sending(Stream& stream) {
    error_code ignored;
    stream.shutdown(asio::socket_base::shutdown_send, ignored);
}

template <class Stream>
asio::awaitable<void> send_bad_request(Stream& stream) {
    auto response = to_response(Reply{400, std::nullopt, {}}, 11, false);
    co_await http::async_write(stream, response, use_tuple);
    end_sending(stream);
}

}  // namespace server_detail

template <class Stream>
boost::asio::awaitable<void> serve_http(Stream& stream, std::uint16_t local_port,
                                        const RouteTable& routes) {
    using namespace server_detail;
    boost::beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::empty_body> header_parser;
        header_parser.body_limit(boost::none);
        auto [read_ec, header_bytes] =
            co_await http::async_read_header(stream, buffer, header_parser, use_tuple);
        if (read_ec) {
            if (is_malformed_request(read_ec)) co_await send_bad_request(stream);
            co_return;
        }
        const auto& header = header_parser.get();
        const unsigned version = header.version();
        const bool keep_alive = header.keep_alive();
        const bool head = header.method() == http::verb::head;
        std::optional<Reply> refusal;
        const auto host_field = header.find(http::field::host);
        std::optional<std::string_view> host;
        if (host_field != header.end()) host = std::string_view(host_field->value());
        if (!is_local_request(host, header.count(http::field::origin) > 0, local_port)) {
            refusal = forbidden_reply();
        }
        const Route* route = refusal ? nullptr : routes.match(header.target());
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
            http::request_parser<arriving_text_body> body_parser(std::move(header_parser));
            body_parser.body_limit(boost::none);
            auto [body_ec, body_bytes] =
                co_await http::async_read(stream, buffer, body_parser, use_tuple);
            if (body_ec) {
                // Past a broken body the stream cannot be trusted: answer, then close.
                reply = body_read_error_reply(body_ec.message());
                close_after = true;
            } else {
                reply = route->handler(body_parser.get().body());
            }
        } else {
            // A request without a body is whole once its header is; reading on would only
            // cost one more trip through the scheduler on every ping.
            if (!header_parser.is_done()) {
                http::request_parser<discard_body> body_parser(std::move(header_parser));
                body_parser.body_limit(boost::none);
                auto [body_ec, body_bytes] =
                    co_await http::async_read(stream, buffer, body_parser, use_tuple);
                if (body_ec) {
                    if (is_malformed_request(body_ec)) co_await send_bad_request(stream);
                    co_return;
                }
            }
            reply = refusal ? std::move(*refusal) : route ? route->handler({}) : not_found_reply();
        }

        auto response = to_response(std::move(reply), version, keep_alive && !close_after);
        // A reply to HEAD keeps the length of its body but not the body, which the caller would
        // otherwise read as the start of the next reply.
        if (head) response.body().clear();
        auto [write_ec, written] = co_await http::async_write(stream, response, use_tuple);
        if (write_ec) co_return;
        if (!keep_alive || close_after) {
            end_sending(stream);
            co_return;
        }
    }
}

}  // namespace orvanta
