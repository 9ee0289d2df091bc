/*
 * Runs the watchdog in two forms: a loop that waits INITIAL_DELAY and then runs one cycle every
 * CYCLE_INTERVAL, and a one-shot pre-shutdown check limited to FINAL_CHECK_LIMIT. Each cycle calls
 * check. A Residue leads to clear_residue; a Suspected leads to one CONFIRMATION_WAIT and a second
 * check, whose Residue is also cleared. Every effect goes through WatchdogActions, which
 * system_watchdog_actions binds to the real check, registry, marker file, suspect record, standard
 * error and steady timer.
 */
#include "watchdog/watchdog.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <optional>
#include <string>
#include <variant>

#include "platform/stderr_stream.hpp"
#include "watchdog/owner_marker.hpp"
#include "watchdog/suspect_record.hpp"
#include "watchdog/system_inputs.hpp"

namespace orvanta {

namespace {

namespace asio = boost::asio;

// The marker is removed and the suspicion forgotten only after ProxyEnable was cleared. If
// clearing fails, both are kept, so a later cycle can find the same residue again.
void clear_residue(std::string_view sid, std::string_view cleared_line,
                   std::string_view failure_prefix, const WatchdogActions& actions) {
    const auto cleared = actions.clear_proxy_enable(sid);
    if (!cleared) {
        actions.log(std::string(failure_prefix) + registry_error_text(cleared.error()));
        return;
    }
    actions.log(cleared_line);
    actions.remove_marker();
    actions.forget_suspicion();
}

asio::awaitable<void> wait_on_timer(std::chrono::steady_clock::duration duration) {
    // The timer is built on the awaiting coroutine's executor, so it runs on whichever runtime
    // awaits it: the service's, or the final check's own.
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace

asio::awaitable<void> watchdog_loop() {
    // actions is a local of this coroutine frame, so it outlives the inner loop, as the overload
    // requires.
    const WatchdogActions actions = system_watchdog_actions();
    co_await watchdog_loop(actions);
}

void run_final_check() {
    run_final_check(system_watchdog_actions());
}

asio::awaitable<void> run_cycle(CheckMode mode) {
    const WatchdogActions actions = system_watchdog_actions();
    co_await run_cycle(mode, actions);
}

void watchdog_log(std::string_view message) {
    std::string line = "[watchdog] ";
    line.append(message).append("\n");
    write_stderr(line);
}

WatchdogActions system_watchdog_actions() {
    return WatchdogActions{
        .check = [](CheckMode mode) { return check_residue(mode); },
        .clear_proxy_enable = console_user_access().clear_proxy_enable,
        .remove_marker = [] { (void)remove_marker(); },
        .forget_suspicion = [] { SuspectRecord::process_wide().clear(); },
        .log = watchdog_log,
        .wait = wait_on_timer,
    };
}

asio::awaitable<void> watchdog_loop(const WatchdogActions& actions) {
    // Intervals count from the end of one cycle, so a confirming cycle stretches the period: a
    // Suspected cycle at 60s ends near 90s, and the next one starts near 120s.
    co_await actions.wait(INITIAL_DELAY);
    for (;;) {
        co_await run_cycle(CheckMode::Normal, actions);
        co_await actions.wait(CYCLE_INTERVAL);
    }
}

asio::awaitable<void> run_cycle(CheckMode mode, const WatchdogActions& actions) {
    const ResidueVerdict first = co_await actions.check(mode);
    if (const auto* residue = std::get_if<Residue>(&first)) {
        clear_residue(residue->sid, "cleared residual ProxyEnable=0", "cleanup failed: ", actions);
        co_return;
    }
    // A Clean verdict ends the cycle with nothing logged.
    if (!std::holds_alternative<Suspected>(first)) co_return;

    actions.log("residue suspected, awaiting 30s confirmation");
    co_await actions.wait(CONFIRMATION_WAIT);
    // A Suspected answer here has already renewed the record; a later cycle may confirm it.
    const ResidueVerdict confirming = co_await actions.check(mode);
    // In PreShutdown mode, observe_dead answers Residue at once, so only Normal mode reaches this
    // second check.
    if (const auto* residue = std::get_if<Residue>(&confirming)) {
        clear_residue(residue->sid, "cleared residual ProxyEnable=0 after confirmation",
                      "cleanup failed after confirmation: ", actions);
    }
}

void run_final_check(const WatchdogActions& actions) {
    // The io_context is held in an optional so that a failure to construct it can be caught; in
    // that case the final check is skipped.
    std::optional<asio::io_context> runtime;
    try {
        // A concurrency hint of one, matching the single calling thread that runs it.
        runtime.emplace(1);
    } catch (const std::exception&) {
        return;
    }
    // Whichever ends first stops the runtime; the other is dropped where it stands when the
    // runtime goes. The limit starts first, so it counts from just before the cycle.
    const auto stop = [&runtime](const std::exception_ptr&) { runtime->stop(); };
    asio::co_spawn(*runtime, actions.wait(FINAL_CHECK_LIMIT), stop);
    asio::co_spawn(*runtime, run_cycle(CheckMode::PreShutdown, actions), stop);
    // run returns once either spawn has called stop; if the limit fires first, the cycle is
    // abandoned wherever it stands.
    runtime->run();
}

}  // namespace orvanta
