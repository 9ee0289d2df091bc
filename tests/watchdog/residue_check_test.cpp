/*
 * Drives the real check_residue over a FakeSystem whose default state is a dead loopback proxy
 * setting, which the check suspects. The steps table pairs each Clean reason with a change to the
 * world that triggers it, in the order the check tests them; single steps and stacks of steps show
 * that each reason appears for its own condition and that the earliest one wins. A SuspectRecord
 * carries sightings between checks. A matching dead sighting 30 s or more after the first one
 * confirms Residue and empties the record, PreShutdown confirms at once, and a live port empties
 * it. The last test races two threads on one record.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fake_system.hpp"
#include "run_to_completion.hpp"
#include "watchdog/residue_check.hpp"
#include "watchdog/suspect_record.hpp"

namespace orvanta {

// Printers so that failed verdict and record comparisons show readable values.
void PrintTo(const Clean& clean, std::ostream* out) {
    *out << "Clean \"" << clean.reason << '"';
}
void PrintTo(const Suspected&, std::ostream* out) {
    *out << "Suspected";
}
void PrintTo(const Residue& residue, std::ostream* out) {
    *out << "Residue " << residue.sid;
}
// first_seen is printed as seconds since the clock's epoch, which matches the offsets that at()
// builds.
void PrintTo(const SuspectRecord::Suspicion& s, std::ostream* out) {
    *out << "{" << s.sid << ", \"" << s.proxy_server << "\", "
         << std::chrono::duration<double>(s.first_seen.time_since_epoch()).count() << " s}";
}

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::run_to_completion;

using test::at;
using test::OTHER_USER;
using test::PROXY;
using test::USER;
using World = test::FakeSystem;

// Each call runs the coroutine on a fresh single-threaded runtime, so the record is the only state
// one check passes to the next.
ResidueVerdict check(World& world, SuspectRecord& record, CheckMode mode = CheckMode::Normal) {
    return run_to_completion(check_residue(mode, world.inputs(), record));
}

// Each step's condition, in the order the check tests them.
struct Step {
    std::string_view reason;
    std::function<void(World&)> apply;
};

// Built once and shared by every test. Index order must match the order in which the check tests
// its conditions, because the first-reason test depends on it.
const std::vector<Step>& steps() {
    static const std::vector<Step> table = {
        {"no active console user", [](World& w) { w.sid.reset(); }},
        {"registry read failed", [](World& w) { w.settings_error = RegistryError{2}; }},
        {"ProxyEnable=0", [](World& w) { w.settings.proxy_enabled = false; }},
        {"ProxyServer empty", [](World& w) { w.settings.proxy_server.reset(); }},
        {"AutoConfigURL set (PAC)",
         [](World& w) { w.settings.auto_config_url = "http://wpad/wpad.dat"; }},
        {"ProxyServer unparsable", [](World& w) { w.set_proxy_server("127.0.0.1"); }},
        {"non-loopback proxy",
         [](World& w) { w.set_proxy_server("http=127.0.0.1:7890;https=10.0.0.5:7890"); }},
        {"no marker / wrong schema", [](World& w) { w.marker.reset(); }},
        {"marker expired", [](World& w) { w.expired = true; }},
        {"marker proxy_server mismatch",
         [](World& w) {
             // Does nothing when the marker is absent, so the step never creates a marker.
             if (w.marker) w.marker->proxy_server += " ";
         }},
        {"port alive", [](World& w) { w.alive = true; }},
    };
    return table;
}

// Every other condition keeps its default, residue-like value, so the named reason can only come
// from the one step applied.
TEST(ResidueCheck, AnswersEachCleanReasonForItsOwnCondition) {
    for (const Step& step : steps()) {
        SCOPED_TRACE(step.reason);
        World world;
        step.apply(world);
        SuspectRecord record;
        EXPECT_EQ(check(world, record), ResidueVerdict{Clean{step.reason}});
    }
}

// Applying every step from `first` to the end makes all later conditions true as well, so the
// answer must be the reason at `first`.
TEST(ResidueCheck, AnswersTheFirstReasonThatApplies) {
    const auto& table = steps();
    for (std::size_t first = 0; first < table.size(); ++first) {
        SCOPED_TRACE(table[first].reason);
        World world;
        // Later conditions first, so that an earlier one overrides what it shares with them.
        for (std::size_t i = table.size(); i-- > first;) table[i].apply(world);
        SuspectRecord record;
        EXPECT_EQ(check(world, record), ResidueVerdict{Clean{table[first].reason}});
    }
}

// The record was taken 5 s earlier. Every clean answer except "port alive" must leave it
// untouched; "port alive" comes from the probe itself and empties the record.
TEST(ResidueCheck, CleanAnswersBeforeTheProbeLeaveTheRecordAlone) {
    const SuspectRecord::Suspicion held{USER, PROXY, at(-5s)};
    for (const Step& step : steps()) {
        SCOPED_TRACE(step.reason);
        World world;
        step.apply(world);
        SuspectRecord record;
        record.observe_dead(held.sid, held.proxy_server, held.first_seen, CheckMode::Normal);
        check(world, record);
        if (step.reason == "port alive") {
            EXPECT_EQ(record.current(), std::nullopt);
        } else {
            EXPECT_EQ(record.current(), held);
        }
    }
}

// The first dead sighting is only suspected, and it records the user, the ProxyServer text and the
// current time.
TEST(ResidueCheck, DeadLoopbackSettingIsSuspected) {
    World world;
    SuspectRecord record;
    EXPECT_EQ(check(world, record), ResidueVerdict{Suspected{}});
    EXPECT_EQ(record.current(), (SuspectRecord::Suspicion{USER, PROXY, world.now}));
}

// Without a console user the check stops at once, reading no registry settings and probing
// nothing.
TEST(ResidueCheck, WithoutConsoleUserTheRegistryIsNotRead) {
    World world;
    world.sid.reset();
    SuspectRecord record;
    check(world, record);
    EXPECT_THAT(world.settings_read_for, testing::IsEmpty());
    EXPECT_THAT(world.probed, testing::IsEmpty());
}

TEST(ResidueCheck, ReadsTheSettingsOfTheConsoleUser) {
    World world;
    SuspectRecord record;
    check(world, record);
    EXPECT_THAT(world.settings_read_for, testing::ElementsAre(USER));
}

// The probe goes to the host and port stored in the marker, not to an endpoint parsed from
// ProxyServer.
TEST(ResidueCheck, ProbesTheMarkersAddressNotTheProxyServerEndpoints) {
    World world;
    world.marker->host = "localhost";
    world.marker->port = 9999;
    SuspectRecord record;
    check(world, record);
    EXPECT_THAT(world.probed,
                testing::ElementsAre(std::pair<std::string, std::uint16_t>{"localhost", 9999}));
}

// An empty ProxyServer counts as absent and ends the check. An empty AutoConfigURL counts as
// absent too, so it does not stop the check, which goes on to suspect the setting.
TEST(ResidueCheck, EmptyValuesCountAsAbsent) {
    {
        SCOPED_TRACE("empty ProxyServer");
        World world;
        world.set_proxy_server("");
        SuspectRecord record;
        EXPECT_EQ(check(world, record), ResidueVerdict{Clean{"ProxyServer empty"}});
    }
    {
        SCOPED_TRACE("empty AutoConfigURL");
        World world;
        world.settings.auto_config_url = "";
        SuspectRecord record;
        EXPECT_EQ(check(world, record), ResidueVerdict{Suspected{}});
    }
}

// The parser would accept every one of these registry texts, but the marker must hold exactly the
// same bytes. A blank, a change of letter case or a space after ';' counts as a mismatch.
TEST(ResidueCheck, ComparesTheMarkersProxyServerByteForByte) {
    struct Case {
        const char* registry;
        const char* marker;
        bool matches;
    };
    for (const Case& c : {
             Case{"127.0.0.1:7890", "127.0.0.1:7890", true},
             Case{"127.0.0.1:7890", "127.0.0.1:7890 ", false},
             Case{" 127.0.0.1:7890", "127.0.0.1:7890", false},
             Case{"localhost:7890", "LOCALHOST:7890", false},
             Case{"http=127.0.0.1:7890;https=127.0.0.1:7890",
                  "http=127.0.0.1:7890; https=127.0.0.1:7890", false},
         }) {
        SCOPED_TRACE(std::string(c.registry) + " / " + c.marker);
        World world;
        world.settings.proxy_server = c.registry;
        world.marker->proxy_server = c.marker;
        SuspectRecord record;
        const ResidueVerdict verdict = check(world, record);
        if (c.matches) {
            EXPECT_EQ(verdict, ResidueVerdict{Suspected{}});
        } else {
            EXPECT_EQ(verdict, ResidueVerdict{Clean{"marker proxy_server mismatch"}});
        }
    }
}

// One step-12 or step-11 sighting and what the record holds afterwards.
struct Sighting {
    // Offset from the reference time that at() converts. Negative values model a clock reading
    // taken earlier than the previous one.
    Clock::duration at;
    const char* sid = USER;
    const char* proxy_server = PROXY;
    CheckMode mode = CheckMode::Normal;
    bool alive = false;
    ResidueVerdict verdict;
    // The record expected after this check; nullopt means the slot is empty.
    std::optional<SuspectRecord::Suspicion> after;
};

struct History {
    const char* name;
    std::vector<Sighting> sightings;
};

// Builds the expected record for a sighting at the given offset, defaulting to the usual user and
// proxy.
SuspectRecord::Suspicion held(Clock::duration first_seen, const char* sid = USER,
                              const char* proxy_server = PROXY) {
    return {sid, proxy_server, at(first_seen)};
}

// Confirmation needs a matching record at least 30 s old: 30 s confirms, 29.999 s only renews
// first_seen to the new time. That is why a renewal at 10 s confirms at 40 s, not at 30 s. A
// different user or ProxyServer text replaces the record, and a clock reading earlier than
// first_seen renews instead of confirming. PreShutdown confirms on any dead sighting, even with an
// empty slot or another user's record.
TEST(ResidueCheck, SuspectRecordFollowsItsStateTable) {
    const Residue residue{USER};
    const std::vector<History> histories = {
        {"confirmed 30 s later",
         {{.at = 0s, .verdict = Suspected{}, .after = held(0s)},
          {.at = 30s, .verdict = residue, .after = std::nullopt}}},
        {"29.999 s is too early, and renews the record",
         {{.at = 0s, .verdict = Suspected{}, .after = held(0s)},
          {.at = 29999ms, .verdict = Suspected{}, .after = held(29999ms)}}},
        {"renewed at 10 s, confirmed at 40 s",
         {{.at = 0s, .verdict = Suspected{}, .after = held(0s)},
          {.at = 10s, .verdict = Suspected{}, .after = held(10s)},
          {.at = 40s, .verdict = residue, .after = std::nullopt}}},
        {"changed ProxyServer replaces the record",
         {{.at = 0s, .verdict = Suspected{}, .after = held(0s)},
          {.at = 30s,
           .proxy_server = "127.0.0.1:7891",
           .verdict = Suspected{},
           .after = held(30s, USER, "127.0.0.1:7891")}}},
        {"another console user replaces the record",
         {{.at = 0s, .verdict = Suspected{}, .after = held(0s)},
          {.at = 30s, .sid = OTHER_USER, .verdict = Suspected{}, .after = held(30s, OTHER_USER)}}},
        {"a clock reading before first_seen does not confirm",
         {{.at = 30s, .verdict = Suspected{}, .after = held(30s)},
          {.at = -10s, .verdict = Suspected{}, .after = held(-10s)}}},
        {"pre-shutdown with an empty slot",
         {{.at = 0s, .mode = CheckMode::PreShutdown, .verdict = residue, .after = std::nullopt}}},
        {"pre-shutdown over a young matching record",
         {{.at = 0s, .verdict = Suspected{}, .after = held(0s)},
          {.at = 1s, .mode = CheckMode::PreShutdown, .verdict = residue, .after = std::nullopt}}},
        {"pre-shutdown over another user's record",
         {{.at = 0s, .sid = OTHER_USER, .verdict = Suspected{}, .after = held(0s, OTHER_USER)},
          {.at = 1s, .mode = CheckMode::PreShutdown, .verdict = residue, .after = std::nullopt}}},
        {"an empty slot and a live port",
         {{.at = 0s, .alive = true, .verdict = Clean{"port alive"}, .after = std::nullopt}}},
        {"a live port empties the slot",
         {{.at = 0s, .verdict = Suspected{}, .after = held(0s)},
          {.at = 40s, .alive = true, .verdict = Clean{"port alive"}, .after = std::nullopt},
          {.at = 50s, .verdict = Suspected{}, .after = held(50s)}}},
        {"pre-shutdown with a live port",
         {{.at = 0s, .verdict = Suspected{}, .after = held(0s)},
          {.at = 40s,
           .mode = CheckMode::PreShutdown,
           .alive = true,
           .verdict = Clean{"port alive"},
           .after = std::nullopt}}},
    };
    for (const History& history : histories) {
        SCOPED_TRACE(history.name);
        SuspectRecord record;
        for (const Sighting& sighting : history.sightings) {
            SCOPED_TRACE(std::chrono::duration<double>(sighting.at).count());
            // A fresh world for each sighting, so only the record carries state from one check to
            // the next.
            World world;
            world.sid = sighting.sid;
            world.set_proxy_server(sighting.proxy_server);
            world.alive = sighting.alive;
            world.now = at(sighting.at);
            ResidueVerdict expected = sighting.verdict;
            // A Residue names the user who was checked, so it is filled in here instead of in
            // every row.
            if (auto* r = std::get_if<Residue>(&expected)) r->sid = sighting.sid;
            EXPECT_EQ(check(world, record, sighting.mode), expected);
            EXPECT_EQ(record.current(), sighting.after);
        }
    }
}

// Both threads observe a 31 s-old record at the same time, and exactly one of them may get
// Residue. They spin on `go` so they start together, and 200 rounds raise the chance that the two
// calls overlap.
TEST(SuspectRecord, ConfirmsAnOldRecordOnlyOnceWhenTwoChecksMeet) {
    for (int round = 0; round < 200; ++round) {
        SuspectRecord record;
        record.observe_dead(USER, PROXY, at(0s), CheckMode::Normal);
        std::atomic<bool> go = false;
        std::atomic<int> residues = 0;
        auto observe = [&] {
            while (!go) std::this_thread::yield();
            const auto verdict = record.observe_dead(USER, PROXY, at(31s), CheckMode::Normal);
            if (std::holds_alternative<Residue>(verdict)) ++residues;
        };
        std::thread a(observe);
        std::thread b(observe);
        go = true;
        a.join();
        b.join();
        ASSERT_EQ(residues, 1) << "round " << round;
    }
}

}  // namespace
}  // namespace orvanta
