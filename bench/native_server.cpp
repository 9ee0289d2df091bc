// The control API alone, on 127.0.0.1 and the port named on the command line, without the
// watchdog: the program the benchmarks measure. Runs until it is killed.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/listener.hpp"
#include "service/hub/allowed_digest.hpp"
#include "service/hub/routes.hpp"
#include "service/hub/runtime.hpp"
#include "service/hub/server.hpp"

namespace asio = boost::asio;

int main(int argc, char** argv) {
    std::uint16_t port = 0;
    // Anything other than exactly one argument leaves the text empty, which the check below
    // rejects.
    const std::string_view text = argc == 2 ? argv[1] : "";
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), port);
    // Only a whole decimal number from 1 to 65535 passes: from_chars stops at the first non-digit,
    // so "80x" leaves ptr short of the end, a value too large for 16 bits sets ec, and 0 is
    // refused on its own.
    if (text.empty() || parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() ||
        port == 0) {
        std::fprintf(stderr, "usage: native_server <port>\n");
        return 2;
    }
    const auto listener = orvanta::open_loopback_listener(port);
    if (!listener) {
        std::fprintf(stderr, "cannot listen: %s\n",
                     orvanta::os_error_text(listener.error()).c_str());
        return 1;
    }
    auto routes = std::make_shared<const orvanta::RouteTable>(
        orvanta::make_route_table(orvanta::allowed_digest()));
    orvanta::Runtime runtime;
    runtime.block_on(
        [](orvanta::Runtime& runtime, orvanta::NativeSocket socket,
           std::shared_ptr<const orvanta::RouteTable> routes) -> asio::awaitable<void> {
            // The acceptor takes over the native socket that is already listening, on the
            // coroutine's own executor.
            asio::ip::tcp::acceptor acceptor(co_await asio::this_coro::executor);
            acceptor.assign(asio::ip::tcp::v4(), socket);
            co_await orvanta::accept_loop(acceptor, runtime.workers(), routes);
        }(runtime, *listener, routes));
    return 0;
}
