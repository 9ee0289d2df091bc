// How a launch looks from Windows itself: the command line as the system splits it, what the
// application inherits, the exit code of a stopped application, and a program file that is
// being written.
#include <windows.h>
#include <winsock2.h>
// These need the Windows types first.
#include <shellapi.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include "launch_support.hpp"
#include "platform/executable.hpp"
#include "platform/win32/handles.hpp"
#include "platform/win32/wide.hpp"
#include "service/hub/application.hpp"
#include "service/hub/command_line.hpp"

namespace orvanta {
namespace {

// The command line from build_command_line must come back from CommandLineToArgvW as exactly two
// arguments: the path, which holds a space, and the argument unchanged. The cases cover the hard
// spots of that splitting: empty text, tabs, embedded quotes, runs of backslashes before a quote
// or at the end, a lone quote, a leading double backslash and non-ASCII text.
TEST(WindowsCommandLineTest, TheSystemSplitsItIntoThePathAndOneArgument) {
    const std::string path = R"(C:\Program Files\Orvanta\app.exe)";
    const std::string args[] = {
        "",
        "plain",
        "two words",
        "\ttab\t",
        R"(say "hi")",
        R"(\)",
        R"(trailing\ )",
        R"(x\\)",
        R"(x y\\)",
        R"(a\"b c)",
        R"(a\\"b)",
        R"(")",
        R"(\\srv\s x)",
        "\xc3\xa9 \xf0\x9f\x98\x80",
    };
    for (const std::string& arg : args) {
        SCOPED_TRACE(arg);
        int count = 0;
        // CommandLineToArgvW allocates the array it returns, and LocalFree must release it. It is
        // held in unique_local_ptr for the rest of the case.
        const unique_local_ptr<LPWSTR> argv(
            CommandLineToArgvW(to_wide(build_command_line(path, arg)).c_str(), &count));
        ASSERT_TRUE(argv);
        ASSERT_EQ(count, 2);
        EXPECT_EQ(from_wide(argv.get()[0]), path);
        EXPECT_EQ(from_wide(argv.get()[1]), arg);
    }
}

class WindowsLaunchTest : public testing::Test {
  protected:
    // Winsock must be started before any socket is made. allowed_ is the digest of the sample
    // application that start_application is given, and pinning its length to 64 makes a changed
    // digest format fail here first.
    void SetUp() override {
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &winsock_), 0);
        allowed_ = file_digest(test::sample_app());
        ASSERT_EQ(allowed_.size(), 64u);
    }
    // Stops any application a test left running before Winsock is shut down.
    void TearDown() override {
        stop_application();
        WSACleanup();
    }

    std::string allowed_;

  private:
    WSADATA winsock_{};
};

// One loopback connection: the caller's end and the inheritable end the server accepted.
struct Connection {
    unique_socket caller;
    unique_socket accepted;
};

// On any failure the Connection is returned with empty sockets, and the tests check that through
// accepted. The address starts with port 0, so bind picks a free port, and getsockname writes it
// back into address for connect to use.
Connection connect_on_loopback() {
    Connection connection;
    const unique_socket listener(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener.get(), 1) != 0 ||
        getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return connection;
    }
    connection.caller.reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (connect(connection.caller.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) !=
        0) {
        return connection;
    }
    // connect has already completed against the listener with a backlog of 1, so accept returns
    // the queued connection at once.
    connection.accepted.reset(accept(listener.get(), nullptr, nullptr));
    // As the service's accepted connections are.
    SetHandleInformation(reinterpret_cast<HANDLE>(connection.accepted.get()), HANDLE_FLAG_INHERIT,
                         HANDLE_FLAG_INHERIT);
    return connection;
}

// Whether the caller sees the connection end (recv gives 0) within the time.
bool caller_sees_end(SOCKET caller, long milliseconds) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(caller, &readable);
    // Splits the limit into seconds and microseconds: 1000 gives {1, 0} and 30000 gives {30, 0}.
    timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    // select returns 1 only if the socket became readable in time. A recv of 0 then means the peer
    // closed, while data or an error counts as not ended.
    if (select(0, &readable, nullptr, nullptr, &limit) != 1) return false;
    char byte;
    return recv(caller, &byte, 1, 0) == 0;
}

