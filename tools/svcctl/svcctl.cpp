// svcctl: a small control program for the end-to-end tests. Wine's sc lacks `control` and
// `interrogate`, and the tests must see the service process's exit code.
//   svcctl control NAME CODE             ControlService; prints "ok" or "error N"
//   svcctl pid NAME                      prints the service's process id (0 when not running)
//   svcctl stop-and-wait NAME MS         sends stop, waits for the process; prints "exit=N" or
//   "running" svcctl start-and-wait NAME MS        starts the service, waits up to MS for its
//   process to end;
//                                        prints "exit=N" or "running"
//   svcctl wait-exit PID MS              prints "exit=N", "running" or "gone"
//   svcctl kill PID                      TerminateProcess with exit code 1; prints "ok" or "error
//   N" svcctl hold-open FILE FLAG MS        opens FILE for writing (sharing read and write),
//   creates
//                                        FLAG once it holds it, and keeps it open for MS
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct ServiceHandles {
    SC_HANDLE manager = nullptr;
    SC_HANDLE service = nullptr;
    ~ServiceHandles() {
        if (service) CloseServiceHandle(service);
        if (manager) CloseServiceHandle(manager);
    }
};

bool open_service(const wchar_t* name, ServiceHandles& handles) {
    handles.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!handles.manager) return false;
    handles.service = OpenServiceW(handles.manager, name, SERVICE_ALL_ACCESS);
    return handles.service != nullptr;
}

DWORD service_pid(SC_HANDLE service, DWORD* state = nullptr) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                              sizeof status, &needed)) {
        return 0;
    }
    if (state) *state = status.dwCurrentState;
    return status.dwProcessId;
}

int print_wait(HANDLE process, DWORD ms) {
    if (WaitForSingleObject(process, ms) != WAIT_OBJECT_0) {
        std::printf("running\n");
        return 0;
    }
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    std::printf("exit=%lu\n", static_cast<unsigned long>(code));
    return 0;
}

// Waits up to `ms` for the process with that id; "gone" when there is none.
int wait_for_pid(DWORD pid, DWORD ms) {
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) {
        std::printf("gone\n");
        return 0;
    }
    const int rc = print_wait(process, ms);
    CloseHandle(process);
    return rc;
}

int fail(const char* what) {
    std::printf("error %lu (%s)\n", static_cast<unsigned long>(GetLastError()), what);
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return fail("usage");
    const std::wstring command = argv[1];
    if (command == L"wait-exit" && argc == 4) {
        return wait_for_pid(std::wcstoul(argv[2], nullptr, 10), std::wcstoul(argv[3], nullptr, 10));
    }
    if (command == L"hold-open" && argc == 5) {
        HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return fail("CreateFile");
        HANDLE flag = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (flag != INVALID_HANDLE_VALUE) CloseHandle(flag);
        Sleep(std::wcstoul(argv[4], nullptr, 10));
        CloseHandle(file);
        std::printf("ok\n");
        return 0;
    }
    if (command == L"kill" && argc == 3) {
        HANDLE process =
            OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, std::wcstoul(argv[2], nullptr, 10));
        if (!process) return fail("OpenProcess");
        const BOOL ok = TerminateProcess(process, 1);
        if (ok) WaitForSingleObject(process, 10000);
        CloseHandle(process);
        if (!ok) return fail("TerminateProcess");
        std::printf("ok\n");
        return 0;
    }

    ServiceHandles handles;
    if (!open_service(argv[2], handles)) return fail("OpenService");
    if (command == L"control" && argc == 4) {
        SERVICE_STATUS status{};
        if (ControlService(handles.service, std::wcstoul(argv[3], nullptr, 10), &status)) {
            std::printf("ok\n");
        } else {
            std::printf("error %lu\n", static_cast<unsigned long>(GetLastError()));
        }
        return 0;
    }
    if (command == L"pid") {
        std::printf("%lu\n", static_cast<unsigned long>(service_pid(handles.service)));
        return 0;
    }
    if (command == L"stop-and-wait" && argc == 4) {
        const DWORD pid = service_pid(handles.service);
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        if (!process) return fail("OpenProcess");
        SERVICE_STATUS status{};
        ControlService(handles.service, SERVICE_CONTROL_STOP, &status);
        const int rc = print_wait(process, std::wcstoul(argv[3], nullptr, 10));
        CloseHandle(process);
        return rc;
    }
    if (command == L"start-and-wait" && argc == 4) {
        if (!StartServiceW(handles.service, 0, nullptr)) return fail("StartService");
        DWORD pid = 0;
        for (int i = 0; i < 200 && pid == 0; ++i) {
            pid = service_pid(handles.service);
            if (pid == 0) Sleep(50);
        }
        return wait_for_pid(pid, std::wcstoul(argv[3], nullptr, 10));
    }
    return fail("usage");
}
