/*
 * Each read starts an asynchronous Asio or Beast operation whose handler writes its error code
 * into a local. run_until_done then drives the client's own io_context for at most the limit. If
 * the code is still would_block, it cancels the socket and runs the context until the cancelled
 * handler has run. read_reply parses one response and keeps any bytes past it in buffer_ for the
 * next reply, and request chains make_request, send_raw and read_reply.
 */
#include "support/http_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <stdexcept>

namespace orvanta::test {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// Connecting in the constructor means a refused connection throws from it; make_address does no
// name lookup, so the host must be a numeric address.
HttpClient::HttpClient(std::string_view host, std::uint16_t port) : socket_(io_) {
    socket_.connect(tcp::endpoint(asio::ip::make_address(std::string(host)), port));
}

bool HttpClient::run_until_done(const boost::system::error_code& result,
                                std::chrono::milliseconds limit) {
    // run_for leaves the context stopped once it runs out of work, and without restart the next
    // run would return at once.
    io_.restart();
    io_.run_for(limit);
    // The handler replaces would_block with the operation's result, success or error, so any other
    // value means the operation finished within the limit.
    if (result != asio::error::would_block) return true;
    // Cancelling makes the pending handler run with operation_aborted; running the context to the
    // end ensures it has run before the local it writes to goes out of scope.
    socket_.cancel();
    io_.restart();
    io_.run();
    return false;
}

void HttpClient::send_raw(std::string_view bytes) {
    asio::write(socket_, asio::buffer(bytes));
}

std::optional<HttpReply> HttpClient::read_reply(std::chrono::milliseconds limit) {
    http::response_parser<http::string_body> parser;
    // Removing the parser's default body limit lets large bodies be read whole.
    parser.body_limit(boost::none);
    boost::system::error_code result = asio::error::would_block;
    http::async_read(socket_, buffer_, parser,
                     [&](boost::system::error_code ec, std::size_t) { result = ec; });
    // A timeout, end of stream or parse error each give nullopt; a reply is built only from a
    // complete message.
    if (!run_until_done(result, limit) || result) return std::nullopt;
    const auto& message = parser.get();
    HttpReply reply;
    reply.status = message.result_int();
    // Every Content-Type field is kept, so a test can see duplicates, which
    // HttpReply::content_type then treats as absent.
    for (auto [it, end] = message.equal_range(http::field::content_type); it != end; ++it) {
        reply.content_types.emplace_back(it->value());
    }
    reply.body = message.body();
    reply.keep_alive = message.keep_alive();
    return reply;
}

bool HttpClient::wait_closed(std::chrono::milliseconds limit) {
    char byte;
    boost::system::error_code result = asio::error::would_block;
    socket_.async_read_some(asio::buffer(&byte, 1),
                            [&](boost::system::error_code ec, std::size_t) { result = ec; });
    // Only end of stream or a reset count as closed; data arriving, any other error, or nothing
    // within the limit gives false.
    return run_until_done(result, limit) &&
           (result == asio::error::eof || result == asio::error::connection_reset);
}

HttpReply HttpClient::request(std::string_view method, std::string_view target,
                              const std::vector<std::pair<std::string, std::string>>& headers,
                              std::optional<std::string_view> body) {
    send_raw(make_request(method, target, headers, body));
    auto reply = read_reply();
    if (!reply)
        throw std::runtime_error("no reply to " + std::string(method) + " " + std::string(target));
    return *reply;
}

std::string start_body(std::string_view path, std::string_view arg) {
    return boost::json::serialize(boost::json::object{{"path", path}, {"arg", arg}});
}

std::string make_request(std::string_view method, std::string_view target,
                         const std::vector<std::pair<std::string, std::string>>& headers,
                         std::optional<std::string_view> body) {
    std::string text =
        std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
    // Content-Length follows the caller's headers and is added only when a body is given; an empty
    // body still gets Content-Length: 0.
    if (body) text += "Content-Length: " + std::to_string(body->size()) + "\r\n";
    text += "\r\n";
    if (body) text += *body;
    return text;
}

bool can_connect(std::string_view host, std::uint16_t port) {
    asio::io_context io;
    tcp::socket socket(io);
    boost::system::error_code ec;
    // The error_code overload turns a refused connection into false instead of throwing; the
    // socket closes as it leaves scope.
    socket.connect(tcp::endpoint(asio::ip::make_address(std::string(host)), port), ec);
    return !ec;
}

}  // namespace orvanta::test
