#pragma once

#include <string_view>

namespace orvanta {

// Writes the text to the process's standard error in one piece, under the stream's
// process-wide lock, so that lines from different threads never interleave. A process
// without a standard error stream (a service started by the manager) drops the text silently.
void write_stderr(std::string_view text);

}  // namespace orvanta
