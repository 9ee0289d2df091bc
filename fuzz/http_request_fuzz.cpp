// Raw bytes from a caller through the server's own connection loop (the HTTP parser, the
// Host and Origin check, the route table, the reply writer) on an in-memory stream. The bytes
// are served twice, in one read and in small reads, and the two reply streams must be the same
// bytes; they must read back as well-formed HTTP responses with the statuses the API uses.
#include <boost/asio/io_context.hpp>
#include <boost/beast/_experimental/test/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

#include "service/hub/routes.hpp"
#include "service/hub/server.hpp"
#include "service/hub/start_params.hpp"
#include "support/memory_connection.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = boost::json;

constexpr std::uint16_t PORT = 47890;
// Capital letters: no computed digest can ever equal it, so nothing is ever launched.
constexpr std::string_view NEVER_ALLOWED =
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";

void require(bool condition) {
    if (!condition) std::abort();
}

// A small file that fails the digest check. The start route hashes it in place of the path
// the input names: that path could be a device that never ends or blocks.
class StandInProgram {
  public:
    StandInProgram()
        : path_(std::filesystem::temp_directory_path() /
                ("orvanta-fuzz-program-" + std::to_string(::getpid()))) {
        std::ofstream(path_) << "not the allowed program";
    }
    ~StandInProgram() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    std::string path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

orvanta::RouteTable make_routes() {
    const orvanta::RouteTable real = orvanta::make_route_table(NEVER_ALLOWED);
    std::vector<orvanta::Route> routes;
    for (const char* name : {"ping", "start", "stop", "logs"}) {
        const orvanta::Route* route = real.match(name);
        require(route != nullptr);
        routes.push_back(*route);
    }
    static const StandInProgram program;
    auto& start = routes[1];
    start.handler = [handler = start.handler](std::string_view body) {
        const auto params = orvanta::parse_start_params(body);
        if (!params) return handler(body);
        return handler(
            json::serialize(json::object{{"path", program.path()}, {"arg", params->arg}}));
    };
    return orvanta::RouteTable(std::move(routes));
}

// Everything the server writes back for `input`, read `read_size` bytes at a time. The loop
// reports its faults as replies or a closed connection; an exception thrown out of it is a
// finding.
std::string serve(std::string_view input, std::size_t read_size) {
    static const orvanta::RouteTable routes = make_routes();
    return orvanta::test::serve_in_memory(input, routes, read_size, PORT);
}

// The methods of the requests in `input`, in order, as far as they can be read.
std::vector<http::verb> request_methods(std::string_view input) {
    asio::io_context io;
    beast::test::stream requests(io, input);
    requests.close_remote();
    beast::flat_buffer buffer;
    std::vector<http::verb> methods;
    for (;;) {
        http::request_parser<orvanta::server_detail::discard_body> parser;
        parser.body_limit(boost::none);
        boost::system::error_code ec;
        http::read(requests, buffer, parser, ec);
        if (ec) return methods;
        methods.push_back(parser.get().method());
    }
}

// The replies read back as HTTP responses, one per request (a reply to HEAD without its body),
// with the statuses and content types the API uses.
void check_replies(std::string_view input, std::string_view output) {
    const std::vector<http::verb> methods = request_methods(input);
    asio::io_context io;
    beast::test::stream replies(io, output);
    replies.close_remote();
    beast::flat_buffer buffer;
    for (std::size_t index = 0;; ++index) {
        http::response_parser<http::string_body> parser;
        parser.body_limit(boost::none);
        if (index < methods.size() && methods[index] == http::verb::head) parser.skip(true);
        boost::system::error_code ec;
        http::read(replies, buffer, parser, ec);
        if (ec == http::error::end_of_stream) break;
        require(!ec);
        require(index <= methods.size());
        const auto& reply = parser.get();
        const unsigned status = reply.result_int();
        const auto content_type = reply.find(http::field::content_type);
        require(reply.count(http::field::content_type) <= 1);
        switch (status) {
            case 200:
            case 403:
            case 415:
                require(content_type != reply.end());
                break;
            case 404:
                require(content_type == reply.end() && reply.body().empty());
                break;
            case 400:
                // The connection loop's own 400 for a malformed request has no content type.
                break;
            default:
                require(false);
        }
    }
}

// The parser reports a bad header line as soon as it holds the line when it reads the header
// in one go, but waits for the header's end once it has had to ask for more. A header that
// never ends before the caller closes may therefore get the 400 for a malformed request or
// none; everything before it must be the same.
bool same_replies(std::string_view whole, std::string_view pieces) {
    constexpr std::string_view MALFORMED =
        "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    if (whole.size() < pieces.size()) std::swap(whole, pieces);
    return whole == pieces ||
           (whole.starts_with(pieces) && whole.substr(pieces.size()) == MALFORMED);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum += data[i];

    const std::string whole = serve(input, input.size() + 1);
    const std::string pieces = serve(input, 1 + sum % 64);
    if (!same_replies(whole, pieces)) {
        std::fprintf(stderr,
                     "replies differ with reads of %u bytes:\n--- one read\n%s\n--- pieces\n%s\n",
                     1 + sum % 64, whole.c_str(), pieces.c_str());
        std::abort();
    }
    // ORVANTA_FUZZ_SHOW=1 prints the replies, to see what an input does.
    if (std::getenv("ORVANTA_FUZZ_SHOW")) std::fwrite(whole.data(), 1, whole.size(), stdout);
    check_replies(input, whole);
    return 0;
}
