/*
 * Ends the process through _exit, skipping atexit handlers and stdio flushing.
 */
#include "platform/process_exit.hpp"

#include <unistd.h>

namespace orvanta {

void end_process(unsigned exit_code) {
    _exit(static_cast<int>(exit_code));
}

}  // namespace orvanta
