// Soak client: many callers drive ping, start, stop and logs against a running control API for
// a fixed time, check every reply, follow the server's resident memory, and print a summary.
// Exits 1 when a check failed.
//
// The sample application is started in its argument-echo mode with an argument that spans
// several lines, each naming the launch: "argv:<caller>:<n>", then "<caller>:<n>:1" up to
// "<caller>:<n>:<lines>". It writes them in one piece, so each launch either shows all its
// lines or, when it was stopped before writing, none. In a logs reply each launch's lines must
// then form one unbroken run in order, missing only a front that the log evicted (which needs a
// full log); once every caller has stopped, each launch still shown must be shown to its end.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "service/hub/activity_log.hpp"
#include "support/http_client.hpp"
#include "support/log_text.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using orvanta::test::HttpClient;
using orvanta::test::HttpReply;
using orvanta::test::split_log_text;

// Every request must be answered within this time; a stop waits for a process to end.
constexpr auto REPLY_DEADLINE = 30s;
constexpr std::string_view TEXT_UTF8 = "text/plain; charset=utf-8";

struct Options {
    std::uint16_t port = 0;
    long server_pid = 0;
    std::string sample_app;
    int seconds = 180;
    int clients = 64;
};

enum Kind { PING, START, STOP, LOGS, KINDS };
constexpr const char* KIND_NAMES[KINDS] = {"ping", "start", "stop", "logs"};

struct Totals {
    std::atomic<long> served[KINDS] = {};
    std::atomic<long> failures = 0;
    std::atomic<long> log_entries_checked = 0;
    std::atomic<long> reconnects = 0;
    std::atomic<long> slowest_ms = 0;
};

class Failures {
  public:
    void note(const std::string& what) {
        const std::lock_guard lock(mutex_);
        if (shown_ < 20) std::fprintf(stderr, "FAIL: %s\n", what.c_str());
        ++shown_;
    }

  private:
    std::mutex mutex_;
    int shown_ = 0;
};

// Which launch an entry belongs to and its place in that launch's output (0 for the header
// line); nullopt for an entry that names no launch.
struct Place {
    std::string launch;
    int index;
};
std::optional<Place> place_of(std::string_view entry) {
    if (entry.starts_with("argv[1]=argv:")) return Place{std::string(entry.substr(13)), 0};
    const std::size_t colon = entry.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    int index = 0;
    const auto tail = entry.substr(colon + 1);
    const auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), index);
    if (ec != std::errc() || end != tail.data() + tail.size() || index <= 0) return std::nullopt;
    return Place{std::string(entry.substr(0, colon)), index};
}

// Checks one logs body; an empty text when it holds, otherwise what is wrong. `final` means
// no launch can still be writing.
std::string check_logs(const std::string& body, int lines_per_launch, bool final,
                       long& entries_checked) {
    const auto entries = split_log_text(body);
    if (!entries) return "logs body is not a rendering of entries";
    if (entries->size() > orvanta::ACTIVITY_LOG_CAPACITY) return "logs holds more than 100";
    const bool full = entries->size() == orvanta::ACTIVITY_LOG_CAPACITY;
    std::map<std::string, int> last;  // launch -> index of its last entry so far
    for (const std::string& entry : *entries) {
        ++entries_checked;
        if (entry == "argc=2") continue;  // every launch's first line; it names none
        const auto place = place_of(entry);
        if (!place || place->index > lines_per_launch) return "unknown entry '" + entry + "'";
        const auto seen = last.find(place->launch);
        if (seen == last.end()) {
            if (place->index != 0 && !full) {
                return "launch " + place->launch + " starts at line " +
                       std::to_string(place->index) + " in a log that evicted nothing";
            }
            last.emplace(place->launch, place->index);
        } else {
            if (place->index != seen->second + 1) {
                return "launch " + place->launch + ": line " + std::to_string(place->index) +
                       " after line " + std::to_string(seen->second);
            }
            seen->second = place->index;
        }
    }
    if (final) {
        for (const auto& [launch, index] : last) {
            if (index != lines_per_launch) {
                return "launch " + launch + " ends at line " + std::to_string(index);
            }
        }
    }
    return {};
}

long resident_kib(long pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    }
    return -1;
}

