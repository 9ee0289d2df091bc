#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvanta::test {

struct HttpReply {
    unsigned status = 0;
    std::vector<std::string> content_types;  // every Content-Type header, in order
    std::string body;
    bool keep_alive = false;

    std::optional<std::string> content_type() const {
        return content_types.size() == 1 ? std::optional(content_types.front()) : std::nullopt;
    }
};

// A blocking HTTP/1.1 client over one connection, with a time limit on every read, for tests.
class HttpClient {
  public:
    HttpClient(std::string_view host, std::uint16_t port);

    // Sends bytes as they are; several requests may be sent before any reply is read.
    void send_raw(std::string_view bytes);
    // Reads one reply; nullopt when the connection ends or the time limit passes first.
    std::optional<HttpReply> read_reply(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // True when the server closes the connection (end of stream) within the limit.
    bool wait_closed(std::chrono::milliseconds limit = std::chrono::seconds(10));

    // One request and its reply.
    HttpReply request(std::string_view method, std::string_view target,
                      const std::vector<std::pair<std::string, std::string>>& headers = {},
                      std::optional<std::string_view> body = std::nullopt);

  private:
    // Runs the pending operation, whose handler replaces `result` (would_block until then);
    // false, with the operation cancelled, when the limit passes first.
    bool run_until_done(const boost::system::error_code& result, std::chrono::milliseconds limit);

    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_;
    boost::beast::flat_buffer buffer_;
};

// Builds the bytes of a request with Host 127.0.0.1 and, when there is a body, Content-Length.
std::string make_request(std::string_view method, std::string_view target,
                         const std::vector<std::pair<std::string, std::string>>& headers = {},
                         std::optional<std::string_view> body = std::nullopt);

// A `start` body naming `path` and `arg`, written by the JSON serializer.
std::string start_body(std::string_view path, std::string_view arg);

// Whether a TCP connection to host:port is accepted.
bool can_connect(std::string_view host, std::uint16_t port);

}  // namespace orvanta::test
