/*
 * Runs the server code on a driver thread that calls block_on with a coroutine. The coroutine
 * adopts a loopback listener opened on port 0, so the system picks the port, and passes that port
 * back through a promise. The constructor waits on the promise, and the destructor interrupts the
 * runtime and joins the thread.
 */
#include "support/test_server.hpp"

#include <boost/asio/this_coro.hpp>

#include <future>
#include <stdexcept>

#include "platform/listener.hpp"
#include "service/hub/server.hpp"

namespace orvanta::test {

namespace asio = boost::asio;

TestServer::TestServer(RouteTable routes, unsigned workers) : runtime_(workers) {
    const auto listener = open_loopback_listener(0);
    if (!listener) throw std::runtime_error("cannot listen: " + os_error_text(listener.error()));
    std::promise<std::uint16_t> bound;
    auto table = std::make_shared<const RouteTable>(std::move(routes));
    // Capturing bound by reference holds because the constructor waits on its future before
    // returning, and the coroutine uses it only before accept_loop.
    driver_ = std::thread([this, socket = *listener, table, &bound]() mutable {
        runtime_.block_on([](Runtime& runtime, NativeSocket socket,
                             std::shared_ptr<const RouteTable> table,
                             std::promise<std::uint16_t>& bound) -> asio::awaitable<void> {
            asio::ip::tcp::acceptor acceptor(co_await asio::this_coro::executor);
            acceptor.assign(asio::ip::tcp::v4(), socket);
            bound.set_value(acceptor.local_endpoint().port());
            co_await accept_loop(acceptor, runtime.workers(), table);
        }(runtime_, socket, table, bound));
    });
    // Blocks until the port is known, so port() is valid as soon as the constructor returns.
    port_ = bound.get_future().get();
}

TestServer::~TestServer() {
    runtime_.interrupt();
    driver_.join();
}

}  // namespace orvanta::test