class Caller {
  public:
    Caller(int id, const Options& options, const std::string& digest, Totals& totals,
           Failures& failures)
        : id_(id),
          options_(options),
          digest_(digest),
          totals_(totals),
          failures_(failures),
          random_(static_cast<unsigned>(id) * 7919u + 17u) {}

    void run(Clock::time_point until) {
        while (Clock::now() < until) {
            if (!client_ || random_() % 40 == 0) {
                try {
                    client_ = std::make_unique<HttpClient>("127.0.0.1", options_.port);
                } catch (const std::exception& error) {
                    fail(std::string("connect failed: ") + error.what());
                    std::this_thread::sleep_for(100ms);
                    continue;
                }
                ++totals_.reconnects;
            }
            const unsigned roll = random_() % 100;
            const Kind kind = roll < 35 ? PING : roll < 55 ? START : roll < 70 ? STOP : LOGS;
            if (!ask(kind)) client_.reset();
        }
    }

  private:
    // One request and the checks of its reply; false when the connection cannot go on.
    bool ask(Kind kind) {
        std::string target = std::string("/") + KIND_NAMES[kind];
        std::optional<std::string> body;
        std::vector<std::pair<std::string, std::string>> headers;
        if (kind == START) {
            const std::string launch = std::to_string(id_) + ":" + std::to_string(++launches_);
            std::string arg = "argv:" + launch;
            for (int i = 1; i <= LINES; ++i) arg += "\n" + launch + ":" + std::to_string(i);
            body = orvanta::test::start_body(options_.sample_app, arg);
            headers.emplace_back("Content-Type", "application/json");
        }
        const auto sent = Clock::now();
        try {
            client_->send_raw(
                orvanta::test::make_request(kind == START ? "POST" : "GET", target, headers, body));
        } catch (const std::exception& error) {
            fail(target + ": send failed: " + error.what());
            return false;
        }
        const auto reply = client_->read_reply(REPLY_DEADLINE);
        const long took = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count());
        long slowest = totals_.slowest_ms;
        while (took > slowest && !totals_.slowest_ms.compare_exchange_weak(slowest, took)) {
        }
        if (!reply) {
            fail(target + ": no reply within the deadline");
            return false;
        }
        ++totals_.served[kind];
        check(kind, *reply);
        return reply->keep_alive;
    }

    void check(Kind kind, const HttpReply& reply) {
        const std::string name = KIND_NAMES[kind];
        const std::optional<std::string> wanted_type =
            kind == LOGS ? std::string("text/plain") : std::string(TEXT_UTF8);
        if (reply.status != 200) return fail(name + ": status " + std::to_string(reply.status));
        if (reply.content_types.size() != 1 || reply.content_type() != wanted_type) {
            return fail(name + ": wrong Content-Type");
        }
        if (kind == PING && reply.body != digest_) return fail("ping: body is not the digest");
        if ((kind == START || kind == STOP) && !reply.body.empty()) {
            return fail(name + ": body '" + reply.body + "'");
        }
        if (kind == LOGS) {
            long checked = 0;
            const std::string fault = check_logs(reply.body, LINES, false, checked);
            totals_.log_entries_checked += checked;
            if (!fault.empty()) fail("logs: " + fault);
        }
    }

    void fail(const std::string& what) {
        ++totals_.failures;
        failures_.note("caller " + std::to_string(id_) + ": " + what);
    }

  public:
    static constexpr int LINES = 12;

  private:
    int id_;
    const Options& options_;
    const std::string& digest_;
    Totals& totals_;
    Failures& failures_;
    std::minstd_rand random_;
    std::unique_ptr<HttpClient> client_;
    long launches_ = 0;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--port")
            options.port = static_cast<std::uint16_t>(std::stoi(value));
        else if (name == "--server-pid")
            options.server_pid = std::stol(value);
        else if (name == "--sample-app")
            options.sample_app = value;
        else if (name == "--seconds")
            options.seconds = std::stoi(value);
        else if (name == "--clients")
            options.clients = std::stoi(value);
        else
            return std::nullopt;
    }
    if (argc % 2 == 0 || options.port == 0 || options.server_pid <= 0 ||
        options.sample_app.empty() || options.seconds <= 0 || options.clients <= 0) {
        return std::nullopt;
    }
    return options;
}

// The server may still be binding when we begin.
std::optional<HttpReply> first_ping(std::uint16_t port) {
    const auto until = Clock::now() + 10s;
    while (Clock::now() < until) {
        try {
            HttpClient client("127.0.0.1", port);
            return client.request("GET", "/ping");
        } catch (const std::exception&) {
            std::this_thread::sleep_for(100ms);
        }
    }
    return std::nullopt;
}

