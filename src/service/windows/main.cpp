#include "service/windows/service.hpp"

// Started only by the service control manager; command-line arguments are not read.
int wmain() {
    return orvanta::run_process_entry();
}
