#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "watchdog/residue_check.hpp"

namespace orvanta {

// The last dead loopback proxy setting that was seen, kept until a second sighting confirms it.
class SuspectRecord {
  public:
    struct Suspicion {
        std::string sid;
        // Exactly as read from the registry.
        std::string proxy_server;
        std::chrono::steady_clock::time_point first_seen;
        bool operator==(const Suspicion&) const = default;
    };

    static constexpr std::chrono::seconds CONFIRMATION_AGE{30};

    // The one record of the process, created empty on first use.
    static SuspectRecord& process_wide();

    // The decision for a setting seen dead at `now`: Residue when a record of the same user and
    // the same ProxyServer text is at least CONFIRMATION_AGE old, or at once in PreShutdown mode
    // (the slot is emptied); otherwise the sighting becomes the record and the answer is
    // Suspected.
    ResidueVerdict observe_dead(std::string_view sid, std::string_view proxy_server,
                                std::chrono::steady_clock::time_point now, CheckMode mode);
    void clear();
    std::optional<Suspicion> current() const;

  private:
    mutable std::mutex mutex_;
    std::optional<Suspicion> slot_;
};

}  // namespace orvanta
