#pragma once
// What the session start and the rescans call that other parts of the program own: the
// background checker, the login item, the sharing notice, the vendor-installer watch, temporary
// files and housekeeping, Steam, the installer notice, system updates, betas, the library pages,
// the preference sweeps after a scan, Homebrew's catalogue and workspace, updates found on disk,
// the unattended run after a check and the maker's service.
//
// Every member may be absent. An absent one is logged once per controller as not available
// here, and the step takes its plain way on (nothing swept, nothing detected, nothing resumed);
// none of them pretends to have done its work.
//
// Thread contract: the members marked "pool" are called on a worker thread, may block and get
// the rescan's stop; every other member is called on the main thread and must not block.

#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/scanning/RunningCopy.hpp"
#include "QuellmarkCore/scanning/coordinator/ElsewhereUpdates.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"

namespace quellmark {

struct SessionServices {
    /// Which installer-component notice is due at the session start.
    enum class InstallerNotice { addAgain, newOptional, finishAdding };

    // --- The session start ---
    /// Seeds the background checker's memory of automatic installing, when it has none.
    std::function<void(bool autoInstallEnabled)> seedBackgroundChecker;
    /// Brings the login item in line with the choice to run only while open.
    std::function<void()> reconcileBackgroundPresence;
    std::function<void()> discloseSharingIfNeeded;
    /// Pool: removes temporary files older than the age, in seconds.
    std::function<void(double olderThanSeconds, std::stop_token)> sweepTemporaryFiles;
    std::function<void()> startDailyHousekeeping;
    /// Whether Steam's library is on this computer, and its refresh.
    std::function<bool()> steamAvailable;
    std::function<void()> refreshSteam;
    /// Pool: the installer-component notice due, given whether the launch's migration found a
    /// returning install; none when nothing is due. Not asked when the launch recorded nothing.
    std::function<std::optional<InstallerNotice>(bool returningInstall, std::stop_token)>
        installerMigration;
    std::function<void()> startBackgroundChecker;
    /// The running copy of this program, for the restore of the stored scan.
    std::function<std::optional<RunningCopy>()> runningCopy;
    /// Pool: the engine watches the update again for the vendor installer opened before.
    std::function<void(const AvailableUpdate&, const std::optional<std::string>& markAtHandoff,
                       std::stop_token)>
        resumeWatching;

    // --- After scans ---
    std::function<void(bool force)> refreshSystemUpdates;
    std::function<void()> checkEveryAppForBeta;
    std::function<void(const ScanResult::StoredStatus&)> checkForBeta;
    /// Empties the per-application version facts (version histories, unvouchable versions, beta
    /// finds and catalogues) of one application, or of every one (none).
    std::function<void(const std::optional<std::string>& id)> forgetVersionFacts;
    /// The library pages' refreshes after a full rescan; `fresh` asks GitHub afresh.
    std::function<void(bool fresh)> refreshLibraries;
    /// Pool: the sweep of stored refusals over the scan (probing download addresses), and the
    /// put-back of applications' own updaters; each gives the ids whose settings it changed in
    /// "preferences.json".
    std::function<std::vector<std::string>(const ScanResult&, std::stop_token)> sweepInstalledBuilds;
    std::function<std::vector<std::string>(const ScanResult&)> putBackOwnUpdaters;
    /// The unattended run after a check the person asked for, with automatic installing on.
    std::function<void(const ScanResult&, const UpdatePreferences&)> runAutomaticUpdates;
    std::function<void(const ScanResult&)> askRequestStates;
    std::function<void(const ScanResult&)> shareCoverage;

    // --- Homebrew ---
    /// Pool: Homebrew's catalogue counts as never read before the next read.
    std::function<void()> forgetCatalogueAge;
    /// A Homebrew operation runs or its rescans are landing.
    std::function<bool()> homebrewBusy;

    // --- Updates found on disk ---
    /// Pool: reads the bundles of rows offering an update.
    std::function<ElsewhereUpdates::Detection(const ScanResult&, const AppUpdateStates&,
                                              std::stop_token)>
        detectElsewhere;
    /// The result with the moves recorded (equal when none applies).
    std::function<ScanResult(const ScanResult&, const std::vector<ElsewhereUpdates::Move>&)>
        recordingElsewhere;
    /// The moves to announce, leaving out dismissed versions and updates not offered.
    std::function<std::vector<ElsewhereUpdates::Move>(const std::vector<ElsewhereUpdates::Move>&,
                                                      const UpdatePreferences&)>
        announcedElsewhere;
};

}  // namespace quellmark