long max_in(const std::vector<std::pair<double, long>>& samples, double from, double to) {
    long most = -1;
    for (const auto& [at, kib] : samples) {
        if (at >= from && at < to) most = std::max(most, kib);
    }
    return most;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: soak_client --port P --server-pid PID --sample-app PATH "
                     "[--seconds 180] [--clients 64]\n");
        return 2;
    }
    const auto ping = first_ping(options->port);
    if (!ping || ping->status != 200 || ping->body.size() != 64) {
        std::fprintf(stderr, "FAIL: the server does not answer ping\n");
        return 1;
    }
    const std::string digest = ping->body;

    Totals totals;
    Failures failures;
    const auto began = Clock::now();
    const auto until = began + std::chrono::seconds(options->seconds);

    std::vector<std::pair<double, long>> rss;  // seconds since the start, KiB
    std::atomic<bool> sampling = true;
    std::thread sampler([&] {
        while (sampling) {
            const double at = std::chrono::duration<double>(Clock::now() - began).count();
            rss.emplace_back(at, resident_kib(options->server_pid));
            std::this_thread::sleep_for(1s);
        }
    });

    std::vector<std::unique_ptr<Caller>> callers;
    std::vector<std::thread> threads;
    for (int c = 0; c < options->clients; ++c) {
        callers.push_back(std::make_unique<Caller>(c, *options, digest, totals, failures));
        threads.emplace_back([&caller = *callers.back(), until] { caller.run(until); });
    }
    for (auto& thread : threads) thread.join();

    // With every caller done, stop the last launch, let the readers finish, and check that
    // every launch still shown is shown to its end.
    std::string final_fault;
    try {
        HttpClient client("127.0.0.1", options->port);
        client.request("GET", "/stop");
        std::this_thread::sleep_for(1s);
        long checked = 0;
        final_fault = check_logs(client.request("GET", "/logs").body, Caller::LINES, true, checked);
        totals.log_entries_checked += checked;
    } catch (const std::exception& error) {
        final_fault = std::string("no reply: ") + error.what();
    }
    if (!final_fault.empty()) {
        ++totals.failures;
        failures.note("final logs: " + final_fault);
    }
    sampling = false;
    sampler.join();

    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    long served = 0;
    for (const auto& count : totals.served) served += count;
    std::printf("soak: %d callers for %.0f s against pid %ld\n", options->clients, seconds,
                options->server_pid);
    std::printf("requests served: %ld (%.0f/s)\n", served, static_cast<double>(served) / seconds);
    for (int k = 0; k < KINDS; ++k) {
        std::printf("  %-5s %ld\n", KIND_NAMES[k], totals.served[k].load());
    }
    std::printf("reconnects: %ld; log entries checked: %ld; slowest reply: %ld ms\n",
                totals.reconnects.load(), totals.log_entries_checked.load(),
                totals.slowest_ms.load());

    // Memory: after a warm-up of a sixth of the run, the highest resident size in the first
    // window must not be left behind by more than a few MiB in the last one.
    const double total = options->seconds;
    const long early = max_in(rss, total / 6, total / 2);
    const long late = max_in(rss, total * 2 / 3, total + 60);
    long highest = 0;
    for (const auto& sample : rss) highest = std::max(highest, sample.second);
    const long first = rss.empty() ? -1 : rss.front().second;
    const long last = rss.empty() ? -1 : rss.back().second;
    std::printf(
        "server RSS KiB: start %ld, end %ld, max %ld; early-window max %ld, "
        "late-window max %ld (%zu samples)\n",
        first, last, highest, early, late, rss.size());
    constexpr long RSS_GROWTH_LIMIT_KIB = 4 * 1024;
    if (early < 0 || late < 0) {
        ++totals.failures;
        failures.note("too few memory samples");
    } else if (late - early > RSS_GROWTH_LIMIT_KIB) {
        ++totals.failures;
        failures.note("resident memory grew by " + std::to_string(late - early) + " KiB");
    }

    std::printf("failures: %ld\n", totals.failures.load());
    std::printf("%s\n", totals.failures == 0 ? "soak: PASS" : "soak: FAIL");
    return totals.failures == 0 ? 0 : 1;
}
