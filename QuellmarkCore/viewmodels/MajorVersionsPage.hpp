#pragma once
// The page of major-version upgrades: the digest's major upgrades (less the ones the person
// marked as routine) and the up-to-date applications whose sources announce an upgrade that is
// published apart from their updates (a new major or a successor application). The sidebar shows
// its `count`, the page its `rows` and `subtitle`.
//
// Thread contract: a plain value built on the main thread; no state of its own.

#include <cstddef>
#include <string>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/viewmodels/Digest.hpp"

namespace quellmark {

struct MajorVersionsPage {
    using Statuses = std::vector<ScanResult::StoredStatus>;

    /// The digest's major upgrades less routine major bumps.
    std::vector<AvailableUpdate> updates;
    /// The up-to-date rows that announce a separate upgrade, in the order of the statuses.
    Statuses announced;
    /// How many of `updates` still wait.
    std::size_t waitingUpdates = 0;

    MajorVersionsPage() = default;
    MajorVersionsPage(const Digest& digest, const Statuses& statuses,
                      const UpdatePreferences& preferences, Date now);

    /// Up to date with no update, not ignored (by id or Finder tag), its first announcing
    /// report's upgrade worth showing, not held by a snooze or a skip of that version, and its
    /// successor not installed already.
    static bool announcesSeparateUpgrade(const ScanResult::StoredStatus& status,
                                         const UpdatePreferences& preferences,
                                         const Statuses& among, Date now);

    /// The waiting updates and the announced rows together: what the sidebar shows.
    std::size_t count() const noexcept { return waitingUpdates + announced.size(); }
    /// The statuses whose application has one of `updates`, in their order, then `announced`.
    Statuses rows(const Statuses& statuses) const;
    /// The shown rows counted: waiting updates, announced upgrades, or both joined by " · ".
    static std::string subtitle(const Statuses& shown, const Digest& digest);

    friend bool operator==(const MajorVersionsPage&, const MajorVersionsPage&) = default;
};

}  // namespace quellmark
