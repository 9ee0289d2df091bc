#pragma once

#include <windows.h>

#include <boost/asio/awaitable.hpp>

#include "service/hub/runtime.hpp"

namespace orvanta {

inline constexpr wchar_t SERVICE_NAME[] = L"OrvantaHelperService";

// Hands the one-entry service table to the dispatcher; returns the process exit code (0 when
// the dispatcher returns success, 1 after writing the failure line to standard error).
int run_process_entry();

// Called by the dispatcher on a thread of its own: builds the runtime and drives run_service.
void WINAPI service_main(DWORD argc, LPWSTR* argv);

// Registers control_handler, reports running once, then serves. Any failure ends it silently.
boost::asio::awaitable<void> run_service(Runtime& runtime);

// Stop ends the process at once; pre-shutdown runs the watchdog's final check first.
// Interrogate is answered with NO_ERROR, everything else with ERROR_CALL_NOT_IMPLEMENTED.
DWORD WINAPI control_handler(DWORD control, DWORD event_type, LPVOID event_data, LPVOID context);

}  // namespace orvanta
