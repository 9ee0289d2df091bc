/*
 * Checks whether anything accepts TCP connections on a loopback host and port within
 * PROBE_TIMEOUT_MS. port_alive refuses hosts whose text is not loopback and turns a literal
 * address straight into an endpoint. For other hosts it runs the blocking lookup on a detached
 * thread, races it against a timer and keeps only loopback results. The endpoints are then tried
 * in order, each connect racing the same timer, under one deadline that covers the lookup and
 * every attempt. The lookup thread and the waiting coroutine share a PendingLookup through a
 * shared_ptr, guarded by its mutex.
 */
#include "watchdog/proxy_check/port_probe.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "watchdog/proxy_server.hpp"

namespace orvanta {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Endpoints = std::vector<tcp::endpoint>;

// With as_tuple, an operation's error code comes back as part of the result instead of being
// thrown into the coroutine. This includes the aborted code of a cancelled timer.
constexpr auto as_tuple_awaitable = asio::as_tuple(asio::use_awaitable);

// A lookup on a thread of its own. The probe never joins that thread: a lookup still running at
// the deadline finishes by itself and its result is dropped with the last reference.
struct PendingLookup {
    std::mutex mutex;
    bool finished = false;
    Endpoints endpoints;
    // The probe's timer while the probe waits for the lookup; the lookup cancels it to wake it.
    asio::steady_timer* waiter = nullptr;
};

void run_lookup(const std::shared_ptr<PendingLookup>& pending, const BlockingLookup& lookup,
                const std::string& host, std::uint16_t port) {
    Endpoints endpoints;
    try {
        // std::thread holds its own copies of the lookup and the host, so this call does not
        // depend on the coroutine's frame still existing.
        endpoints = lookup(host, port);
    } catch (const std::exception&) {
        // A lookup that cannot run answers like a name that does not resolve.
    }
    const std::lock_guard lock(pending->mutex);
    pending->endpoints = std::move(endpoints);
    pending->finished = true;
    // Cancelling wakes the probe's wait early with an aborted code. The probe ignores that code
    // and reads finished instead.
    if (pending->waiter != nullptr) pending->waiter->cancel();
}

// Unregisters the probe's timer before the timer goes, also when the probe is abandoned while
// it waits.
class WaiterRegistration {
  public:
    explicit WaiterRegistration(PendingLookup& pending) : pending_(pending) {}
    WaiterRegistration(const WaiterRegistration&) = delete;
    WaiterRegistration& operator=(const WaiterRegistration&) = delete;
    ~WaiterRegistration() {
        const std::lock_guard lock(pending_.mutex);
        pending_.waiter = nullptr;
    }

  private:
    PendingLookup& pending_;
};

// Keeps only loopback addresses: a name that passed the loopback test on its text can still be
// resolved elsewhere (a search domain, a changed hosts file), and the probe never leaves the host.
Endpoints loopback_only(Endpoints endpoints) {
    std::erase_if(endpoints, [](const tcp::endpoint& e) { return !e.address().is_loopback(); });
    return endpoints;
}

asio::awaitable<Endpoints> resolve_before(std::string host, std::uint16_t port,
                                          BlockingLookup lookup, Clock::time_point deadline) {
    auto pending = std::make_shared<PendingLookup>();
    try {
        // If no thread can be started, there are no endpoints and the probe answers false.
        std::thread(run_lookup, pending, std::move(lookup), std::move(host), port).detach();
    } catch (const std::system_error&) {
        co_return Endpoints{};
    }

    asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
    // Declared after the timer so that it is destroyed first. The pointer is cleared before the
    // timer goes away, so a late lookup never cancels a destroyed timer.
    const WaiterRegistration registration(*pending);
    // Registered and armed under the lock, so that a lookup finishing in between cannot miss it.
    auto wait_for_lookup = [&](auto handler) {
        const std::lock_guard lock(pending->mutex);
        // If the lookup has already finished, the wait is made to complete at once instead of
        // running to the deadline.
        if (pending->finished) timer.expires_after(Clock::duration::zero());
        pending->waiter = &timer;
        timer.async_wait(std::move(handler));
    };
    co_await asio::async_initiate<decltype(as_tuple_awaitable), void(boost::system::error_code)>(
        wait_for_lookup, as_tuple_awaitable);

    const std::lock_guard lock(pending->mutex);
    // A lookup still running at the deadline yields no endpoints. Its later result goes into the
    // shared state and is discarded with it.
    co_return pending->finished ? loopback_only(std::move(pending->endpoints)) : Endpoints{};
}

enum class Attempt { connected, failed, timed_out };

asio::awaitable<Attempt> connect_before(const tcp::endpoint& endpoint, asio::steady_timer& timer,
                                        Clock::time_point deadline) {
    using namespace asio::experimental::awaitable_operators;
    // If the lookup or earlier attempts have used up the deadline, the probe stops without opening
    // another socket.
    if (Clock::now() >= deadline) co_return Attempt::timed_out;
    tcp::socket socket(co_await asio::this_coro::executor);
    boost::system::error_code error;
    socket.open(endpoint.protocol(), error);
    if (error) co_return Attempt::failed;
    // The one timer is rearmed to the same overall deadline for each endpoint. The attempts share
    // the remaining time rather than each getting PROBE_TIMEOUT_MS.
    timer.expires_at(deadline);
    // Both sides as tuples: the race ends with the first side to finish, a refusal included.
    const auto outcome = co_await (socket.async_connect(endpoint, as_tuple_awaitable) ||
                                   timer.async_wait(as_tuple_awaitable));
    // The || operator cancels whichever side loses. Index 1 means the timer fired before the
    // connect completed.
    if (outcome.index() == 1) co_return Attempt::timed_out;
    const auto [connect_error] = std::get<0>(outcome);
    socket.close(error);
    co_return connect_error ? Attempt::failed : Attempt::connected;
}

bool is_decimal(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
    // At most five digits keeps the value below 100000, so the loop cannot overflow. Leading zeros
    // and 0 are accepted, so "00080" gives 80. "65536" passes this check and is refused below.
    if (!is_decimal(text) || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<asio::ip::address_v4> parse_ipv4(std::string_view text) {
    asio::ip::address_v4::bytes_type bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::size_t dot = text.find('.');
        const bool last = i + 1 == bytes.size();
        // A dot must follow each of the first three fields and none may follow the last. "1.2.3"
        // fails at the fourth field for lack of a dot, and "1.2.3.4.5" fails there because a dot
        // remains.
        if (last != (dot == std::string_view::npos)) return std::nullopt;
        const std::string_view field = text.substr(0, dot);
        // "01" is refused for its leading zero, while a single "0" is allowed.
        if (!is_decimal(field) || field.size() > 3 || (field.size() > 1 && field[0] == '0')) {
            return std::nullopt;
        }
        unsigned value = 0;
        for (const char c : field) value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) return std::nullopt;
        bytes[i] = static_cast<unsigned char>(value);
        text = last ? std::string_view{} : text.substr(dot + 1);
    }
    return asio::ip::address_v4(bytes);
}

}  // namespace

