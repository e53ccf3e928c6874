#pragma once
// What the Mac App Store's agent says it is offering on this Mac: the updates waiting in its own
// database and when it last asked the store for updates, with the judgement of whether the store
// offers an update for one application here (`StoreOfferVerdict`). The three static readers turn
// the database tool's output and the agent's preferences file into those facts; the reader that
// runs the tool is `AppStoreOfferReader`.
// Thread contract: a plain value and pure functions; any thread.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/models/StoreOfferVerdict.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

class AppStoreOfferLedger {
  public:
    /// How recent the agent's last check must be for its silence to count.
    static constexpr std::chrono::seconds freshness{604'800};
    /// How long after a release the agent's check must come before its silence counts.
    static constexpr std::chrono::seconds listingGrace{86'400};

    /// The key of the agent's preferences that holds its last check for updates.
    static constexpr std::string_view kLastCheckKey = "LastUpdatesCheck";

    /// One update the agent lists as waiting to be installed.
    struct WaitingUpdate {
        /// As the agent stores it, in its own letter case.
        std::string bundleID{};
        std::optional<std::int64_t> storeID{};
        std::optional<std::string> macVersion{};
        std::optional<std::int64_t> macSizeBytes{};
        std::optional<std::string> iOSVersion{};
        std::optional<std::int64_t> iOSSizeBytes{};
        std::optional<bool> macRunsOnIntel{};

        friend bool operator==(const WaitingUpdate&, const WaitingUpdate&) = default;
    };

    /// Each update filed under its lower-cased identifier; of two that share one, the earlier in
    /// the list wins.
    AppStoreOfferLedger(const std::vector<WaitingUpdate>& waiting, std::optional<Date> checkedAt);
    /// Identifiers only, every other fact absent (of identifiers that differ only in letter case,
    /// one wins).
    AppStoreOfferLedger(const std::set<std::string>& offeredBundleIDs,
                        std::optional<Date> checkedAt);

    /// Lower-cased identifier -> its waiting update.
    const std::map<std::string, WaitingUpdate>& waiting() const noexcept { return waiting_; }
    /// When the agent last asked the store for updates.
    const std::optional<Date>& checkedAt() const noexcept { return checkedAt_; }

    /// The waiting update of `bundleID`, in any letter case.
    std::optional<WaitingUpdate> waitingUpdate(std::string_view bundleID) const;
    /// Every waiting update, ordered by lower-cased identifier.
    std::vector<WaitingUpdate> waitingUpdates() const;

    /// Whether the store offers an update of `bundleID` here, for a version the store released at
    /// `releasedAt` (when known): offered when the agent lists it; otherwise not listed yet when
    /// the agent's check came before or within `listingGrace` after the release, not offered when
    /// the check is less than `freshness` old, and unconfirmed when there is no check time, it
    /// lies in the future, or it is stale.
    StoreOfferVerdict verdict(std::string_view bundleID, std::optional<Date> releasedAt,
                              Date now) const;
    /// The stricter judgement for Mac applications: offered when listed; not offered only when
    /// the agent's check came at least `freshness` after the release and lies less than
    /// `freshness` before `now` (not in the future); otherwise no judgement.
    std::optional<StoreOfferVerdict> verdictForMacApp(std::string_view bundleID,
                                                      std::optional<Date> releasedAt,
                                                      Date now) const;

    /// The plain query's output: one identifier a line, spaces and tabs trimmed, empty lines
    /// dropped.
    static std::set<std::string> bundleIDsFromRows(std::string_view rows);
    /// The detail query's JSON output: an empty list for empty output (nothing waits); nothing
    /// when it is not a JSON array of objects. Rows without an identifier are dropped; every
    /// other field that cannot be read is left absent.
    static std::optional<std::vector<WaitingUpdate>> waitingUpdatesFromJSON(
        std::string_view jsonText);
    /// "LastUpdatesCheck" of the agent's preferences (any property-list format) when it is a
    /// date.
    static std::optional<Date> lastCheckFromPreferences(std::string_view preferencesBytes);

    friend bool operator==(const AppStoreOfferLedger&, const AppStoreOfferLedger&) = default;

  private:
    std::map<std::string, WaitingUpdate> waiting_;
    std::optional<Date> checkedAt_{};
};

}  // namespace quellmark
