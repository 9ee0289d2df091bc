#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "service_fixture.hpp"

namespace orvanta::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string SETTINGS_KEY =
    "HKU\\S-1-5-21-0-0-0-1000\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The real service clearing a leftover proxy setting on its own schedule: first check 60 s
// after it starts, confirmation 30 s later, then every 30 s after a cycle. These tests wait in
// real time.
class Watchdog : public ServiceFixture {
  protected:
    fs::path marker_file() const {
        // A service's ProgramData under Wine is C:\users\Public.
        return prefix().drive_c() / "users" / "Public" / "Orvanta" / "proxy_owner.json";
    }

    void set_proxy(const std::string& server) {
        reg({"add", SETTINGS_KEY, "/v", "ProxyEnable", "/t", "REG_DWORD", "/d", "1", "/f"});
        reg({"add", SETTINGS_KEY, "/v", "ProxyServer", "/t", "REG_SZ", "/d", server, "/f"});
        prefix().wine({"reg", "delete", SETTINGS_KEY, "/v", "AutoConfigURL", "/f"});
    }

    void write_marker(const std::string& server, std::uint16_t port) {
        fs::create_directories(marker_file().parent_path());
        std::ofstream(marker_file())
            << R"({"schema_version": 1, "host": "127.0.0.1", "port": )" << port
            << R"(, "proxy_server": ")" << server << R"(", "set_at": ")" << utc_now() << "\"}\n";
    }

    std::string query(const std::string& value) {
        const auto result = prefix().wine({"reg", "query", SETTINGS_KEY, "/v", value});
        const auto at = result.out.find(value);
        if (at == std::string::npos) return "";
        std::string line = result.out.substr(at, result.out.find('\n', at) - at);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        return line.substr(line.find_last_of(" \t") + 1);
    }

    static std::string utc_now() {
        const std::time_t now = std::time(nullptr);
        std::tm parts{};
        gmtime_r(&now, &parts);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &parts);
        return text;
    }

    static std::uint16_t dead_port() {
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
        return probe.local_endpoint().port();  // closed again when probe goes
    }

    void reg(const std::vector<std::string>& args) {
        std::vector<std::string> all{"reg"};
        all.insert(all.end(), args.begin(), args.end());
        const auto result = prefix().wine(all);
        ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    }

    static void sleep_until(Clock::time_point when) { std::this_thread::sleep_until(when); }
};

TEST_F(Watchdog, ClearsADeadLoopbackProxyAfterConfirmationAndLeavesALiveOneAlone) {
    const std::uint16_t dead = dead_port();
    const std::string dead_server = "127.0.0.1:" + std::to_string(dead);
    set_proxy(dead_server);
    write_marker(dead_server, dead);

    const auto started = Clock::now();
    start_service();

    // Before the first check (60 s), and after it but before its confirmation (90 s), the
    // setting stands.
    sleep_until(started + 50s);
    EXPECT_EQ(query("ProxyEnable"), "0x1");
    sleep_until(started + 75s);
    EXPECT_EQ(query("ProxyEnable"), "0x1");
    EXPECT_TRUE(fs::exists(marker_file()));

    while (query("ProxyEnable") != "0x0" && Clock::now() < started + 120s)
        std::this_thread::sleep_for(1s);
    EXPECT_EQ(query("ProxyEnable"), "0x0");
    EXPECT_EQ(query("ProxyServer"), dead_server);
    EXPECT_FALSE(fs::exists(marker_file()));
    const auto cleared = Clock::now();

    // A proxy whose owner still listens keeps its setting through the following cycles.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor live(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::uint16_t live_port = live.local_endpoint().port();
    const std::string live_server = "127.0.0.1:" + std::to_string(live_port);
    set_proxy(live_server);
    write_marker(live_server, live_port);
    sleep_until(cleared +
                75s);  // at least two more cycles, enough for a suspicion and its confirmation
    EXPECT_EQ(query("ProxyEnable"), "0x1");
    EXPECT_EQ(query("ProxyServer"), live_server);
    EXPECT_TRUE(fs::exists(marker_file()));
}

}  // namespace
}  // namespace orvanta::test
