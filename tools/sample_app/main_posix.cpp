/*
 * Supplies the POSIX process id and passes argv unchanged to run_sample.
 */
#include <unistd.h>

#include "sample.hpp"

unsigned long current_process_id() {
    return static_cast<unsigned long>(getpid());
}

int main(int argc, char** argv) {
    return run_sample(std::vector<std::string>(argv, argv + argc));
}
