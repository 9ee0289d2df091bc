/*
 * run_sample picks a mode from the argument after the program name and writes fixed text to
 * standard error, returning 0, or 2 when the mode is unknown.
 */
#include "sample.hpp"

#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

void write_error(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    // Flushing after each write lets a reader see every line at once.
    std::fflush(stderr);
}

int run_sample(const std::vector<std::string>& args) {
    const std::string mode = args.size() > 1 ? args[1] : std::string();
    // With no arguments at all, args.size() is 1, so the program falls through to "unknown mode"
    // and returns 2.
    if (mode.starts_with("argv") || (args.size() == 2 && mode.empty())) {
        std::string text = "argc=" + std::to_string(args.size()) + "\n";
        for (std::size_t i = 1; i < args.size(); ++i) {
            text += "argv[" + std::to_string(i) + "]=" + args[i] + "\n";
        }
        write_error(text);
    } else if (mode.starts_with("lines:")) {
        // std::stoi throws on a non-numeric count, and a count of zero or less writes nothing.
        const int count = std::stoi(mode.substr(6));
        for (int i = 1; i <= count; ++i) write_error("line " + std::to_string(i) + "\n");
    } else if (mode == "crlf") {
        write_error("x\r\ny\n");
    } else if (mode == "invalid-utf8") {
        write_error("before\n\xff\xfe not utf-8\nafter\n");
    } else if (mode == "sleep") {
        write_error("sleeping\n");
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    } else if (mode == "pid" || mode == "pid-exit") {
        write_error("pid " + std::to_string(current_process_id()) + "\n");
        while (mode == "pid") std::this_thread::sleep_for(std::chrono::hours(1));
    } else if (mode == "exit") {
        write_error("bye\n");
    } else {
        write_error("unknown mode: " + mode + "\n");
        return 2;
    }
    return 0;
}
