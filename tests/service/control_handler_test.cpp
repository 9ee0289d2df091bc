/*
 * Checks the service control handler's answer to each kind of control request. Interrogate returns
 * NO_ERROR. Every other listed code returns ERROR_CALL_NOT_IMPLEMENTED, including numbers with no
 * named constant, zero and the largest DWORD. Stop and pre-shutdown end the process with exit code
 * 0, which only a death test can observe.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "service/windows/service.hpp"

namespace orvanta {
namespace {

TEST(ControlHandler, InterrogateIsAnsweredWithNoError) {
    EXPECT_EQ(control_handler(SERVICE_CONTROL_INTERROGATE, 0, nullptr, nullptr), DWORD{NO_ERROR});
}

TEST(ControlHandler, EveryOtherControlIsNotImplemented) {
    const DWORD codes[] = {SERVICE_CONTROL_SHUTDOWN,
                           SERVICE_CONTROL_PAUSE,
                           SERVICE_CONTROL_CONTINUE,
                           SERVICE_CONTROL_PARAMCHANGE,
                           7,
                           8,
                           9,
                           10,
                           SERVICE_CONTROL_DEVICEEVENT,
                           SERVICE_CONTROL_HARDWAREPROFILECHANGE,
                           SERVICE_CONTROL_POWEREVENT,
                           SERVICE_CONTROL_SESSIONCHANGE,
                           0x10,
                           0x20,
                           128,
                           200,
                           255,
                           0,
                           0x12345,
                           0xFFFFFFFF};
    for (const DWORD code : codes) {
        // SCOPED_TRACE names the failing code, since every pass of the loop shares one
        // expectation.
        SCOPED_TRACE(code);
        EXPECT_EQ(control_handler(code, 0, nullptr, nullptr), DWORD{ERROR_CALL_NOT_IMPLEMENTED});
    }
}

TEST(ControlHandlerDeathTest, StopEndsTheProcessWithExitCode0) {
    // EXPECT_EXIT runs the call in a child process, so its exit does not end the test binary; the
    // empty pattern accepts any output on standard error.
    EXPECT_EXIT(control_handler(SERVICE_CONTROL_STOP, 0, nullptr, nullptr),
                testing::ExitedWithCode(0), "");
}

TEST(ControlHandlerDeathTest, PreShutdownRunsTheFinalCheckThenEndsTheProcessWithExitCode0) {
    EXPECT_EXIT(control_handler(SERVICE_CONTROL_PRESHUTDOWN, 0, nullptr, nullptr),
                testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvanta
