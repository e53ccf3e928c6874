#pragma once
// The stages an update passes through outside the engine, one interface each, in the order an
// update meets them: it is fetched (`EngineFetchStage`), unpacked and read
// (`EngineUnpackStage`), judged (`EngineJudgeStage`), installed (`EngineInstallStage`); what the
// engine must keep goes to `EngineRememberStage`, and what concerns the person and their running
// applications to `EnginePersonStage`. The engine calls nothing of that kind in any other way.
//
// Each operation keeps the name the engine's description gives it. An operation with a body here
// is optional and its body is the safe answer (false, nothing, a logged refusal); a pure one is
// required. Two defaults refuse and log instead of succeeding silently:
// `EnginePersonStage::explainAdministratorPrompt` answers false and
// `EngineRememberStage::rememberRefusal` logs the refusal it had nowhere to keep.
//
// Calls: an operation that takes an `EngineRunContext` may block; the engine calls it without its
// lock, from the item's task on the pool, and it honours the context's stop by returning early or
// throwing `CancelledError`. `readInstalled`, `classify`, the preference writes
// (`recordSatisfied`, `rememberRefusal`, `adoptIdentifier`) and settings of `EngineRememberStage`,
// `isRunning`, `relaunch`, `needsAdmin` and `appleSiliconFloor` also run without the lock. The
// other operations may run while the engine's lock is held: they return quickly and never call back
// into the engine (doing so throws std::logic_error). Progress callbacks may come from any thread.
//
// Thread contract: every operation may be called from any thread.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/downloads/DownloadedArtifact.hpp"
#include "QuellmarkCore/downloads/ExtractError.hpp"
#include "QuellmarkCore/downloads/TransferProgress.hpp"
#include "QuellmarkCore/engine/EngineDependencyTypes.hpp"
#include "QuellmarkCore/install/InstallerConfig.hpp"
#include "QuellmarkCore/install/PackagedAppVersion.hpp"
#include "QuellmarkCore/install/Payload.hpp"
#include "QuellmarkCore/install/RefusedRelease.hpp"
#include "QuellmarkCore/install/ServedFile.hpp"
#include "QuellmarkCore/install/TrustPolicy.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/preferences/StoredValues.hpp"
#include "QuellmarkCore/privileged/InstallerRouteNotes.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwap.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

/// One entry of a privileged batch: an application bundle swapped from an archive, or a flat
/// package installed as root; the record the root script is assembled from.
using PrivilegedBatchEntry = PrivilegedSwap::BatchEntry;

namespace engine_stage {
using Location = std::filesystem::path;
using Run = EngineRunContext;
using Progress = std::function<void(const TransferProgress&)>;
/// An error as the engine caught it.
using Error = std::exception_ptr;
}  // namespace engine_stage

/// Fetching the download: from the network, or a copy the shared downloads folder holds; and what
/// happens to a download once its install landed.
class EngineFetchStage {
  public:
    using Location = engine_stage::Location;
    using Run = engine_stage::Run;
    using Progress = engine_stage::Progress;

    virtual ~EngineFetchStage();
    virtual DownloadedArtifact download(const AvailableUpdate& update, Progress progress,
                                        const Run& run) = 0;
    /// A copy of the download the shared folder holds; none by default.
    virtual std::optional<DownloadedArtifact> sharedDownload(const AvailableUpdate& update,
                                                             const Progress& progress,
                                                             const Run& run);
    /// Offers a landed download to the shared folder; nothing by default.
    virtual void shareDownload(const DownloadedArtifact& artifact, const AvailableUpdate& update);
    /// Keeps a landed download where the person asked; none by default.
    virtual std::optional<KeptDownloadOutcome> keepDownload(const DownloadedArtifact& artifact,
                                                            const AvailableUpdate& update);
    /// What the server declares about the download; unreachable by default.
    virtual ServedFileProbe probeServedFile(const Url& download, const Run& run);
};

/// Unpacking the download and reading bundles: what the payload is, the installed copy as it is
/// now, and the payload's files once the update has ended.
class EngineUnpackStage {
  public:
    using Location = engine_stage::Location;
    using Run = engine_stage::Run;

    virtual ~EngineUnpackStage();
    virtual ExtractedPayload extract(const Location& download, const InstalledApp& app,
                                     const Run& run) = 0;
    virtual Payload classify(const Location& payload, const std::string& id) = 0;
    virtual std::optional<InstalledApp> readInstalled(const Location& bundle) = 0;
    virtual std::optional<std::string> bundleMark(const Location& bundle) = 0;
    /// What the flat package says it installs for `app`, read with the scanner's rules. Blocks
    /// while it reads the package; never throws for a package it cannot read (that is a reading).
    virtual PackagedAppVersion::Reading readPackagedVersion(const Location& package,
                                                            const InstalledApp& app,
                                                            const Run& run) = 0;
    /// The refusal of an installer of `other`, a separate product from the app named `appName`.
    virtual std::string separateProductRefusal(const std::string& appName,
                                               const std::string& other) = 0;
    /// Deletes what the application's update downloaded and unpacked; nothing by default.
    virtual void discardPayload(const std::string& id);
    /// Lets go of disk images a landed hand-off lent; nothing by default.
    virtual void releaseDiskImages(const std::string& id);
};

/// Judging the payload: trust, signatures, assessments and what the machine can run. Operations
/// that take two bundle locations take the installed copy's first.
class EngineJudgeStage {
  public:
    using Location = engine_stage::Location;
    using Run = engine_stage::Run;

