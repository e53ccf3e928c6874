#pragma once
// Why a scan runs, and what the scan does besides scanning for each reason: revalidate GitHub's
// answers, forget the age of Homebrew's catalogue, force the refresh of system updates, start an
// automatic update run. The controller's full rescan and its rescan of changed applications take
// one.
//
// Thread contract: a plain value; any thread.

#include <array>
#include <cstdint>

namespace quellmark {

struct ScanTrigger {
    enum Value : std::uint8_t {
        personAsked,       // Check for Updates, the digest's Check Again, the first check of the
                           // connections page
        stale,             // the cached scan is older than `staleAfter` when the controller starts
        updatedElsewhere,  // applications changed on disk outside the program, or a running copy
                           // of an application moved
        rolledBack,        // an undo put earlier versions back
        sourcesChanged,    // the update sources changed
        beforeUpdateAll,   // Update All is about to run
    };

    static constexpr std::array<Value, 6> allCases = {
        personAsked, stale, updatedElsewhere, rolledBack, sourcesChanged, beforeUpdateAll,
    };
    /// The age, in seconds, past which the cached scan is `stale` when the controller starts.
    static constexpr int staleAfterSeconds = 300;

    Value value = personAsked;

    constexpr ScanTrigger(Value value = personAsked) noexcept : value(value) {}

    /// The scan's requests revalidate GitHub's answers instead of taking them from the cache, and
    /// so does the refresh of AI plug-ins after it.
    constexpr bool asksGitHubAfresh() const noexcept {
        return value == personAsked || value == beforeUpdateAll;
    }
    /// Homebrew's catalogue counts as never read before the scan. Only a change of sources
    /// leaves it: the catalogue has not moved then.
    constexpr bool forgetsHomebrewCatalogueAge() const noexcept { return value != sourcesChanged; }
    /// The refresh of system updates after the scan is forced.
    constexpr bool forcesSoftwareUpdate() const noexcept { return value == personAsked; }
    /// An automatic update run follows the scan.
    constexpr bool startsAutomaticRun(bool autoInstallEnabled) const noexcept {
        return value == personAsked && autoInstallEnabled;
    }

    friend constexpr bool operator==(ScanTrigger, ScanTrigger) = default;
};

}  // namespace quellmark
