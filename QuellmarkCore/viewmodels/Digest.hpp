#pragma once
// The digest of the updates one scan offers: which need the person's attention and which install
// plainly, how many still wait, how much there is to download, which of them "Update All" runs
// now and which wait for a decision first. Built once per scan, preferences and settled set; every
// member is a pure function of the stored fields and its arguments.
//
// Two rules recur: an update counts when it is not reported by other Macs and the App Store (when
// it has a say) offers it here; it waits when it counts and its application has not settled
// since the scan. Both item lists hold every offered update; each member filters as it says.
//
// Thread contract: a plain value; any thread.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/viewmodels/DigestItem.hpp"
#include "QuellmarkCore/viewmodels/DigestModel.hpp"
#include "QuellmarkCore/viewmodels/FirstSeenOffers.hpp"
#include "QuellmarkCore/viewmodels/UpdateListOrder.hpp"

namespace quellmark {

class Digest {
  public:
    using Settled = std::set<std::string, std::less<>>;
    using UpdateTest = std::function<bool(const AvailableUpdate&)>;
    using ItemTest = std::function<bool(const DigestItem&)>;

    std::vector<DigestItem> needsAttention;
    std::vector<DigestItem> straightforward;
    std::size_t uncoveredCount = 0;
    std::int64_t knownBytes = 0;
    std::size_t passwordCount = 0;
    std::size_t storeCount = 0;
    Settled settled;
    UpdateNameRank nameRank;  // over `needsAttention` then `straightforward`
    std::vector<PinnedUpdate> pinned;

    /// The empty digest of the time before the first scan.
    Digest() = default;
    Digest(std::vector<DigestItem> needsAttention, std::vector<DigestItem> straightforward,
           std::size_t uncoveredCount, std::int64_t knownBytes, std::size_t passwordCount,
           std::size_t storeCount, Settled settled, std::vector<PinnedUpdate> pinned);

    bool isWaiting(const AvailableUpdate& update) const;
    std::size_t waitingCount(const std::vector<AvailableUpdate>& updates) const;
    /// The waiting updates of all items.
    std::size_t totalCount() const;
    /// The waiting updates that are not App Store updates, in item order.
    std::vector<AvailableUpdate> allUpdates() const;
    /// `allUpdates` followed by the waiting App Store updates.
    std::vector<AvailableUpdate> waitingUpdates() const;
    /// The waiting updates in the list order, App Store updates last.
    std::vector<AvailableUpdate> waitingUpdates(UpdateListOrder order,
                                                const FirstSeenOffers& firstSeen) const;
    /// The updates of all items whose major number rises, waiting or not.
    std::vector<AvailableUpdate> majorUpgrades() const;
    std::vector<AvailableUpdate> majorUpgrades(const Settled& excludingRoutine) const;
    /// What "Update All" installs now: the direct updates with a download, verifiable, not
    /// refused, not an implausible jump and (unless `includingMajors`) no major upgrade; then the
    /// App Store updates that pass the last two and `storeInApp`.
    std::vector<AvailableUpdate> runnableUpdates(bool includingMajors,
                                                 const UpdateTest& storeInApp) const;
    /// Items that wait for the person: a changed identity, or a vendor installer handed off to
    /// the vendor that does not open for review.
    std::vector<DigestItem> decisions(const UpdateTest& handsOffToVendor) const;
    /// Something waits and every item of it waits for such a decision.
    bool allBlocked(const UpdateTest& handsOffToVendor) const;
    /// Whole minutes to download `knownBytes` at the rate, at least 1.
    std::int64_t estimatedMinutes(std::int64_t bytesPerSecond) const;
    /// The rows the Digest page lists (the settled set plays no part).
    ListedRows listedRows(const ItemTest& matching, bool hidingSelfUpdating) const;
    /// None of the items asks the person anything (a missing download, no way to verify it, a
    /// refusal); App Store items never ask.
    static bool handledWithoutAsking(const std::vector<DigestItem>& items);

    friend bool operator==(const Digest&, const Digest&) = default;

  private:
    std::vector<const DigestItem*> allItems() const;
    std::vector<const DigestItem*> waitingItems() const;
};

}  // namespace quellmark
