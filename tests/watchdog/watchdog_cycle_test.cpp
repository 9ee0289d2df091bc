/*
 * Tests run_cycle, watchdog_loop, run_final_check and watchdog_log through WatchdogActions, the
 * callbacks the watchdog uses to check, clean, log and wait. ScriptedWatchdog answers checks from
 * a queue on a manual clock and records every action as one event string, so a test can compare
 * the whole sequence. WatchdogOverFakeSystem instead wires the real check_residue and
 * SuspectRecord to a FakeSystem whose clock the waits advance. StuckFinalCheck adds a check that
 * never answers, to show that the final check gives up at its limit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_system.hpp"
#include "platform/os_error.hpp"
#include "run_to_completion.hpp"
#include "watchdog/suspect_record.hpp"
#include "watchdog/watchdog.hpp"

namespace orvanta {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::run_to_completion;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// Truncates to whole seconds, so 29999 ms prints as "29s".
std::string seconds_text(Clock::duration duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + "s";
}

const char* mode_text(CheckMode mode) {
    return mode == CheckMode::Normal ? "Normal" : "PreShutdown";
}

// Thrown when the scripted answers run out. It is the only way the loop tests leave watchdog_loop,
// which never returns on its own.
struct ScriptEnd : std::runtime_error {
    ScriptEnd() : std::runtime_error("script ended") {}
};

// Scripted check answers on a manual clock; every action the cycle takes becomes one event.
class ScriptedWatchdog {
  public:
    // Consumed front first, one answer per check.
    std::deque<ResidueVerdict> answers;
    // When set, clear_proxy_enable records its event and then fails with this code.
    std::optional<std::uint32_t> cleanup_error;
    std::vector<std::string> events;
    // The manual clock. It starts at zero and moves only when the cycle calls wait.
    Clock::duration elapsed{};

    // The lambdas capture `this`, so the returned actions must not outlive this object.
    WatchdogActions actions() {
        return WatchdogActions{
            .check = [this](CheckMode mode) { return answer(this, mode); },
            .clear_proxy_enable =
                [this](std::string_view sid) -> boost::system::result<void, RegistryError> {
                events.push_back("clear " + std::string(sid));
                if (cleanup_error) return RegistryError{*cleanup_error};
                return {};
            },
            .remove_marker = [this] { events.push_back("remove marker"); },
            .forget_suspicion = [this] { events.push_back("forget suspicion"); },
            .log = [this](std::string_view line) { events.push_back("log " + std::string(line)); },
            .wait = [this](Clock::duration duration) { return advance(this, duration); },
        };
    }

  private:
    // The check throws once the script runs out, which is how a never-ending loop is left.
    static asio::awaitable<ResidueVerdict> answer(ScriptedWatchdog* self, CheckMode mode) {
        // The event is recorded before the queue is tested, so the last event is the check that
        // ran past the script.
        self->events.push_back(std::string("check ") + mode_text(mode) + " at " +
                               seconds_text(self->elapsed));
        if (self->answers.empty()) throw ScriptEnd();
        ResidueVerdict verdict = self->answers.front();
        self->answers.pop_front();
        co_return verdict;
    }

    // Advances the manual clock without suspending, so no real time passes.
    static asio::awaitable<void> advance(ScriptedWatchdog* self, Clock::duration duration) {
        self->events.push_back("wait " + seconds_text(duration));
        self->elapsed += duration;
        co_return;
    }
};

struct CycleCase {
    const char* name;
    std::vector<ResidueVerdict> answers;
    std::optional<std::uint32_t> cleanup_error;
    std::vector<std::string> events;
};

// A clean answer ends the cycle after the check. A Residue clears, logs, removes the marker and
// forgets the suspicion, in that order. A refused cleanup logs the error and does nothing more.
// Suspected logs, waits 30 s and checks again. A second Residue uses the "after confirmation"
// wording, and a second Suspected or Clean ends the cycle without a line. The user cleared is the
// one named by the confirming answer.
TEST(WatchdogCycle, ActsOnEachAnswerAndWritesItsLine) {
    using test::USER;
    // The expected log text is taken from the same os_error_text the code under test uses.
    const std::string denied = os_error_text(5);
    const std::vector<CycleCase> cases = {
        {"clean", {Clean{"no active console user"}}, std::nullopt, {"check Normal at 0s"}},
        {"residue cleared at once",
         {Residue{USER}},
         std::nullopt,
         {"check Normal at 0s", std::string("clear ") + USER, "log cleared residual ProxyEnable=0",
          "remove marker", "forget suspicion"}},
        {"cleanup refused at once",
         {Residue{USER}},
         5,
         {"check Normal at 0s", std::string("clear ") + USER, "log cleanup failed: " + denied}},
        {"suspected, then cleared",
         {Suspected{}, Residue{USER}},
         std::nullopt,
         {"check Normal at 0s", "log residue suspected, awaiting 30s confirmation", "wait 30s",
          "check Normal at 30s", std::string("clear ") + USER,
          "log cleared residual ProxyEnable=0 after confirmation", "remove marker",
          "forget suspicion"}},
        {"suspected, then cleanup refused",
         {Suspected{}, Residue{USER}},
         5,
         {"check Normal at 0s", "log residue suspected, awaiting 30s confirmation", "wait 30s",
          "check Normal at 30s", std::string("clear ") + USER,
          "log cleanup failed after confirmation: " + denied}},
        {"suspected, then the port answers",
         {Suspected{}, Clean{"port alive"}},
         std::nullopt,
         {"check Normal at 0s", "log residue suspected, awaiting 30s confirmation", "wait 30s",
          "check Normal at 30s"}},
        {"suspected twice",
         {Suspected{}, Suspected{}},
         std::nullopt,
         {"check Normal at 0s", "log residue suspected, awaiting 30s confirmation", "wait 30s",
          "check Normal at 30s"}},
        {"confirmed for the user the confirming check names",
         {Suspected{}, Residue{test::OTHER_USER}},
         std::nullopt,
         {"check Normal at 0s", "log residue suspected, awaiting 30s confirmation", "wait 30s",
          "check Normal at 30s", std::string("clear ") + test::OTHER_USER,
          "log cleared residual ProxyEnable=0 after confirmation", "remove marker",
          "forget suspicion"}},
    };
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWatchdog watchdog;
        watchdog.answers.assign(c.answers.begin(), c.answers.end());
        watchdog.cleanup_error = c.cleanup_error;
        // A single cycle in Normal mode. Running out of answers here would throw ScriptEnd and
        // fail the test.
        run_to_completion(run_cycle(CheckMode::Normal, watchdog.actions()));
        EXPECT_THAT(watchdog.events, ElementsAreArray(c.events));
    }
}

TEST(WatchdogCycle, CleanupErrorTextIsTheOperatingSystemErrorText) {
    ScriptedWatchdog watchdog;
    watchdog.answers = {Residue{test::USER}};
    watchdog.cleanup_error = 5;
    run_to_completion(run_cycle(CheckMode::Normal, watchdog.actions()));
    ASSERT_FALSE(watchdog.events.empty());
    EXPECT_THAT(watchdog.events.back(), testing::StartsWith("log cleanup failed: "));
    EXPECT_THAT(watchdog.events.back(), testing::EndsWith(" (os error 5)"));
}

struct LoopCase {
    const char* name;
    std::vector<ResidueVerdict> answers;
    std::vector<std::string> checks;
};

// Trace of the second case: the check at 60 s is suspected and waits 30 s, the check at 90 s finds
// the port alive, then the loop waits 30 s and checks at 120 s. The check at 150 s is suspected
// again and the one at 180 s confirms. The check at 210 s then finds the queue empty and throws,
// which is why six checks follow five answers.
TEST(WatchdogLoop, FirstCheckAfter60SecondsThenEvery30SecondsAfterACycle) {
    const std::vector<LoopCase> cases = {
        {"clean cycles",
         {Clean{"ProxyEnable=0"}, Clean{"ProxyEnable=0"}, Clean{"ProxyEnable=0"}},
         {"check Normal at 60s", "check Normal at 90s", "check Normal at 120s",
          "check Normal at 150s"}},
        {"a confirmation stretches its period",
         {Suspected{}, Clean{"port alive"}, Clean{"port alive"}, Suspected{}, Residue{test::USER}},
         {"check Normal at 60s", "check Normal at 90s", "check Normal at 120s",
          "check Normal at 150s", "check Normal at 180s", "check Normal at 210s"}},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWatchdog watchdog;
        watchdog.answers.assign(c.answers.begin(), c.answers.end());
        const WatchdogActions actions = watchdog.actions();
        // The loop is left only by the ScriptEnd that the seventh wait-then-check raises.
        EXPECT_THROW(run_to_completion(watchdog_loop(actions)), ScriptEnd);
        std::vector<std::string> checks;
        // Only check events are kept, so the timing of checks is compared without the logs and
        // waits.
        for (const auto& event : watchdog.events) {
            if (event.starts_with("check")) checks.push_back(event);
        }
        EXPECT_THAT(checks, ElementsAreArray(c.checks));
    }
}

// The loop waits 60 s before its first check and 30 s before each later one. The cycle's own 30 s
// confirmation wait sits between its two checks.
TEST(WatchdogLoop, WaitsInItsOwnOrder) {
    ScriptedWatchdog watchdog;
    watchdog.answers = {Clean{"port alive"}, Suspected{}, Clean{"port alive"}};
    const WatchdogActions actions = watchdog.actions();
    EXPECT_THROW(run_to_completion(watchdog_loop(actions)), ScriptEnd);
    EXPECT_THAT(watchdog.events,
                ElementsAre("wait 60s", "check Normal at 60s", "wait 30s", "check Normal at 90s",
                            "log residue suspected, awaiting 30s confirmation", "wait 30s",
                            "check Normal at 120s", "wait 30s", "check Normal at 150s"));
}

// The real residue check over a fake system, with the cycle's waits on the same manual clock.
class WatchdogOverFakeSystem : public testing::Test {
  protected:
    test::FakeSystem system;
    SuspectRecord record;
    std::vector<std::string> lines;
    std::vector<std::string> cleared_for;
    std::optional<std::uint32_t> cleanup_error;

    // The real check reads the fake system. A successful clear switches ProxyEnable off, and the
    // remove and forget actions empty the marker and the record, so later checks see what cleanup
    // did.
    WatchdogActions actions() {
        return WatchdogActions{
            .check =
                [this](CheckMode mode) { return check_residue(mode, system.inputs(), record); },
            .clear_proxy_enable =
                [this](std::string_view sid) -> boost::system::result<void, RegistryError> {
                cleared_for.emplace_back(sid);
                if (cleanup_error) return RegistryError{*cleanup_error};
                system.settings.proxy_enabled = false;
                return {};
            },
            .remove_marker = [this] { system.marker.reset(); },
            .forget_suspicion = [this] { record.clear(); },
            .log = [this](std::string_view line) { lines.emplace_back(line); },
            .wait = [this](Clock::duration duration) { return advance(this, duration); },
        };
    }

    // The actions are kept in a local for the whole run because their lambdas refer to this
    // fixture.
    void cycle(CheckMode mode = CheckMode::Normal) {
        const WatchdogActions bound = actions();
        run_to_completion(run_cycle(mode, bound));
    }

    // Lets a test change the system while the cycle waits for its confirmation.
    std::function<void()> during_wait;

  private:
    // Advances the fake clock first, so the hook runs at the time the confirming check will see.
    static asio::awaitable<void> advance(WatchdogOverFakeSystem* self, Clock::duration duration) {
        self->system.now += duration;
        if (self->during_wait) self->during_wait();
        co_return;
    }
};

// The default world is a dead setting. The first check suspects it, the wait moves the clock 30 s,
// and the second check confirms and clears it.
TEST_F(WatchdogOverFakeSystem, ResidueSeenOnceIsClearedAfterConfirmation) {
    cycle();
    EXPECT_THAT(lines, ElementsAre("residue suspected, awaiting 30s confirmation",
                                   "cleared residual ProxyEnable=0 after confirmation"));
    EXPECT_THAT(cleared_for, ElementsAre(test::USER));
    EXPECT_FALSE(system.settings.proxy_enabled);
    EXPECT_EQ(system.marker, std::nullopt);
    EXPECT_EQ(record.current(), std::nullopt);
}

// The port answers by the time of the confirming check, so the cycle ends silently and the marker
// stays.
TEST_F(WatchdogOverFakeSystem, PortAnsweringAgainEndsTheCycleWithoutASecondLine) {
    during_wait = [this] { system.alive = true; };
    cycle();
    EXPECT_THAT(lines, ElementsAre("residue suspected, awaiting 30s confirmation"));
    EXPECT_THAT(cleared_for, IsEmpty());
    EXPECT_TRUE(system.marker.has_value());
}

// After the first cycle the record holds the new text with a first_seen 30 s later. The next
// cycle, CYCLE_INTERVAL later, finds it matching and old enough, so it clears at once with the
// line that has no "after confirmation".
TEST_F(WatchdogOverFakeSystem, RecordLeftByAnEarlierCycleConfirmsAtOnce) {
    // The confirming check sees another ProxyServer text, which becomes the record.
    during_wait = [this] { system.set_proxy_server("127.0.0.1:7891"); };
    cycle();
    EXPECT_THAT(lines, ElementsAre("residue suspected, awaiting 30s confirmation"));
    during_wait = nullptr;
    lines.clear();
    system.now += CYCLE_INTERVAL;
    cycle();
    EXPECT_THAT(lines, ElementsAre("cleared residual ProxyEnable=0"));
    EXPECT_EQ(system.marker, std::nullopt);
    EXPECT_EQ(record.current(), std::nullopt);
}

// The record is empty after the failure even though forget_suspicion never ran, because the
// confirming check itself empties the slot. So the next cycle suspects again and must wait for a
// new confirmation.
TEST_F(WatchdogOverFakeSystem, RefusedCleanupKeepsTheMarkerAndNeedsANewConfirmation) {
    cleanup_error = 5;
    cycle();
    EXPECT_THAT(lines, ElementsAre("residue suspected, awaiting 30s confirmation",
                                   "cleanup failed after confirmation: " + os_error_text(5)));
    EXPECT_TRUE(system.marker.has_value());
    EXPECT_EQ(record.current(), std::nullopt);

    lines.clear();
    system.now += CYCLE_INTERVAL;
    cycle();
    EXPECT_THAT(lines, ElementsAre("residue suspected, awaiting 30s confirmation",
                                   "cleanup failed after confirmation: " + os_error_text(5)));
}

// With no console user, three cycles in a row log nothing and never read the registry.
TEST_F(WatchdogOverFakeSystem, NobodyAtTheConsoleWritesNothing) {
    system.sid.reset();
    for (int i = 0; i < 3; ++i) {
        cycle();
        system.now += CYCLE_INTERVAL;
    }
    EXPECT_THAT(lines, IsEmpty());
    EXPECT_THAT(system.settings_read_for, IsEmpty());
}

// Waits 24 hours. If the final check used wait, the test would block that long.
asio::awaitable<void> never_ending_wait(Clock::duration) {
    asio::steady_timer forever(co_await asio::this_coro::executor, std::chrono::hours(24));
    co_await forever.async_wait(asio::use_awaitable);
}

// The final check runs in PreShutdown mode, which confirms a dead setting on its first sighting,
// so it clears without waiting.
TEST_F(WatchdogOverFakeSystem, FinalCheckClearsADeadSettingAtOnce) {
    WatchdogActions bound = actions();
    bound.wait = never_ending_wait;
    run_final_check(bound);
    EXPECT_THAT(lines, ElementsAre("cleared residual ProxyEnable=0"));
    EXPECT_THAT(cleared_for, ElementsAre(test::USER));
    EXPECT_EQ(system.marker, std::nullopt);
}

// A check that never answers, and a limit that passes once that check has begun.
class StuckFinalCheck : public ScriptedWatchdog {
  public:
    // Set when the check coroutine starts. The limit waits on this flag before it expires.
    bool check_started = false;
    // Set by DropFlag's destructor when the check's coroutine frame is destroyed.
    bool check_dropped = false;

    WatchdogActions stuck_actions() {
        WatchdogActions bound = actions();
        bound.check = [this](CheckMode mode) { return never_answer(this, mode); };
        bound.wait = [this](Clock::duration duration) { return limit(this, duration); };
        return bound;
    }

  private:
    // Its destructor runs only when the suspended coroutine frame is destroyed, which shows the
    // final check discards the abandoned check instead of leaving it pending.
    struct DropFlag {
        bool& dropped;
        ~DropFlag() { dropped = true; }
    };

    // Records its start, then waits on a 24-hour timer that never fires during the test.
    static asio::awaitable<ResidueVerdict> never_answer(StuckFinalCheck* self, CheckMode mode) {
        self->events.push_back(std::string("check ") + mode_text(mode));
        self->check_started = true;
        const DropFlag flag{self->check_dropped};
        asio::steady_timer forever(co_await asio::this_coro::executor, std::chrono::hours(24));
        co_await forever.async_wait(asio::use_awaitable);
        co_return Clean{"port alive"};
    }

    // Yields by posting to the executor until the check has begun, then returns, which makes the
    // limit expire. The final check must then give up on a check that is already running.
    static asio::awaitable<void> limit(StuckFinalCheck* self, Clock::duration duration) {
        self->events.push_back("limit " + seconds_text(duration));
        while (!self->check_started) {
            co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        }
    }
};

// The limit's event comes first, so the final check starts its 5 s limit before it starts the
// check.
TEST(FinalCheck, GivesUpAtItsLimitAndDropsTheCheck) {
    StuckFinalCheck final_check;
    run_final_check(final_check.stuck_actions());
    EXPECT_THAT(final_check.events, ElementsAre("limit 5s", "check PreShutdown"));
    EXPECT_TRUE(final_check.check_dropped);
}

// The line goes to stderr with a "[watchdog] " prefix and exactly one trailing newline.
TEST(WatchdogLog, WritesOneTaggedLine) {
    testing::internal::CaptureStderr();
    watchdog_log("cleared residual ProxyEnable=0");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[watchdog] cleared residual ProxyEnable=0\n");
}

}  // namespace
}  // namespace orvanta
