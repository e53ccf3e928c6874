#pragma once
// Everything the update engine is given instead of reaching into the rest of the program: the
// network, the file system, trust decisions, quitting and reopening applications, privileged
// runs, preferences and the person's prompts. The engine copies the record once, when it is made,
// and calls nothing of that kind in any other way.
//
// Built with designated initialisers in declaration order; an operation left out takes its
// default. Operations without a default are required: the engine refuses a record that lacks one
// (`missingOperations` names them), so a wiring gap shows at start-up, not as a quiet no-op.
// Two defaults refuse and log instead of succeeding silently: `explainAdministratorPrompt` answers
// false, and `rememberRefusal` logs the refusal it had nowhere to keep. `errorNextStep` defaults to
// the shared failure wording's next step.
//
// Calls: synchronous operations run while the engine's lock is held (the engine is busy while
// they run, as with any of its own steps): they must return quickly and must never call back into
// the engine. Operations that take an `EngineRunContext` may block; the engine calls them without
// its lock, from the item's task on the pool, and they honour the context's stop by returning
// early or throwing `CancelledError`. Progress callbacks may be called from any thread.
//
// Thread contract: a value; copies are independent. Every operation may be called from any thread.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/downloads/DownloadedArtifact.hpp"
#include "QuellmarkCore/downloads/ExtractError.hpp"
#include "QuellmarkCore/downloads/TransferProgress.hpp"
#include "QuellmarkCore/engine/EngineDependencyTypes.hpp"
#include "QuellmarkCore/install/InstallerConfig.hpp"
#include "QuellmarkCore/install/Payload.hpp"
#include "QuellmarkCore/install/RefusedRelease.hpp"
#include "QuellmarkCore/install/ServedFile.hpp"
#include "QuellmarkCore/install/TrustPolicy.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/preferences/StoredValues.hpp"
#include "QuellmarkCore/privileged/InstallerRouteNotes.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwap.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

struct UpdateEngineDependencies {
    using Location = std::filesystem::path;
    using Run = EngineRunContext;
    using Progress = std::function<void(const TransferProgress&)>;
    /// An error as the engine caught it.
    using Error = std::exception_ptr;

    // Defaults that are more than a constant answer.
    static bool refuseAdministratorPrompt(const std::vector<InstalledApp>& apps, const Run& run);
    static std::optional<std::string> failureNextStep(const Error& error);
    static void logUnrememberedRefusal(const std::string& id, const RefusedRelease& refusal);
    /// The system's monotonic uptime in seconds.
    static double uptimeSeconds();

