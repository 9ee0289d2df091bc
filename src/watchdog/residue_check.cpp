/*
 * Decides whether the console user's proxy setting was left behind by a proxy owner that is no
 * longer listening. check_residue passes through a fixed series of gates: a console user, readable
 * settings, ProxyEnable, a ProxyServer, no PAC URL, only loopback endpoints, and an unexpired
 * marker naming the same ProxyServer text. At the first gate that fails it returns Clean with a
 * fixed reason. Only when the marker's own host and port are dead does the SuspectRecord decide
 * between Suspected and Residue; a live port clears the record. Every outside read comes through
 * ResidueInputs.
 */
#include "watchdog/residue_check.hpp"

#include <algorithm>
#include <utility>

#include "watchdog/proxy_check/port_probe.hpp"
#include "watchdog/proxy_server.hpp"
#include "watchdog/suspect_record.hpp"
#include "watchdog/system_inputs.hpp"

namespace orvanta {

// This overload uses the system inputs and the process-wide record, so every such call shares one
// suspicion slot.
boost::asio::awaitable<ResidueVerdict> check_residue(CheckMode mode) {
    co_return co_await check_residue(mode, system_residue_inputs(), SuspectRecord::process_wide());
}

boost::asio::awaitable<ResidueVerdict> check_residue(CheckMode mode, ResidueInputs inputs,
                                                     SuspectRecord& record) {
    const auto sid = inputs.console_user_sid();
    if (!sid) co_return Clean{"no active console user"};
    const auto settings = inputs.read_settings(*sid);
    if (!settings) co_return Clean{"registry read failed"};
    if (!settings->proxy_enabled) co_return Clean{"ProxyEnable=0"};
    if (!settings->proxy_server || settings->proxy_server->empty()) {
        co_return Clean{"ProxyServer empty"};
    }
    const std::string& proxy_server = *settings->proxy_server;
    // A PAC URL makes the answer Clean even when the manual proxy would pass every other gate.
    if (settings->auto_config_url && !settings->auto_config_url->empty()) {
        co_return Clean{"AutoConfigURL set (PAC)"};
    }
    const auto endpoints = parse_proxy_server(proxy_server);
    if (endpoints.empty()) co_return Clean{"ProxyServer unparsable"};
    // One non-loopback endpoint is enough to make the whole setting Clean.
    if (!std::ranges::all_of(endpoints,
                             [](const ProxyEndpoint& e) { return is_loopback_host(e.host); })) {
        co_return Clean{"non-loopback proxy"};
    }
    const auto marker = inputs.read_marker();
    if (!marker) co_return Clean{"no marker / wrong schema"};
    if (inputs.marker_expired(marker->set_at_ms)) co_return Clean{"marker expired"};
    // The comparison is of exact text, so the marker claims only the ProxyServer value it names,
    // byte for byte.
    if (marker->proxy_server != proxy_server) co_return Clean{"marker proxy_server mismatch"};

    // The address the marker names, not the ProxyServer endpoints: that is where the owner listens.
    if (co_await inputs.port_alive(marker->host, marker->port)) {
        // A live owner drops any pending suspicion, so a later dead sighting starts the 30-second
        // wait again.
        record.clear();
        co_return Clean{"port alive"};
    }
    // This point is reached only after every gate has passed and the probe has found the port
    // dead.
    co_return record.observe_dead(*sid, proxy_server, inputs.now(), mode);
}

// On POSIX, active_sid is always empty, so every check there ends Clean at its first gate.
ResidueInputs system_residue_inputs() {
    auto console_user = console_user_access();
    return ResidueInputs{
        .console_user_sid = std::move(console_user.active_sid),
        .read_settings = std::move(console_user.read_settings),
        .read_marker = read_marker,
        .marker_expired = marker_expired,
        .port_alive = [](std::string host,
                         std::uint16_t port) { return port_alive(std::move(host), port); },
        .now = [] { return std::chrono::steady_clock::now(); },
    };
}

}  // namespace orvanta