TEST_F(WindowsLaunchTest, TheApplicationInheritsNoConnectionOfTheService) {
    Connection connection = connect_on_loopback();
    ASSERT_TRUE(connection.accepted);
    ASSERT_EQ(start_application(test::sample_app(), "sleep", allowed_), "");
    // Closing the service's end must end the connection, which cannot happen if the sleeping
    // application holds an inherited copy of the socket.
    connection.accepted.reset();
    EXPECT_TRUE(caller_sees_end(connection.caller.get(), 30000));
}

// Without the handle list the same launch keeps the connection open inside the application:
// the system does honour the list.
TEST_F(WindowsLaunchTest, WithoutTheHandleListTheApplicationWouldHoldTheConnection) {
    Connection connection = connect_on_loopback();
    ASSERT_TRUE(connection.accepted);
    std::wstring command_line = to_wide(build_command_line(test::sample_app(), "sleep"));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created{};
    // Inheritance is on and no handle list is given, so the child gets every inheritable handle,
    // the accepted socket included. command_line is passed through data() because CreateProcessW
    // may write into that buffer.
    ASSERT_TRUE(CreateProcessW(to_wide(test::sample_app()).c_str(), command_line.data(), nullptr,
                               nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                               &startup, &created));
    const unique_handle process(created.hProcess);
    const unique_handle thread(created.hThread);
    connection.accepted.reset();
    // The connection survives while the child runs, and only ends after the child is killed and
    // waited for.
    EXPECT_FALSE(caller_sees_end(connection.caller.get(), 1000));
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), INFINITE);
    EXPECT_TRUE(caller_sees_end(connection.caller.get(), 30000));
}

TEST_F(WindowsLaunchTest, AStoppedApplicationEndsWithExitCodeOne) {
    const unsigned long pid = test::start_reporting("pid", allowed_);
    ASSERT_NE(pid, 0u);
    // The watcher is opened before the stop, so the exit code can still be read after the process
    // has ended.
    const unique_handle watcher(
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    ASSERT_TRUE(watcher);
    EXPECT_EQ(stop_application(), "");
    // A zero-time wait that is already signalled shows the process had ended by the time
    // stop_application returned.
    EXPECT_EQ(WaitForSingleObject(watcher.get(), 0), WAIT_OBJECT_0);
    DWORD exit_code = 0;
    ASSERT_TRUE(GetExitCodeProcess(watcher.get(), &exit_code));
    EXPECT_EQ(exit_code, 1u);
}

TEST_F(WindowsLaunchTest, AProgramFileBeingWrittenIsRefusedAndAHeldOneCannotBeChanged) {
    test::TempFolder folder;
    const std::string program = folder.path_of("app copy.exe");
    ASSERT_TRUE(CopyFileW(to_wide(test::sample_app()).c_str(), to_wide(program).c_str(), TRUE));
    ASSERT_EQ(file_digest(program), allowed_);

    {
        // While a writer holds the file open with full sharing, file_digest gives "" and the
        // launch is refused with the message built from that empty digest.
        const unique_handle writer(
            CreateFileW(to_wide(program).c_str(), GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(writer);
        EXPECT_EQ(file_digest(program), "");
        EXPECT_EQ(start_application(program, "argv held", allowed_), refusal_message("", allowed_));
    }

    {
        // While ExecutableFile holds the program, opening it for writing, deleting it and renaming
        // it each fail with a sharing violation.
        auto held = ExecutableFile::open(program);
        ASSERT_TRUE(held);
        const unique_handle writer(
            CreateFileW(to_wide(program).c_str(), GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, 0, nullptr));
        EXPECT_FALSE(writer);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_FALSE(DeleteFileW(to_wide(program).c_str()));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_FALSE(
            MoveFileW(to_wide(program).c_str(), to_wide(folder.path_of("moved.exe")).c_str()));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }

    // Once both handles are closed the same file launches, and the log shows the argument with its
    // space intact as the single argv[1].
    ASSERT_EQ(start_application(program, "argv free", allowed_), "");
    EXPECT_TRUE(test::eventually([] {
        return test::log_has_in_a_row({"argc=2", "argv[1]=argv free"});
    }));
}

}  // namespace
}  // namespace orvanta
