#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <variant>

#include "fake_system.hpp"
#include "run_to_completion.hpp"
#include "watchdog/residue_check.hpp"
#include "watchdog/suspect_record.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using test::at;
using test::PROXY;
using test::USER;

// What one check answered, by kind.
char kind_of(const ResidueVerdict& verdict) {
    if (std::holds_alternative<Residue>(verdict)) return 'R';
    if (std::holds_alternative<Suspected>(verdict)) return 'S';
    return 'C';
}

struct Side {
    CheckMode mode;
    bool alive;
};

// Two whole checks, the periodic one and a second one such as the pre-shutdown check, meet at
// a record that is old enough to confirm. Each outcome must be one that some order of the two
// step-12 decisions gives: (verdict of a, verdict of b, whether a record is left).
struct MeetingCase {
    const char* name;
    Side a;
    Side b;
    std::set<std::tuple<char, char, bool>> possible;
};

TEST(ConcurrentChecks, TwoChecksAtOnceShareTheRecordAsSomeOrderOfThemWould) {
    const std::vector<MeetingCase> cases = {
        {"two periodic checks",
         {CheckMode::Normal, false},
         {CheckMode::Normal, false},
         {{'R', 'S', true}, {'S', 'R', true}}},
        {"periodic and pre-shutdown",
         {CheckMode::Normal, false},
         {CheckMode::PreShutdown, false},
         {{'R', 'R', false}, {'S', 'R', true}}},
        {"dead and alive",
         {CheckMode::Normal, false},
         {CheckMode::Normal, true},
         {{'R', 'C', false}, {'S', 'C', true}}},
    };
    for (const MeetingCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::tuple<char, char, bool>> seen;
        for (int round = 0; round < 100; ++round) {
            SuspectRecord record;
            record.observe_dead(USER, PROXY, at(0s), CheckMode::Normal);
            std::atomic<bool> go = false;
            const auto run = [&](const Side& side, char& verdict) {
                test::FakeSystem world;
                world.alive = side.alive;
                world.now = at(31s);
                while (!go) std::this_thread::yield();
                verdict = kind_of(
                    test::run_to_completion(check_residue(side.mode, world.inputs(), record)));
            };
            char a = 0;
            char b = 0;
            std::thread first([&] { run(c.a, a); });
            std::thread second([&] { run(c.b, b); });
            go = true;
            first.join();
            second.join();
            const auto outcome = std::tuple(a, b, record.current().has_value());
            ASSERT_TRUE(c.possible.contains(outcome))
                << "round " << round << ": " << a << " " << b << " " << std::get<2>(outcome);
            seen.insert(outcome);
        }
        EXPECT_FALSE(seen.empty());
    }
}

}  // namespace
}  // namespace orvanta
