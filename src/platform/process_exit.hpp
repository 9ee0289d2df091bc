#pragma once

namespace orvanta {

// Ends the whole process at once with the exit code: no destructors, no unwinding, no flushing
// of anything but what the operating system does itself.
[[noreturn]] void end_process(unsigned exit_code);

}  // namespace orvanta
