#pragma once
// Why a scan runs, and what the scan does besides scanning for each reason: revalidate GitHub's
// answers, forget the age of Homebrew's catalogue, force the refresh of system updates, start an
// automatic update run. The controller's full rescan and its rescan of changed applications take
// one.
//
// Thread contract: a plain value and pure functions; any thread.

#include <array>
#include <cstdint>

namespace quellmark {

enum class ScanTrigger : std::uint8_t {
    personAsked,       // Check for Updates, the digest's Check Again, the connections page's first
                       // check
    stale,             // the cached scan is older than `kStaleScanSeconds` when the controller
                       // starts
    updatedElsewhere,  // applications changed on disk outside the program, or a running copy of
                       // an application moved
    rolledBack,        // an undo put earlier versions back
    sourcesChanged,    // the update sources changed
    beforeUpdateAll,   // Update All is about to run
};

/// Every case in declaration order.
inline constexpr std::array<ScanTrigger, 6> kAllScanTriggers = {
    ScanTrigger::personAsked,    ScanTrigger::stale,          ScanTrigger::updatedElsewhere,
    ScanTrigger::rolledBack,     ScanTrigger::sourcesChanged, ScanTrigger::beforeUpdateAll,
};

/// The age past which the cached scan is `stale` when the controller starts.
inline constexpr int kStaleScanSeconds = 300;

/// The scan's requests revalidate GitHub's answers instead of taking them from the cache, and so
/// does the refresh of AI plug-ins after it: when the person asked, and before Update All.
constexpr bool asksGitHubAfresh(ScanTrigger trigger) noexcept {
    return trigger == ScanTrigger::personAsked || trigger == ScanTrigger::beforeUpdateAll;
}
/// Homebrew's catalogue counts as never read before the scan. Only a change of sources leaves
/// it: the catalogue has not moved then.
constexpr bool forgetsHomebrewCatalogueAge(ScanTrigger trigger) noexcept {
    return trigger != ScanTrigger::sourcesChanged;
}
/// The refresh of system updates after the scan is forced.
constexpr bool forcesSoftwareUpdate(ScanTrigger trigger) noexcept {
    return trigger == ScanTrigger::personAsked;
}
/// An automatic update run follows the scan.
constexpr bool startsAutomaticRun(ScanTrigger trigger, bool autoInstallEnabled) noexcept {
    return trigger == ScanTrigger::personAsked && autoInstallEnabled;
}

}  // namespace quellmark
