#pragma once

namespace orvanta::test {

// Whether the process with this id exists and has not ended (a POSIX zombie has ended).
bool process_running(unsigned long pid);

}  // namespace orvanta::test
