/*
 * Tests port_alive, which reports whether something on this machine accepts a TCP connection at a
 * host and port within PROBE_TIMEOUT_MS. test::run_to_completion waits for its result. Strict
 * literal addresses skip name lookup. Other text goes through a BlockingLookup, whose resolved
 * addresses are tried in order. Addresses that are not loopback, literal or resolved, are never
 * connected. ScriptedLookup stands in for the resolver with fixed answers and can be held to act
 * as a slow lookup. Listener is a real listening socket that accepts only when asked, so a test
 * can see whether the probe connected and what it sent.
 */
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run_to_completion.hpp"
#include "watchdog/proxy_check/port_probe.hpp"

namespace orvanta {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The probe's limit as a duration, to compare measured times against.
constexpr auto PROBE_LIMIT = std::chrono::milliseconds(PROBE_TIMEOUT_MS);

// The result together with the elapsed time, so a test can tell a prompt refusal from running out
// the limit.
struct Outcome {
    bool alive = false;
    Clock::duration took{};
};

// Uses port_alive's own resolver.
Outcome probe(const std::string& host, std::uint16_t port) {
    const auto start = Clock::now();
    const bool alive = test::run_to_completion(port_alive(host, port));
    return {alive, Clock::now() - start};
}

// Uses the given lookup in place of the resolver.
Outcome probe(const std::string& host, std::uint16_t port, BlockingLookup lookup) {
    const auto start = Clock::now();
    const bool alive = test::run_to_completion(port_alive(host, port, std::move(lookup)));
    return {alive, Clock::now() - start};
}

// A lookup that answers with fixed addresses and notes what it was asked, from its own thread.
class ScriptedLookup {
  public:
    // The state lives behind a shared pointer so the lookup function and this object share it.
    explicit ScriptedLookup(std::vector<tcp::endpoint> answer) : state_(std::make_shared<State>()) {
        state_->answer = std::move(answer);
    }

    BlockingLookup function() const {
        // Each call records "host port", then waits while held. The lambda holds its own reference
        // to the state, so a lookup abandoned at the limit can finish after the ScriptedLookup is
        // gone.
        return [state = state_](const std::string& host, std::uint16_t port) {
            std::unique_lock lock(state->mutex);
            state->asked.push_back(host + " " + std::to_string(port));
            // The predicate guards against spurious wakeups and returns at once when not held.
            state->changed.wait(lock, [&] { return !state->held; });
            return state->answer;
        };
    }

    // Makes the lookup block until release().
    void hold() {
        const std::lock_guard lock(state_->mutex);
        state_->held = true;
    }

    void release() {
        const std::lock_guard lock(state_->mutex);
        state_->held = false;
        // notify_all wakes every lookup waiting on the hold.
        state_->changed.notify_all();
    }

    // Returns a copy taken under the lock, since a lookup thread may still be appending.
    std::vector<std::string> asked() const {
        const std::lock_guard lock(state_->mutex);
        return state_->asked;
    }

  private:
    // Shared with the lookup thread, which may outlive the test.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        std::vector<tcp::endpoint> answer;
        std::vector<std::string> asked;
    };
    std::shared_ptr<State> state_;
};

// A listening socket on a port of the system's choice that nobody accepts from until the test
// asks.
class Listener {
  public:
    // Errors are recorded in ok_ instead of thrown, so a test can assert on them or skip. Port 0
    // in where lets the system choose a free port.
    explicit Listener(const tcp::endpoint& where,
                      int backlog = asio::socket_base::max_listen_connections)
        : acceptor_(context_) {
        boost::system::error_code error;
        acceptor_.open(where.protocol(), error);
        if (!error) acceptor_.bind(where, error);
        if (!error) acceptor_.listen(backlog, error);
        ok_ = !error;
    }

    bool ok() const { return ok_; }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    asio::io_context& context() { return context_; }

