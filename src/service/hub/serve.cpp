/*
 * Starts the watchdog on the workers and builds the route table from the allowed digest. It then
 * opens the loopback listener and runs the accept loop on the executor serve itself runs on.
 * Connections are spawned onto the workers.
 */
#include "service/hub/serve.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "platform/listener.hpp"
#include "platform/process_exit.hpp"
#include "platform/stderr_stream.hpp"
#include "service/hub/allowed_digest.hpp"
#include "service/hub/server.hpp"
#include "watchdog/watchdog.hpp"

namespace orvanta {

boost::asio::awaitable<void> serve(Runtime& runtime) {
    namespace asio = boost::asio;
    asio::co_spawn(runtime.workers(), watchdog_loop(), asio::detached);

    auto routes = std::make_shared<const RouteTable>(make_route_table(allowed_digest()));

    const auto listener = open_loopback_listener(CONTROL_PORT);
    if (!listener) {
        write_stderr("error binding to 127.0.0.1:47890: error creating server listener: " +
                     os_error_text(listener.error()) + "\n");
        end_process(1);
    }
    asio::ip::tcp::acceptor acceptor(co_await asio::this_coro::executor);
    // The already opened native listener is adopted as an IPv4 acceptor instead of being bound
    // again here.
    acceptor.assign(asio::ip::tcp::v4(), *listener);
    co_await accept_loop(acceptor, runtime.workers(), std::move(routes));
}

}  // namespace orvanta
