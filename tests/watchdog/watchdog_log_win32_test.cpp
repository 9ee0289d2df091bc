#include <gtest/gtest.h>

#include <windows.h>

#include "watchdog/watchdog.hpp"

namespace orvanta {
namespace {

// A service started by the manager has no standard error: its lines are dropped, and the
// caller goes on as if they had been written.
TEST(WatchdogLog, WithoutStandardErrorDropsTheLine) {
    const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
    for (const HANDLE missing : {HANDLE{nullptr}, INVALID_HANDLE_VALUE}) {
        ASSERT_TRUE(SetStdHandle(STD_ERROR_HANDLE, missing));
        watchdog_log("cleared residual ProxyEnable=0");
    }
    ASSERT_TRUE(SetStdHandle(STD_ERROR_HANDLE, saved));
    testing::internal::CaptureStderr();
    watchdog_log("residue suspected, awaiting 30s confirmation");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[watchdog] residue suspected, awaiting 30s confirmation\n");
}

}  // namespace
}  // namespace orvanta