    // The next connection, waiting for it up to the limit.
    std::optional<tcp::socket> accept(Clock::duration limit) {
        // Non-blocking polling every millisecond. would_block is the only error that keeps it
        // waiting.
        acceptor_.non_blocking(true);
        const auto end = Clock::now() + limit;
        for (;;) {
            boost::system::error_code error;
            tcp::socket socket = acceptor_.accept(error);
            if (!error) return socket;
            if (error != asio::error::would_block || Clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(1ms);
        }
    }

  private:
    // Declared before acceptor_, so it exists when acceptor_ is constructed from it.
    asio::io_context context_;
    tcp::acceptor acceptor_;
    bool ok_ = false;
};

// How many bytes arrived before the peer closed, or nothing when it is still open at the limit.
std::optional<std::size_t> bytes_until_closed(tcp::socket& socket, Clock::duration limit) {
    socket.non_blocking(true);
    std::size_t received = 0;
    const auto end = Clock::now() + limit;
    for (;;) {
        char buffer[256];
        boost::system::error_code error;
        received += socket.read_some(asio::buffer(buffer), error);
        // End of stream is a clean close. Any other error except would_block also ends with the
        // count so far.
        if (error == asio::error::eof) return received;
        if (error && error != asio::error::would_block) return received;
        if (Clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(1ms);
    }
}

// Binds port 0, reads the system's choice and closes again when the listener goes out of scope.
// The returned port is then expected to refuse connections.
std::uint16_t unused_port() {
    Listener listener(tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    return listener.port();
}

// Port 0, so each listener gets its own free port.
const tcp::endpoint IPV4_LOOPBACK(asio::ip::address_v4::loopback(), 0);

// The probe must connect, then close without writing: the accepted socket reads zero bytes up to
// the close.
TEST(PortProbe, ListenerAnswersTrueAndSeesAConnectionWithoutData) {
    Listener listener(IPV4_LOOPBACK);
    ASSERT_TRUE(listener.ok());
    EXPECT_TRUE(probe("127.0.0.1", listener.port()).alive);
    auto accepted = listener.accept(5s);
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(bytes_until_closed(*accepted, 5s), std::optional<std::size_t>(0));
}

TEST(PortProbe, ClosedPortAnswersFalseAtTheRefusal) {
    const Outcome outcome = probe("127.0.0.1", unused_port());
    EXPECT_FALSE(outcome.alive);
    // A refusal, not the time limit, ended the attempt.
    EXPECT_LT(outcome.took, PROBE_LIMIT);
}

TEST(PortProbe, NonLoopbackHostIsNeverConnected) {
    // Connecting to 0.0.0.0 would reach this listener; the text alone must keep the probe away.
    Listener listener(tcp::endpoint(asio::ip::address_v4::any(), 0));
    ASSERT_TRUE(listener.ok());
    for (const char* host : {"0.0.0.0", "192.168.1.10", "[::1]", "example.com"}) {
        SCOPED_TRACE(host);
        EXPECT_FALSE(probe(host, listener.port()).alive);
    }
    // A short wait shows that none of the four hosts led to a connection.
    EXPECT_FALSE(listener.accept(50ms).has_value());
}

// Both spellings must arrive over IPv6, as the accepted peer's address shows, not through IPv4.
TEST(PortProbe, Ipv6LoopbackIsConnectedOverIpv6) {
    Listener listener(tcp::endpoint(asio::ip::address_v6::loopback(), 0));
    if (!listener.ok()) GTEST_SKIP() << "no IPv6 loopback here";
    for (const char* host : {"::1", "0:0:0:0:0:0:0:1"}) {
        SCOPED_TRACE(host);
        EXPECT_TRUE(probe(host, listener.port()).alive);
        auto accepted = listener.accept(5s);
        ASSERT_TRUE(accepted.has_value());
        EXPECT_TRUE(accepted->remote_endpoint().address().is_v6());
    }
}

// "loopback" is expected not to resolve through the real resolver, so it answers false.
TEST(PortProbe, NamesGoThroughTheResolver) {
    Listener listener(IPV4_LOOPBACK);
    ASSERT_TRUE(listener.ok());
    struct Case {
        const char* host;
        bool alive;
    };
    // 127.000.000.001 is no literal address to the probe, but the resolver reads it as 127.0.0.1.
    for (const Case& c :
         {Case{"LOCALHOST", true}, Case{"127.000.000.001", true}, Case{"loopback", false}}) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(probe(c.host, listener.port()).alive, c.alive);
    }
}

// Every lookup answers nothing, so each probe fails. Strict literals, even ones that are not
// loopback, never reach the lookup. Names and loose numeric forms arrive exactly as written,
// together with the port.
TEST(PortProbe, OnlyNamesReachTheLookupAsWritten) {
    struct Case {
        const char* host;
        std::vector<std::string> asked;
    };
    for (const Case& c : {
             Case{"127.0.0.1", {}},
             Case{"::1", {}},
             Case{"0:0:0:0:0:0:0:1", {}},
             Case{"192.168.1.10", {}},
             Case{"LOCALHOST", {"LOCALHOST 7890"}},
             Case{"loopback", {"loopback 7890"}},
             Case{"127.000.000.001", {"127.000.000.001 7890"}},
             Case{"127.+1.0.1", {"127.+1.0.1 7890"}},
         }) {
        SCOPED_TRACE(c.host);
        // A new lookup for each case keeps the recorded requests from piling up.
        const ScriptedLookup lookup({});
        EXPECT_FALSE(probe(c.host, 7890, lookup.function()).alive);
        EXPECT_EQ(lookup.asked(), c.asked);
    }
}

TEST(PortProbe, ResolvedAddressesAreTriedInOrder) {
    Listener listener(IPV4_LOOPBACK);
    ASSERT_TRUE(listener.ok());
    const auto loopback = asio::ip::address_v4::loopback();
    // The first answer is a port that refuses connections. The probe must go on to the second,
    // which the listener accepts.
    const ScriptedLookup lookup(
        {tcp::endpoint(loopback, unused_port()), tcp::endpoint(loopback, listener.port())});
    EXPECT_TRUE(probe("localhost", listener.port(), lookup.function()).alive);
    EXPECT_TRUE(listener.accept(5s).has_value());
}

TEST(PortProbe, ResolvedAddressesOffTheHostAreNotConnected) {
    // A name can resolve elsewhere (a search domain, an edited hosts file).
    Listener listener(tcp::endpoint(asio::ip::address_v4::any(), 0));
    ASSERT_TRUE(listener.ok());
    // The all-zeros address would reach this listener, which is bound to any address, if the probe
    // connected to it.
    const ScriptedLookup lookup({tcp::endpoint(asio::ip::address_v4::any(), listener.port())});
    EXPECT_FALSE(probe("loopback", listener.port(), lookup.function()).alive);
    EXPECT_FALSE(listener.accept(50ms).has_value());
}

// Holding the lookup makes the probe give up at its limit. Releasing afterwards lets the abandoned
// lookup return the listener's address. The final accept checks that the probe did not connect
// late.
TEST(PortProbe, SlowLookupIsLeftBehindAtTheLimit) {
    Listener listener(IPV4_LOOPBACK);
    ASSERT_TRUE(listener.ok());
    ScriptedLookup lookup({tcp::endpoint(asio::ip::address_v4::loopback(), listener.port())});
    lookup.hold();
    const Outcome outcome = probe("localhost", listener.port(), lookup.function());
    lookup.release();
    EXPECT_FALSE(outcome.alive);
    EXPECT_GE(outcome.took, PROBE_LIMIT);
    EXPECT_LT(outcome.took, 1s);
    EXPECT_FALSE(listener.accept(50ms).has_value());
}

// Backlog 0 plus up to 16 pending connections try to fill the queue. A connect that has not
// completed after 300 ms shows requests now go unanswered.
TEST(PortProbe, UnansweredConnectionIsFalseAtTheLimit) {
    // A listener whose backlog is full drops further connection requests unanswered.
    Listener listener(IPV4_LOOPBACK, 0);
    ASSERT_TRUE(listener.ok());
    const tcp::endpoint target(asio::ip::address_v4::loopback(), listener.port());
    std::vector<tcp::socket> fillers;
    bool unanswered = false;
    for (int i = 0; i < 16 && !unanswered; ++i) {
        // The sockets stay in the vector so they keep occupying the backlog for the rest of the
        // test.
        auto& socket = fillers.emplace_back(listener.context());
        bool done = false;
        socket.async_connect(target, [&done](const boost::system::error_code&) { done = true; });
        listener.context().run_for(300ms);
        // run_for may stop because the context has no work left, and restart is needed before it
        // can run again.
        listener.context().restart();
        unanswered = !done;
    }
    if (!unanswered) GTEST_SKIP() << "this system answers connection requests to a full backlog";

    const Outcome outcome = probe("127.0.0.1", listener.port());
    EXPECT_FALSE(outcome.alive);
    EXPECT_GE(outcome.took, PROBE_LIMIT);
    // The system's own connection timeout is seconds or minutes.
    EXPECT_LT(outcome.took, 1s);
}

// A host containing a colon is wrapped in brackets, as the host:port form needs for IPv6. Other
// hosts are kept verbatim, case included.
TEST(PortProbe, AddressTextBracketsHostsWithAColon) {
    struct Case {
        const char* host;
        std::uint16_t port;
        const char* text;
    };
    for (const Case& c : {Case{"127.0.0.1", 7890, "127.0.0.1:7890"},
                          Case{"::1", 7890, "[::1]:7890"}, Case{"LocalHost", 80, "LocalHost:80"},
                          Case{"0:0:0:0:0:0:0:1", 1, "[0:0:0:0:0:0:0:1]:1"}}) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(probe_address_text(c.host, c.port), c.text);
    }
}

TEST(PortProbe, OnlyStrictLiteralsSkipTheResolver) {
    struct Case {
        const char* text;
        std::optional<tcp::endpoint> endpoint;
    };
    const auto v4 = [](const char* a, std::uint16_t p) {
        return tcp::endpoint(asio::ip::make_address_v4(a), p);
    };
    const auto v6 = [](const char* a, std::uint16_t p) {
        return tcp::endpoint(asio::ip::make_address_v6(a), p);
    };
    for (const Case& c : {
             Case{"127.0.0.1:7890", v4("127.0.0.1", 7890)},
             Case{"127.255.255.255:65535", v4("127.255.255.255", 65535)},
             Case{"0.0.0.0:1", v4("0.0.0.0", 1)},
             Case{"[::1]:7890", v6("::1", 7890)},
             Case{"[0:0:0:0:0:0:0:1]:7890", v6("::1", 7890)},
             Case{"127.000.000.001:7890", std::nullopt},
             Case{"127.0.0.01:7890", std::nullopt},
             Case{"127.+1.0.1:7890", std::nullopt},
             Case{"127.0.0.256:7890", std::nullopt},
             Case{"127.0.0:7890", std::nullopt},
             Case{"127.0.0.1.1:7890", std::nullopt},
             Case{"127.0.0.1.:7890", std::nullopt},
             Case{"127.0.0.-1:7890", std::nullopt},
             Case{"127.0.0. 1:7890", std::nullopt},
             Case{"127.0.0.1", std::nullopt},
             Case{"127.0.0.1:", std::nullopt},
             Case{"127.0.0.1:65536", std::nullopt},
             Case{"::1:7890", std::nullopt},
             Case{"[::1]", std::nullopt},
             Case{"[127.0.0.1]:7890", std::nullopt},
             Case{"localhost:7890", std::nullopt},
             Case{"loopback:7890", std::nullopt},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(literal_socket_address(c.text), c.endpoint);
    }
}

}  // namespace
}  // namespace orvanta
