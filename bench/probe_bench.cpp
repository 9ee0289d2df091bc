// Times the port probe's decision: for a refused port (many probes) and for a connection request
// that is never answered (a listener whose backlog is full). Prints one "name milliseconds" line
// per probe, so that the caller computes its own statistics.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "watchdog/proxy_check/port_probe.hpp"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Milliseconds until the probe decided, and its answer.
std::pair<double, bool> timed_probe(std::uint16_t port) {
    asio::io_context context(1);
    bool alive = false;
    const auto start = Clock::now();
    asio::co_spawn(context, orvanta::port_alive("127.0.0.1", port),
                   [&](std::exception_ptr, bool answer) { alive = answer; });
    context.run();
    const std::chrono::duration<double, std::milli> took = Clock::now() - start;
    return {took.count(), alive};
}

}  // namespace

int main(int argc, char** argv) {
    const int refused_runs = argc > 1 ? std::atoi(argv[1]) : 200;
    const int unanswered_runs = argc > 2 ? std::atoi(argv[2]) : 20;

    asio::io_context context;
    std::uint16_t closed_port = 0;
    {
        tcp::acceptor probe_target(context, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        closed_port = probe_target.local_endpoint().port();
    }
    for (int run = 0; run < refused_runs; ++run) {
        const auto [ms, alive] = timed_probe(closed_port);
        std::printf("refused %.3f%s\n", ms, alive ? " alive" : "");
    }

    // Connection requests beyond a full backlog are dropped, never answered.
    tcp::acceptor full(context);
    full.open(tcp::v4());
    full.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    full.listen(0);
    const tcp::endpoint target(asio::ip::address_v4::loopback(), full.local_endpoint().port());
    std::vector<tcp::socket> fillers;
    bool unanswered = false;
    for (int i = 0; i < 16 && !unanswered; ++i) {
        auto& socket = fillers.emplace_back(context);
        bool done = false;
        socket.async_connect(target, [&done](const boost::system::error_code&) { done = true; });
        context.run_for(std::chrono::milliseconds(300));
        context.restart();
        unanswered = !done;
    }
    if (!unanswered) {
        std::fprintf(stderr, "this system answers connection requests to a full backlog\n");
        return 1;
    }
    for (int run = 0; run < unanswered_runs; ++run) {
        const auto [ms, alive] = timed_probe(target.port());
        std::printf("unanswered %.3f%s\n", ms, alive ? " alive" : "");
    }
    return 0;
}
