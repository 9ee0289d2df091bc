/*
 * Opens the process for waiting and reports it running while a zero-time wait still times out.
 */
#include "platform/win32/handles.hpp"
#include "process_probe.hpp"

namespace orvanta::test {

bool process_running(unsigned long pid) {
    const unique_handle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    return process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace orvanta::test
