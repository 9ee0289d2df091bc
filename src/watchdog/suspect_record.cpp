/*
 * Keeps one pending suspicion for the whole process behind a mutex, so each observe, clear or read
 * sees the slot whole.
 */
#include "watchdog/suspect_record.hpp"

namespace orvanta {

SuspectRecord& SuspectRecord::process_wide() {
    static SuspectRecord record;
    return record;
}

ResidueVerdict SuspectRecord::observe_dead(std::string_view sid, std::string_view proxy_server,
                                           std::chrono::steady_clock::time_point now,
                                           CheckMode mode) {
    const std::lock_guard lock(mutex_);
    // A reading earlier than first_seen gives a negative age, which never confirms.
    const bool confirmed = slot_ && slot_->sid == sid && slot_->proxy_server == proxy_server &&
                           now - slot_->first_seen >= CONFIRMATION_AGE;
    if (confirmed || mode == CheckMode::PreShutdown) {
        // The slot is emptied on confirmation, so the next dead sighting starts a fresh wait
        // instead of confirming at once.
        slot_.reset();
        return Residue{std::string(sid)};
    }
    // An unconfirmed sighting always overwrites the slot, even with the same user and text. Seen
    // at 0s, 20s and 45s, the setting never confirms: 45 − 20 < 30.
    slot_ = Suspicion{std::string(sid), std::string(proxy_server), now};
    return Suspected{};
}

void SuspectRecord::clear() {
    const std::lock_guard lock(mutex_);
    slot_.reset();
}

std::optional<SuspectRecord::Suspicion> SuspectRecord::current() const {
    const std::lock_guard lock(mutex_);
    return slot_;
}

}  // namespace orvanta