    virtual ~EngineJudgeStage();
    virtual TrustDecision decideTrust(const Location& installed, const Location& incoming,
                                      const Run& run) = 0;
    virtual TrustDecision decidePackageTrust(const Location& installed, const Location& package,
                                             const Run& run) = 0;
    virtual std::optional<std::string> installedTeamID(const Location& bundle, const Run& run) = 0;
    virtual bool assessInstallerPackage(const Location& package, const Run& run) = 0;
    virtual bool assessHandoffPayload(const Location& payload, const Run& run) = 0;
    /// False by default: nothing proves the two copies are the same signed code.
    virtual bool sameSignedCode(const Location& a, const Location& b, const Run& run);
    virtual std::optional<AllowedSourcesRefusal> explainAssessmentRefusal(const Location& installed,
                                                                          const Location& package,
                                                                          const Run& run);
    virtual bool verifyInstallerApp(const Location& installed, const Location& installer,
                                    const Run& run);
    virtual PrivilegedHelperDeclaration liveHelper(const Location& installed,
                                                   const Location& incoming, const Run& run);
    virtual IdentifierChangeVerdict decideIdentifierChange(const Location& installed,
                                                           const Location& incoming,
                                                           const Run& run);
    /// False by default: a rotated key is not proved.
    virtual bool proveKeyRotation(const AvailableUpdate& update, const Location& payload,
                                  const Location& archive, const Run& run);
    /// The lowest version known to need Apple silicon; none by default.
    virtual std::optional<std::string> appleSiliconFloor(const std::string& bundleID);
    virtual std::string runningOS();
    virtual std::int32_t runningArchitecture();
    /// Whether replacing the installed copy needs administrator rights.
    virtual bool needsAdmin(const InstalledApp& app) = 0;
};

/// Installing: the direct swap, the administrator batch, where bundles really are and the news
/// that an installed copy changed.
class EngineInstallStage {
  public:
    using Location = engine_stage::Location;
    using Run = engine_stage::Run;

    virtual ~EngineInstallStage();
    virtual InstallResult installDirect(const Location& payload, const InstalledApp& app,
                                        const InstallIntent& intent, const Run& run) = 0;
    virtual PrivilegedSwap::BatchReply runPrivileged(
        const std::vector<PrivilegedBatchEntry>& entries, const Run& run) = 0;
    virtual Location backupURL(const InstalledApp& app) = 0;
    /// Tells the rest of the program that these applications' installed copies changed.
    virtual void noteMutation(const std::set<std::string>& ids, const Run& run) = 0;
    /// The folders scanned for applications; none by default.
    virtual std::vector<Location> scanLocations();
    virtual bool rootWorkRunsInInstaller();
    /// The form the file system stores a folder's path in; names are kept as given here.
    virtual std::string storedPathForm(const std::string& path);
    /// Required: the folder reading belongs to the platform layer of the environment.
    virtual AppFolderReading readFolder(const Location& folder) = 0;
};

/// What the engine keeps between runs, and the settings it reads.
class EngineRememberStage {
  public:
    virtual ~EngineRememberStage();
    virtual void recordSatisfied(const std::string& id, const SatisfiedRelease& release) = 0;
    virtual void rememberVendorPayload(const std::string& id, const std::filesystem::path& payload,
                                       const std::optional<std::string>& mark) = 0;
    virtual void rememberVendorVerdict(const std::string& id,
                                       const std::filesystem::path& payload) = 0;
    /// Logs what it could not keep by default (a quiet drop would let the release be tried again).
    virtual void rememberRefusal(const std::string& id, const RefusedRelease& refusal);
    virtual void adoptIdentifier(const std::string& oldID, const std::string& newID);
    virtual bool oneAppAtATime();
    virtual bool alwaysForceQuits(const InstalledApp& app);
    virtual bool reviewsInstallerPackages();
    virtual std::optional<UnattendedRunPolicy::StartRefusal> scheduledStartRefusal();
    virtual std::optional<UnattendedRunPolicy::StartRefusal> scheduledUpdateStartRefusal(
        const AvailableUpdate& update);
};

/// The person and their running applications: quitting and reopening, questions, hand-offs to
/// the desktop and the words errors are told in.
class EnginePersonStage {
  public:
    using Location = engine_stage::Location;
    using Run = engine_stage::Run;
    using Error = engine_stage::Error;

    virtual ~EnginePersonStage();
    virtual bool isRunning(const InstalledApp& app) = 0;
    virtual bool quit(const InstalledApp& app, const Run& run) = 0;
    virtual bool forceQuit(const InstalledApp& app, const Run& run);
    virtual bool runsInMenuBar(const InstalledApp& app, const Run& run);
    virtual std::vector<std::int32_t> runningProcesses(const InstalledApp& app, const Run& run);
    virtual void stopAppsOwnInstaller(const InstalledApp& app, const Run& run);
    virtual void relaunch(const InstalledApp& app) = 0;
    virtual void openInstaller(const Location& payload) = 0;
    /// Nothing is opened for review by default.
    virtual bool opensPackagesForReview() const;
    virtual void openPackageForReview(const Location& package);
    virtual bool confirmPasswordPrompt(int appCount, const Run& run) = 0;
    /// Refuses and logs by default: agreeing on the person's behalf would let a missing prompt
    /// wave a password request through.
    virtual bool explainAdministratorPrompt(const std::vector<InstalledApp>& apps, const Run& run);
    virtual std::string friendlyError(const Error& error) = 0;
    /// The shared failure wording's next step by default.
    virtual std::optional<std::string> errorNextStep(const Error& error);
};

}  // namespace quellmark
