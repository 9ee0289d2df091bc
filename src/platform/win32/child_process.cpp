/*
 * Starts an application on Windows with a pipe on its standard error, and wraps the process,
 * thread and pipe handles in the platform's owner types. launch_application makes the pipe and
 * duplicates the service's own standard input and output as inheritable copies. It limits
 * inheritance to those handles through a thread attribute list, creates the process, then drops
 * its write end so the reader sees end of stream once the application's copies close.
 * start_pipe_reader hands the read end to a new thread running the given body, and
 * terminate_and_wait kills and reaps the child.
 */
#include "platform/child_process.hpp"

#include <windows.h>

#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "platform/win32/handles.hpp"
#include "platform/win32/wide.hpp"

namespace orvanta {
namespace {

HANDLE as_handle(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}
// Wraps a Windows handle in the platform-neutral owner, which closes it through close_native.
OwnedNative owned(HANDLE handle) {
    return OwnedNative(reinterpret_cast<std::intptr_t>(handle), close_native);
}

// The attribute list of a STARTUPINFOEXW, deleted and freed when it goes.
class AttributeList {
  public:
    AttributeList() = default;
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
    ~AttributeList() {
        if (initialized_) DeleteProcThreadAttributeList(get());
    }

    bool initialize(DWORD count) {
        SIZE_T size = 0;
        // This first call only reports the needed size, so its expected failure is ignored.
        InitializeProcThreadAttributeList(nullptr, count, 0, &size);
        // Rounds the byte count up to whole pointer-sized words: with 8-byte words, 50 bytes need
        // 7 words.
        storage_.resize((size + sizeof(std::uintptr_t) - 1) / sizeof(std::uintptr_t));
        initialized_ = InitializeProcThreadAttributeList(get(), count, 0, &size) != FALSE;
        return initialized_;
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    }

  private:
    // Pointer-aligned storage for the opaque list.
    std::vector<std::uintptr_t> storage_;
    bool initialized_ = false;
};

// An inheritable duplicate of one of our standard handles, or nothing when we have none.
boost::system::result<unique_handle, OsError> inheritable_standard_handle(DWORD which) {
    const HANDLE own = GetStdHandle(which);
    // Having no standard handle is not an error; the empty owner gives the child no handle for
    // that stream.
    if (own == nullptr || own == INVALID_HANDLE_VALUE) return unique_handle();
    unique_handle duplicate;
    if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), duplicate.put(), 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
        return last_os_error();
    }
    return duplicate;
}

struct ReaderJob {
    StderrPipe pipe;
    void (*body)(StderrPipe&);
};

DWORD WINAPI run_reader(LPVOID raw) {
    // Owns the job from here, so it is deleted, and its pipe closed, when body returns.
    const std::unique_ptr<ReaderJob> job(static_cast<ReaderJob*>(raw));
    job->body(job->pipe);
    return 0;
}

}  // namespace

void ChildProcess::terminate_and_wait() {
    if (process_) {
        const HANDLE process = as_handle(process_.get());
        // Waiting after the kill ensures the process has really ended before its handles are
        // released.
        TerminateProcess(process, 1);
        WaitForSingleObject(process, INFINITE);
        DWORD exit_code = 0;
        GetExitCodeProcess(process, &exit_code);
    }
    process_.reset();
    thread_.reset();
}

boost::system::result<std::size_t, OsError> StderrPipe::read(void* buffer, std::size_t size) {
    DWORD count = 0;
    // ReadFile takes a 32-bit count, so larger requests are cut to ULONG_MAX bytes and the caller
    // sees a shorter read.
    const DWORD wanted = static_cast<DWORD>(size < ULONG_MAX ? size : ULONG_MAX);
    if (!ReadFile(as_handle(pipe_.get()), buffer, wanted, &count, nullptr)) {
        // A broken pipe means every write end is closed; it is reported as 0 bytes, the end of the
        // stream.
        if (GetLastError() == ERROR_BROKEN_PIPE)
            return {boost::system::in_place_value, std::size_t{0}};
        return last_os_error();
    }
    return {boost::system::in_place_value, static_cast<std::size_t>(count)};
}

boost::system::result<LaunchedApplication, OsError> launch_application(
    const ExecutableFile& /*file*/, const LaunchRequest& request) {
    // A NUL would cut the wide command line short at c_str(), so such a line is refused before
    // anything is created.
    if (request.command_line.find('\0') != std::string_view::npos) {
        return OsError{ERROR_INVALID_PARAMETER};
    }
    unique_handle stderr_read;
    unique_handle stderr_write;
    // Without security attributes neither end is inheritable; SetHandleInformation then marks only
    // the write end.
    if (!CreatePipe(stderr_read.put(), stderr_write.put(), nullptr, 0)) return last_os_error();
    if (!SetHandleInformation(stderr_write.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        return last_os_error();
    }
    auto stdin_copy = inheritable_standard_handle(STD_INPUT_HANDLE);
    if (!stdin_copy) return stdin_copy.error();
    auto stdout_copy = inheritable_standard_handle(STD_OUTPUT_HANDLE);
    if (!stdout_copy) return stdout_copy.error();

    // The application inherits exactly its three standard handles: not our sockets (accepted
    // connections are inheritable), nor the pipes of a launch running at the same time.
    std::vector<HANDLE> inherited;
    // Empty standard handles are skipped, and stderr_write is always present, so the list is never
    // empty.
    for (const unique_handle* handle : {&*stdin_copy, &*stdout_copy, &stderr_write}) {
        if (*handle) inherited.push_back(handle->get());
    }
    AttributeList attributes;
    // Holds one attribute, the handle list, so CreateProcessW's inherit flag passes on only these
    // handles.
    if (!attributes.initialize(1) ||
        !UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   inherited.data(), inherited.size() * sizeof(HANDLE), nullptr,
                                   nullptr)) {
        return last_os_error();
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = stdin_copy->get();
    startup.StartupInfo.hStdOutput = stdout_copy->get();
    startup.StartupInfo.hStdError = stderr_write.get();
    startup.lpAttributeList = attributes.get();

    const std::wstring application = to_wide(request.path);
    // CreateProcessW may write into the command line.
    std::wstring command_line = to_wide(request.command_line);
    PROCESS_INFORMATION created{};
    if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                        &startup.StartupInfo, &created)) {
        return last_os_error();
    }
    // Our copy of the write end goes now, so the pipe ends when the application's copies do.
    stderr_write.reset();
    // release() moves the read end out of its owner into the StderrPipe, so it outlives this
    // function's cleanup.
    return LaunchedApplication{ChildProcess(owned(created.hProcess), owned(created.hThread)),
                               StderrPipe(owned(stderr_read.release()))};
}

boost::system::result<void, OsError> start_pipe_reader(StderrPipe pipe, std::size_t stack_size,
                                                       void (*body)(StderrPipe& pipe)) {
    auto job = std::make_unique<ReaderJob>(ReaderJob{std::move(pipe), body});
    const unique_handle thread(CreateThread(nullptr, stack_size, run_reader, job.get(),
                                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    // On failure job is still owned here, so it is deleted and its pipe closed.
    if (!thread) return last_os_error();
    // From here run_reader owns the job; closing the thread handle when thread goes leaves the
    // thread running.
    job.release();
    return {};
}

}  // namespace orvanta
