#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/system/result.hpp>

#include <chrono>
#include <functional>
#include <string_view>

#include "watchdog/internet_settings.hpp"
#include "watchdog/residue_check.hpp"

namespace orvanta {

constexpr std::chrono::seconds INITIAL_DELAY{60};
constexpr std::chrono::seconds CYCLE_INTERVAL{30};
constexpr std::chrono::seconds CONFIRMATION_WAIT{30};
constexpr std::chrono::seconds FINAL_CHECK_LIMIT{5};

// The watchdog's periodic task on the service's runtime; never completes.
boost::asio::awaitable<void> watchdog_loop();

// One check in pre-shutdown mode on a runtime of its own on the calling thread, bounded by
// five seconds. Blocking.
void run_final_check();

// One cycle: a check, and the cleanup when it reports a residue, after a confirming check when
// the first one only suspects it.
boost::asio::awaitable<void> run_cycle(CheckMode mode);

// "[watchdog] " + message + line feed on standard error, in one write.
void watchdog_log(std::string_view message);

// What the loop and its cycle act through, passed in so that their order and timing can be
// followed without the system or real time.
struct WatchdogActions {
    std::function<boost::asio::awaitable<ResidueVerdict>(CheckMode)> check;
    std::function<boost::system::result<void, RegistryError>(std::string_view sid)>
        clear_proxy_enable;
    // Its result is of no interest: an absent marker counts as removed.
    std::function<void()> remove_marker;
    std::function<void()> forget_suspicion;
    std::function<void(std::string_view message)> log;
    // Ends no earlier than the duration after it starts.
    std::function<boost::asio::awaitable<void>(std::chrono::steady_clock::duration)> wait;
};

WatchdogActions system_watchdog_actions();

// The same operations over the given actions, which must outlive them.
boost::asio::awaitable<void> watchdog_loop(const WatchdogActions& actions);
boost::asio::awaitable<void> run_cycle(CheckMode mode, const WatchdogActions& actions);
void run_final_check(const WatchdogActions& actions);

}  // namespace orvanta