asio::awaitable<bool> port_alive(std::string host, std::uint16_t port) {
    co_return co_await port_alive(std::move(host), port, system_lookup);
}

asio::awaitable<bool> port_alive(std::string host, std::uint16_t port, BlockingLookup lookup) {
    // The text test comes first, so a non-loopback host never opens a socket or starts a lookup.
    if (!is_loopback_host(host)) co_return false;
    const std::string address_text = probe_address_text(host, port);
    const auto deadline = Clock::now() + std::chrono::milliseconds(PROBE_TIMEOUT_MS);

    Endpoints endpoints;
    if (const auto literal = literal_socket_address(address_text)) {
        endpoints.push_back(*literal);
    } else {
        endpoints = co_await resolve_before(std::move(host), port, std::move(lookup), deadline);
    }

    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (const auto& endpoint : endpoints) {
        switch (co_await connect_before(endpoint, timer, deadline)) {
            case Attempt::connected:
                co_return true;
            case Attempt::timed_out:
                // A timeout means the shared deadline has passed, so the remaining endpoints are
                // not tried. A failed attempt moves on to the next one.
                co_return false;
            case Attempt::failed:
                break;
        }
    }
    co_return false;
}

Endpoints system_lookup(const std::string& host, std::uint16_t port) {
    asio::io_context context(1);
    tcp::resolver resolver(context);
    boost::system::error_code error;
    const auto results =
        resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service, error);
    Endpoints endpoints;
    if (!error) {
        for (const auto& entry : results) endpoints.push_back(entry.endpoint());
    }
    return endpoints;
}

std::string probe_address_text(std::string_view host, std::uint16_t port) {
    std::string text;
    if (host.find(':') != std::string_view::npos) {
        text.append("[").append(host).append("]");
    } else {
        text.append(host);
    }
    return text.append(":").append(std::to_string(port));
}

std::optional<tcp::endpoint> literal_socket_address(std::string_view address_text) {
    // The last colon separates the port, so the colons inside a bracketed IPv6 host stay with the
    // host. For example, "[::1]:8080" splits into "[::1]" and "8080".
    const std::size_t colon = address_text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto port = parse_port(address_text.substr(colon + 1));
    if (!port) return std::nullopt;
    const std::string_view host = address_text.substr(0, colon);

    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        boost::system::error_code error;
        const auto address =
            asio::ip::make_address_v6(std::string(host.substr(1, host.size() - 2)), error);
        if (error) return std::nullopt;
        return tcp::endpoint(address, *port);
    }
    // Without brackets, only a dotted IPv4 literal counts. "localhost:80" fails here and is left
    // to the resolver.
    const auto address = parse_ipv4(host);
    if (!address) return std::nullopt;
    return tcp::endpoint(*address, *port);
}

}  // namespace orvanta
