/*
 * run_command spawns a Linux program with posix_spawn, its stdin on /dev/null and its stdout and
 * stderr captured through pipes. It waits for the program's own exit, killing it at the deadline.
 * WinePrefix builds on this. Its constructor wipes the folder, runs wineboot, waits for that
 * wineserver to end, then asks for a persistent wineserver and checks through /proc until one is
 * seen. Every wine call passes through wine(), which adds the prefix's environment; run() puts the
 * Windows program first. The destructor kills the prefix's wineserver and deletes the folder.
 */
#include "wine_prefix.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace orvanta::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* WINE = "/usr/lib/wine/wine64";
constexpr const char* WINESERVER = "/usr/lib/wine/wineserver";

// The pointers refer into texts, so they stay valid only while texts lives unchanged. The trailing
// null ends the array as posix_spawn requires.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Reads until end of file rather than trusting a size, because /proc files report none. A file
// that cannot be opened yields an empty string.
std::string read_file(const fs::path& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

}  // namespace

bool WinePrefix::persistent_wineserver_running() const {
    // The trailing NUL matches a whole environ entry. For example, a search for /w/prefix-12 then
    // does not match a process whose prefix is /w/prefix-123.
    const std::string wanted = std::string("WINEPREFIX=") + dir_.string() + '\0';
    std::error_code ec;
    // The error_code overload stops a failed listing from throwing. Processes that vanish mid-scan
    // just read as empty.
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string cmdline = read_file(entry.path() / "cmdline");
        if (cmdline.find("wineserver") == std::string::npos ||
            cmdline.find("-p") == std::string::npos)
            continue;
        if (read_file(entry.path() / "environ").find(wanted) != std::string::npos) return true;
    }
    return false;
}

CommandResult run_command(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          std::chrono::seconds limit) {
    int out_pipe[2];
    int err_pipe[2];
    // Close-on-exec keeps the read ends out of the child. dup2 gives the child its own write ends
    // without that flag.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin on /dev/null means a program that reads input gets end of file at once instead of
    // waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

    std::vector<std::string> args = argv;
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) vars.emplace_back(*e);
    vars.insert(vars.end(), env.begin(), env.end());
    auto c_args = c_strings(args);
    auto c_env = c_strings(vars);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, c_args[0], &actions, nullptr, c_args.data(), c_env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must close, or a read would never see end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }

    // The program's end is what counts, not the end of its output: Wine's own background
    // processes, started by the first program of a prefix, inherit and keep the pipes open.
    CommandResult result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::array<pollfd, 2> fds{{{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}}};
    const auto drain = [&](int timeout_ms) {
        // Returns false on timeout or poll error. poll skips entries whose fd is negative.
        if (poll(fds.data(), fds.size(), timeout_ms) <= 0) return false;
        bool got = false;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // POLLHUP and POLLERR lead to a read that returns 0 or fails. That pipe is then closed
            // and marked -1.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
                got = true;
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        return got;
    };
    int status = 0;
    bool killed = false;
    for (;;) {
        drain(50);
        // WNOHANG makes this a check, so output keeps being drained while the program runs.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            // Only the process with this id is killed; anything it started is left alone.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            killed = true;
            break;
        }
    }
    // Takes what is already buffered without waiting, stopping at the first pass that reads
    // nothing.
    while (drain(0)) {
    }
    // Pipes still open here are held by other processes that inherited them.
    for (auto& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    // Ending by a signal also gives -1, just like a timeout kill.
    result.exit_code = killed ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

WinePrefix::WinePrefix(fs::path dir) : dir_(std::move(dir)) {
    // Leftovers from an earlier run with the same path are deleted first.
    fs::remove_all(dir_);
    fs::create_directories(dir_.parent_path());
    const auto boot = wine({"wineboot", "--init"}, 180s);
    // Success is judged by drive_c existing, not by wineboot's exit code.
    if (!fs::exists(drive_c())) throw std::runtime_error("wineboot failed: " + boot.err);
    // The -w flag waits until this prefix's wineserver has ended, before a persistent one is
    // requested.
    wineserver("-w");
    // Services die with the last ordinary Wine process unless the wineserver stays; the first
    // request right after wineboot does not always stick, so it is checked and repeated.
    for (int attempt = 0; attempt < 5; ++attempt) {
        wineserver("-p");
        std::this_thread::sleep_for(500ms);
        if (persistent_wineserver_running()) break;
    }
}

WinePrefix::~WinePrefix() {
    wineserver("-k");
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    fs::remove_all(dir_, ignored);
}

std::vector<std::string> WinePrefix::environment() const {
    // WINEDEBUG=-all silences Wine's debug output. The empty override disables mscoree and mshtml.
    return {"WINEPREFIX=" + dir_.string(), "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
}

void WinePrefix::wineserver(const std::string& flag) const {
    // The result is discarded; callers learn nothing of failure.
    run_command({WINESERVER, flag}, environment(), 60s);
}

CommandResult WinePrefix::wine(const std::vector<std::string>& args,
                               std::chrono::seconds limit) const {
    std::vector<std::string> argv{WINE};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv, environment(), limit);
}

CommandResult WinePrefix::run(const std::string& program, const std::vector<std::string>& args,
                              std::chrono::seconds limit) const {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    return wine(all, limit);
}

}  // namespace orvanta::test
