#pragma once
// The rules that settle what the engine reports, what the held scan offers and what is on disk
// now, while those three readings disagree during and after an install run: which row state the
// engine's report still supports, which applications' offers have landed (the settled set of the
// digest and the counts), which moment a disk reading belongs to, the counts and notification
// title of a finished run, the failure a summary names; and which earlier releases an
// application may be put back to.
//
// Every map is keyed by `InstalledApp::id`. Version texts compare by `AppVersion`; a blank or
// absent text counts as empty.
//
// Thread contract: static pure functions and plain values; any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/engine/UpdateRunDiagnostic.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

class RunReconciliation {
  public:
    using States = AppUpdateStates;
    using Texts = std::map<std::string, std::string>;
    using Times = std::map<std::string, Date>;
    using IDs = std::set<std::string>;
    using Diagnostics = std::map<std::string, UpdateRunDiagnostic>;

    RunReconciliation() = delete;

    /// The build numbers of one scan that the rules compare. Every text is trimmed of white
    /// space and line breaks; blank ones are left out.
    struct BuildReadings {
        Texts offered;             // the offered release's build, per offered application
        Texts onDisk;              // the installed build (the Gecko build ID where it applies)
        IDs offeredAsBuildNumber;  // offers to read against the installed build number
        friend bool operator==(const BuildReadings&, const BuildReadings&) = default;
    };

    /// What is known of one application besides the engine's state (`rowState`'s inputs).
    struct RowReading {
        std::optional<std::string> offering;      // the version the held scan offers
        std::optional<std::string> offeredBuild;  // `BuildReadings::offered`
        std::optional<std::string> onDisk;        // the installed short version in the scan
        std::optional<std::string> onDiskBuild;   // `BuildReadings::onDisk`
        std::optional<Date> readAt;               // `readingTime`
        std::optional<Date> landedAt;            // when the engine was noted reporting it installed
        std::optional<std::string> landedBuild;  // the build noted at that moment
        std::optional<std::string> bundleID;
        bool offerIsBuildNumber = false;  // `BuildReadings::offeredAsBuildNumber` holds it
    };

    struct Summary {
        std::int64_t succeeded = 0;
        std::int64_t failed = 0;
        std::int64_t skipped = 0;
        std::int64_t waiting = 0;
        friend bool operator==(const Summary&, const Summary&) = default;
    };

    /// The later of the scan time and the application's reread time (the reread time on a tie);
    /// whichever is present; none without either.
    static std::optional<Date> readingTime(std::string_view id, std::optional<Date> scannedAt,
                                           const Times& rereadAt);
    /// Empty readings without a scan.
    static BuildReadings buildReadings(const ScanResult* scan);

    /// A reading taken after the landing shows an older version than the one that landed (and
    /// not the landed release under another spelling of its build).
    static bool wentBack(std::string_view from, std::optional<std::string_view> landedBuild,
                         std::optional<Date> landedAt, std::optional<std::string_view> onDisk,
                         std::optional<std::string_view> onDiskBuild, std::optional<Date> readAt,
                         std::optional<std::string_view> bundleID);
    /// The version on disk is the one the engine reports it installed.
    static bool isOurInstall(const std::optional<AppUpdateState>& state,
                             std::optional<std::string_view> onDisk, std::string_view build,
                             std::optional<std::string_view> bundleID);

    /// The state the row shows: an installed state gives way (none) when the application went
    /// back after the landing, when the scan offers something newer than what landed, or when a
    /// fresh reading shows an older build of the landed version; any other state stands.
    static std::optional<AppUpdateState> rowState(const std::optional<AppUpdateState>& state,
                                                  const RowReading& reading);
    /// The applications whose installed state still stands, by `rowState` over the maps.
    static IDs settled(const States& states, const Texts& offering, const Texts& offeredBuilds,
                       const Texts& onDisk, const Texts& onDiskBuilds, std::optional<Date> readAt,
                       const Times& rereadAt, const Times& landedAt, const Texts& landedBuilds,
                       const IDs& buildNumberOffers);

    /// The counts of a finished run over its identifiers; none while any of them is still going
    /// (an App Store install under way included) or when nothing is counted.
    static std::optional<Summary> summary(const States& states, const IDs& ids,
                                          const Diagnostics& diagnostics);
    /// The title of the notification about a finished run.
    static std::string notificationTitle(std::int64_t installed, std::int64_t waiting,
                                         std::int64_t skipped, std::int64_t failed,
                                         std::int64_t installsWhenQuit);
    /// Of the listed failures, the one whose display name (else its identifier) sorts first as
    /// plain text, the smaller identifier on a tie.
    static std::optional<std::string> failureToShow(
        const std::vector<std::string>& failures, const Texts& names,
        const std::function<bool(const std::string&)>& listed);
};

class RollbackOffer {
  public:
    RollbackOffer() = delete;

    /// The releases, in order, that are older than the installed copy (by version, else by
    /// build); never a release read as a build number, never the installed version when no
    /// build tells the two apart.
    static std::vector<RemoteRelease> choosable(const std::vector<RemoteRelease>& from,
                                                const InstalledApp& installed);
};

}  // namespace quellmark