    std::function<bool(const InstalledApp&)> isRunning{};
    std::function<bool(const InstalledApp&, const Run&)> quit{};
    std::function<bool(const InstalledApp&)> needsAdmin{};
    std::function<DownloadedArtifact(const AvailableUpdate&, Progress, const Run&)> download{};
    std::function<ExtractedPayload(const Location& download, const InstalledApp&, const Run&)>
        extract{};
    std::function<Payload(const Location& payload, const std::string& id)> classify{};
    std::function<TrustDecision(const Location& installed, const Location& incoming, const Run&)>
        decideTrust{};
    std::function<TrustDecision(const Location& installed, const Location& package, const Run&)>
        decidePackageTrust{};
    std::function<std::optional<std::string>(const Location&, const Run&)> installedTeamID{};
    std::function<bool(const Location& package, const Run&)> assessInstallerPackage{};
    std::function<bool(const Location& payload, const Run&)> assessHandoffPayload{};
    std::function<InstallResult(const Location& payload, const InstalledApp&, const InstallIntent&,
                                const Run&)>
        installDirect{};
    std::function<PrivilegedSwap::BatchReply(const std::vector<PrivilegedBatchEntry>&, const Run&)>
        runPrivileged{};
    std::function<Location(const InstalledApp&)> backupURL{};
    std::function<bool(int appCount, const Run&)> confirmPasswordPrompt{};
    std::function<bool(const std::vector<InstalledApp>&, const Run&)> explainAdministratorPrompt =
        refuseAdministratorPrompt;
    std::function<void(const Location&)> openInstaller{};
    std::function<std::optional<InstalledApp>(const Location& bundle)> readInstalled{};
    std::function<std::optional<std::string>(const Location& bundle)> bundleMark{};
    std::function<bool(const Location&, const Location&, const Run&)> sameSignedCode =
        [](const Location&, const Location&, const Run&) { return false; };
    std::function<ServedFileProbe(const Url& download, const Run&)> probeServedFile =
        [](const Url&, const Run&) { return ServedFileProbe::unreachable(); };
    std::function<void(const InstalledApp&)> relaunch{};
    std::function<std::string(const Error&)> friendlyError{};
    std::function<std::optional<std::string>(const Error&)> errorNextStep = failureNextStep;
    std::function<void(const std::string& id, const SatisfiedRelease&)> recordSatisfied{};
    std::function<void(const std::string& id, const Location& payload,
                       const std::optional<std::string>& mark)>
        rememberVendorPayload{};
    std::function<void(const std::string& id, const Location& payload)> rememberVendorVerdict{};
    std::function<void(const std::string& id, const RefusedRelease&)> rememberRefusal =
        logUnrememberedRefusal;
    std::function<std::optional<std::string>(const std::string& bundleID)> appleSiliconFloor =
        [](const std::string&) { return std::optional<std::string>(); };
    std::function<void(const std::set<std::string>& ids, const Run&)> noteMutation{};
    std::function<double()> now = uptimeSeconds;
    /// The wall clock, only for dates that are stored (when a refusal was judged).
    std::function<Date()> wallClock = [] { return std::chrono::system_clock::now(); };
    std::function<std::string()> runningOS = InstallerConfig::defaultRunningOS;
    std::function<std::int32_t()> runningArchitecture = InstallerConfig::defaultRunningArchitecture;
    std::function<void(const std::string& id)> discardPayload = [](const std::string&) {};
    std::function<void(const std::string& id)> releaseDiskImages = [](const std::string&) {};
    std::function<std::optional<KeptDownloadOutcome>(const DownloadedArtifact&,
                                                     const AvailableUpdate&)>
        keepDownload = [](const DownloadedArtifact&, const AvailableUpdate&) {
            return std::optional<KeptDownloadOutcome>();
        };
    std::function<std::optional<DownloadedArtifact>(const AvailableUpdate&, Progress, const Run&)>
        sharedDownload = [](const AvailableUpdate&, const Progress&, const Run&) {
            return std::optional<DownloadedArtifact>();
        };
    std::function<void(const DownloadedArtifact&, const AvailableUpdate&)> shareDownload =
        [](const DownloadedArtifact&, const AvailableUpdate&) {};
    std::function<std::optional<AllowedSourcesRefusal>(const Location& installed,
                                                       const Location& package, const Run&)>
        explainAssessmentRefusal = [](const Location&, const Location&, const Run&) {
            return std::optional<AllowedSourcesRefusal>();
        };
    std::function<bool(const Location& installed, const Location& installer, const Run&)>
        verifyInstallerApp = [](const Location&, const Location&, const Run&) { return false; };
    std::function<PrivilegedHelperDeclaration(const Location& installed, const Location& incoming,
                                              const Run&)>
        liveHelper = [](const Location&, const Location&, const Run&) {
            return PrivilegedHelperDeclaration{};
        };
    std::function<IdentifierChangeVerdict(const Location& installed, const Location& incoming,
                                          const Run&)>
        decideIdentifierChange = [](const Location&, const Location&, const Run&) {
            return IdentifierChangeVerdict{};
        };
    std::function<bool(const AvailableUpdate&, const Location& payload, const Location& archive,
                       const Run&)>
        proveKeyRotation = [](const AvailableUpdate&, const Location&, const Location&,
                              const Run&) { return false; };
    std::function<void(const std::string& oldID, const std::string& newID)> adoptIdentifier =
        [](const std::string&, const std::string&) {};
    std::function<std::vector<Location>()> scanLocations = [] { return std::vector<Location>(); };
    std::function<bool()> rootWorkRunsInInstaller = [] { return false; };
    /// The form the file system stores a folder's path in; names are kept as given here.
    std::function<std::string(const std::string& path)> storedPathForm =
        [](const std::string& path) { return path; };
    /// Required here: the folder reading belongs to the platform layer of the environment.
    std::function<AppFolderReading(const Location& folder)> readFolder{};
    std::function<void(const InstalledApp&, const Run&)> stopAppsOwnInstaller =
        [](const InstalledApp&, const Run&) {};
    std::function<bool()> oneAppAtATime = [] { return false; };
    std::function<bool(const InstalledApp&, const Run&)> runsInMenuBar =
        [](const InstalledApp&, const Run&) { return false; };
    std::function<bool(const InstalledApp&, const Run&)> forceQuit =
        [](const InstalledApp&, const Run&) { return false; };
    std::function<bool(const InstalledApp&)> alwaysForceQuits = [](const InstalledApp&) {
        return false;
    };
    std::function<std::vector<std::int32_t>(const InstalledApp&, const Run&)> runningProcesses =
        [](const InstalledApp&, const Run&) { return std::vector<std::int32_t>(); };
    std::function<std::optional<UnattendedStartRefusal>()> scheduledStartRefusal = [] {
        return std::optional<UnattendedStartRefusal>();
    };
    std::function<std::optional<UnattendedStartRefusal>(const AvailableUpdate&)>
        scheduledUpdateStartRefusal = [](const AvailableUpdate&) {
            return std::optional<UnattendedStartRefusal>();
        };
    std::function<bool()> reviewsInstallerPackages = [] { return false; };
    /// Absent (empty): nothing is opened for review.
    std::function<void(const Location& package)> openPackageForReview{};

    /// The names of the required operations that are not set, in declaration order.
    std::vector<std::string_view> missingOperations() const;
};

}  // namespace quellmark
