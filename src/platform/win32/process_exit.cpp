/*
 * Ends the process at once with the given exit code.
 */
#include "platform/process_exit.hpp"

#include <windows.h>

namespace orvanta {

void end_process(unsigned exit_code) {
    ExitProcess(exit_code);
}

}  // namespace orvanta
