#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/system/result.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "watchdog/internet_settings.hpp"
#include "watchdog/owner_marker.hpp"
#include "watchdog/wide_int.hpp"

namespace orvanta {

enum class CheckMode { Normal, PreShutdown };

// Nothing to do; the reason is one of the fixed texts of the check's steps.
struct Clean {
    std::string_view reason;
    bool operator==(const Clean&) const = default;
};

// A dead loopback proxy setting was seen and recorded; ask again after 30 seconds.
struct Suspected {
    bool operator==(const Suspected&) const = default;
};

// Switch this console user's proxy off now.
struct Residue {
    std::string sid;
    bool operator==(const Residue&) const = default;
};

using ResidueVerdict = std::variant<Clean, Suspected, Residue>;

// What a check reads from outside the process, passed in so that the decision is plain code.
struct ResidueInputs {
    std::function<std::optional<std::string>()> console_user_sid;
    std::function<boost::system::result<ConsoleUserSettings, RegistryError>(std::string_view sid)>
        read_settings;
    std::function<std::optional<OwnerMarker>()> read_marker;
    std::function<bool(Int128 set_at_ms)> marker_expired;
    std::function<boost::asio::awaitable<bool>(std::string host, std::uint16_t port)> port_alive;
    std::function<std::chrono::steady_clock::time_point()> now;
};

class SuspectRecord;

// Whether the console user's proxy setting is a residue: a dead loopback proxy that the owner
// marker claims, seen twice at least 30 seconds apart (once suffices at pre-shutdown).
boost::asio::awaitable<ResidueVerdict> check_residue(CheckMode mode);
boost::asio::awaitable<ResidueVerdict> check_residue(CheckMode mode, ResidueInputs inputs,
                                                     SuspectRecord& record);

// The inputs of this system: its console user, the marker file, the probe, the steady clock.
ResidueInputs system_residue_inputs();

}  // namespace orvanta
