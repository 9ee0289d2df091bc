#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "watchdog/residue_check.hpp"

namespace orvanta::test {

inline constexpr const char* USER = "S-1-5-21-1004336348-1177238915-682003330-1001";
inline constexpr const char* OTHER_USER = "S-1-5-21-1004336348-1177238915-682003330-1002";
inline constexpr const char* PROXY = "127.0.0.1:7890";

// A steady-clock reading some time after an arbitrary start.
inline std::chrono::steady_clock::time_point at(std::chrono::steady_clock::duration since_start) {
    return std::chrono::steady_clock::time_point{} + std::chrono::hours(1) + since_start;
}

// What a residue check reads, as plain values, with a manual clock; by default a dead loopback
// proxy setting that a valid marker claims. Records what the check asked for.
struct FakeSystem {
    std::optional<std::string> sid = USER;
    ConsoleUserSettings settings{true, PROXY, std::nullopt};
    // The key cannot be opened.
    std::optional<RegistryError> settings_error;
    std::optional<OwnerMarker> marker = OwnerMarker{1'760'000'000'000, "127.0.0.1", PROXY, 7891};
    bool expired = false;
    bool alive = false;
    std::chrono::steady_clock::time_point now = at({});

    std::vector<std::string> settings_read_for;
    std::vector<std::pair<std::string, std::uint16_t>> probed;

    // Registry and marker name the same ProxyServer text.
    void set_proxy_server(std::string text) {
        settings.proxy_server = text;
        if (marker) marker->proxy_server = std::move(text);
    }

    ResidueInputs inputs() {
        return ResidueInputs{
            .console_user_sid = [this] { return sid; },
            .read_settings = [this](std::string_view for_sid)
                -> boost::system::result<ConsoleUserSettings, RegistryError> {
                settings_read_for.emplace_back(for_sid);
                if (settings_error) return *settings_error;
                return settings;
            },
            .read_marker = [this] { return marker; },
            .marker_expired = [this](Int128) { return expired; },
            .port_alive = [this](std::string host,
                                 std::uint16_t port) { return probe(this, std::move(host), port); },
            .now = [this] { return now; },
        };
    }

  private:
    static boost::asio::awaitable<bool> probe(FakeSystem* system, std::string host,
                                              std::uint16_t port) {
        system->probed.emplace_back(std::move(host), port);
        co_return system->alive;
    }
};

}  // namespace orvanta::test
