/*
 * Runs the program as a Windows service. run_process_entry hands the dispatcher a table naming
 * service_main, which the dispatcher calls on its own thread. service_main builds a Runtime and
 * blocks on run_service, which registers control_handler and reports running before awaiting
 * serve. From then on control_handler, called apart from serve, ends the process directly on stop
 * or pre-shutdown, so serve is never asked to finish.
 */
#include "service/windows/service.hpp"

#include <optional>
#include <string>

#include "platform/os_error.hpp"
#include "platform/process_exit.hpp"
#include "platform/stderr_stream.hpp"
#include "service/hub/serve.hpp"
#include "watchdog/watchdog.hpp"

namespace orvanta {

int run_process_entry() {
    std::wstring name = SERVICE_NAME;
    // The entry's name field is a non-const LPWSTR, so a mutable copy of the constant is used, and
    // it must outlive the blocking dispatcher call. The null entry ends the table.
    const SERVICE_TABLE_ENTRYW table[] = {{name.data(), service_main}, {nullptr, nullptr}};
    if (StartServiceCtrlDispatcherW(table)) return 0;
    const DWORD error = GetLastError();
    write_stderr("Error: StartServiceCtrlDispatcherW failed: " + os_error_text(error) + "\n");
    return 1;
}

void WINAPI service_main(DWORD /*argc*/, LPWSTR* /*argv*/) {
    std::optional<Runtime> runtime;
    try {
        runtime.emplace();
    } catch (...) {
        // A Runtime that cannot be built ends the service before any status is reported.
        return;
    }
    runtime->block_on(run_service(*runtime));
}

boost::asio::awaitable<void> run_service(Runtime& runtime) {
    SERVICE_STATUS_HANDLE status_handle = nullptr;
    {
        const std::wstring name = SERVICE_NAME;
        status_handle = RegisterServiceCtrlHandlerExW(name.c_str(), control_handler, nullptr);
    }
    if (status_handle == nullptr) co_return;

    // The only report the service ever makes: stop ends the process without reporting.
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = SERVICE_RUNNING;
    status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PRESHUTDOWN;
    if (!SetServiceStatus(status_handle, &status)) co_return;

    co_await serve(runtime);
}

DWORD WINAPI control_handler(DWORD control, DWORD /*event_type*/, LPVOID /*event_data*/,
                             LPVOID /*context*/) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
            end_process(0);
        case SERVICE_CONTROL_PRESHUTDOWN:
            // Pre-shutdown arrives before the system shuts down, which leaves room for the final
            // check before exiting.
            run_final_check();
            end_process(0);
        case SERVICE_CONTROL_INTERROGATE:
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

}  // namespace orvanta
