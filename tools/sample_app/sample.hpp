#pragma once

#include <string>
#include <vector>

// The sample application: a console program whose one argument picks what it writes to its
// standard error. It is the program the demo and the end-to-end tests launch.
//   argv...         (any argument that starts with "argv", and the empty argument) one line
//                   "argc=N", then "argv[i]=<argument>" for every argument after the program
//   lines:N         the lines "line 1" to "line N"
//   crlf            "x" CR LF "y" LF
//   invalid-utf8    "before", a line of bytes that are not UTF-8, "after"
//   sleep           "sleeping", then waits until it is ended
//   exit            "bye", then ends with exit code 0
//   pid             "pid <its process id>", then waits until it is ended
//   pid-exit        "pid <its process id>", then ends with exit code 0
int run_sample(const std::vector<std::string>& args);

// The running program's process id (one implementation per system, beside main).
unsigned long current_process_id();

// Writes the bytes to standard error unchanged and unbuffered.
void write_error(const std::string& bytes);
