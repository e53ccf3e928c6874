#pragma once
// The update engine: carries application updates from the moment a person or a schedule asks for
// them to an outcome. It admits updates into its queue (skipping, with a reason, what cannot be
// taken up), numbers the queue, starts at most `maxConcurrentDownloads` items downloading at once
// (or one application at a time when the preference says so), keeps one work item and one state
// per application, and publishes every state change as a whole map to every open state stream.
// It cancels queued and running items in whatever way their state allows and forgets finished
// ones.
//
// Every state change goes through one setter, which also keeps the stage timing, releases the
// payload of a landed install, records the landed build, frees the item's place in the pipeline
// and lets the next item start.
//
// Admission refuses, besides what cannot be downloaded, any update that may not be installed at
// all (`AvailableUpdate::canInstall`: a release other Macs report, one that cannot be verified, or
// one with a refusal attached).
//
// Processing one item asks first whether the run may use administrator rights for it, quits the
// application when it runs and the run allows that, takes the download from the shared download
// folder when a copy there passes, or downloads it, and hands it to checking. Every failure on
// the way ends in one state with a diagnostic, remembering a refusal of the release when the
// error stands for one; an application the engine quit is reopened.
//
// The unpacked payload is checked against the installed copy and routed: a direct swap, one at a
// time for the whole engine, ends the item from the installer's answer.
//
// A flat package is authenticated (Gatekeeper, and its developer's continuity with the installed
// copy) and its declared version compared with the installed one before it is routed.
//
// Not built yet, and failing visibly where reached: the administrator batch and the opening of a
// vendor installer. An item routed to either ends `failed` ("this install route is not available
// yet"); a failed vendor package is parked for its own installer.
//
// Threads: one private mutex guards every field, as an actor would. Public operations take it and
// run to completion. Each started item runs on the task pool; it holds the lock for its own steps
// and lets go of it around every operation that takes an `EngineRunContext` (downloading,
// unpacking), so other operations may change the item meanwhile: it looks the item up again after
// each one. No step touches a file or a child process under the lock: answers are asked before it
// is taken, and what a step decides to keep or reopen runs once its scope let go of it
// (UpdateEngineLock.hpp). The few synchronous dependencies still called with the lock held must
// not call back into the engine (a call back from the thread that holds the lock throws
// std::logic_error instead of deadlocking). The destructor cancels every started item and waits
// for it to end.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "QuellmarkCore/downloads/DownloadedArtifact.hpp"
#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/engine/EngineDependencyTypes.hpp"
#include "QuellmarkCore/engine/EnginePolicy.hpp"
#include "QuellmarkCore/engine/UpdateEngineDependencies.hpp"
#include "QuellmarkCore/engine/UpdateRunDiagnostic.hpp"
#include "QuellmarkCore/engine/UpdateStageTiming.hpp"
#include "QuellmarkCore/engine/UpdateStateStream.hpp"
#include "QuellmarkCore/engine/UpdateStrategy.hpp"
#include "QuellmarkCore/install/BundleVersionSnapshot.hpp"
#include "QuellmarkCore/install/InstalledBuildEvidence.hpp"
#include "QuellmarkCore/install/ServedFile.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/process/InstallLimits.hpp"
#include "QuellmarkCore/runs/RunPause.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"
#include "QuellmarkCore/support/Uuid.hpp"

namespace quellmark {

class UpdateEngine {
  public:
    static constexpr int defaultMaxConcurrentDownloads = 3;
    static constexpr double defaultInstallerPollSeconds = 5;
    static constexpr double defaultInstallerWatchSeconds = 1800;

    /// The task running one item's processing, and the stop it watches. Cancelling requests that
    /// stop rather than cancelling the pool's task, so processing always runs and ends the item
    /// (and gives back its download slot) even when cancelled before a worker took it up.
    struct ItemTask {
        Task<void> task;
        std::stop_source stop;

        void cancel() const {
            auto source = stop;
            source.request_stop();
        }
    };

    /// The engine's record of one application's update.
    struct WorkItem {
        AvailableUpdate update;
        EnginePolicy policy;
        UpdateStrategy strategy = UpdateStrategy::directSwap;
        std::optional<std::filesystem::path> payload;
        std::optional<std::string> payloadRelativePath;
        std::optional<DownloadedArtifact> artifact;
        UpdateStageTiming timing;
        /// A note the privileged swap reported for this item ("finder-metadata-ignored").
        std::optional<std::string> rootNote;
        /// The task running the item's processing.
        std::optional<ItemTask> task;
        bool quitByEngine = false;
        bool runnerPending = false;
        bool relaunchDeferred = false;
        bool trustOverridden = false;
        bool payloadAssessed = false;
        bool handoffApproved = false;
        std::optional<std::string> markAtHandoff;
        bool landsOnlyAtTheOffer = false;
        bool isLicenseDMGContinuation = false;
        bool packageContinuityVerified = false;
        std::optional<std::string> nestedPackageSHA256;
        std::optional<std::string> acceptedTeamID;
        PrivilegedHelperDeclaration liveHelper;
        HelperRestartDecision helperRestart = HelperRestartDecision::none;
        std::optional<IdentifierChange> identifierChange;
        bool identifierChangeAccepted = false;
        bool reviewsPackages = false;
        bool opensForReview = false;
        std::optional<std::pair<std::filesystem::path, BundleVersionSnapshot>> packagedVersion;
        std::optional<InstalledApp> installedAtBatch;
        /// The network transfer of the download runs.
        bool transferring = false;
        /// Why an unattended item may not start, read when it was enqueued.
        std::optional<UnattendedRunPolicy::StartRefusal> startRefusal;
    };

    /// Throws std::invalid_argument naming the required operations `deps` lacks, or when
    /// `maxConcurrentDownloads` is below 1. Starts nothing.
    explicit UpdateEngine(UpdateEngineDependencies deps,
                          int maxConcurrentDownloads = defaultMaxConcurrentDownloads,
                          double installerPollSeconds = defaultInstallerPollSeconds,
                          double installerWatchSeconds = defaultInstallerWatchSeconds,
                          TaskPool& pool = TaskPool::shared());
    ~UpdateEngine();
    UpdateEngine(const UpdateEngine&) = delete;
    UpdateEngine& operator=(const UpdateEngine&) = delete;

    /// The run's pause switch; after changing it, tell the engine with `pauseChanged`.
    const std::shared_ptr<RunPause>& runPause() const noexcept { return runPause_; }
    int maxConcurrentDownloads() const noexcept { return maxConcurrentDownloads_; }
    double installerPollSeconds() const noexcept { return installerPollSeconds_; }
    double installerWatchSeconds() const noexcept { return installerWatchSeconds_; }

    AppUpdateStates states() const;
    std::map<std::string, UpdateRunDiagnostic> diagnostics() const;
    /// The build read from disk after each install that landed.
    std::map<std::string, std::string> landedBuilds() const;
    std::map<std::string, StartedBy> runStarts() const;
    /// The three maps above, read together so that they belong to one moment of the engine.
    struct Records {
        std::map<std::string, UpdateRunDiagnostic> diagnostics;
        std::map<std::string, std::string> landedBuilds;
        std::map<std::string, StartedBy> runStarts;
    };
    Records records() const;
    /// Some application's state is one of work in progress (queued to finishing a swap).
    bool anythingActive() const;
    /// A new stream; it holds the current map at once.
    UpdateStateStream stateStream();

    /// Admits the updates in order and starts what may start; returns the ids taken up in this
    /// call (skipped ones included), leaving out applications still being worked on and repeats.
    std::set<std::string> enqueue(const std::vector<AvailableUpdate>& updates,
                                  const EnginePolicy& policy,
                                  const std::set<std::string>& preferHandoffFor = {});
    /// Cancels a queued or running item as far as its state allows; an item waiting on the
    /// person, on the password or in a part of an install that cannot stop is left alone.
    void cancel(const std::string& bundleID);
    /// Cancels each, those waiting for the administrator batch first; nothing new starts and no
    /// package opens for review until all are cancelled.
    void cancelAll(const std::vector<std::string>& bundleIDs);
    /// Drops everything held about an application whose update has ended.
    void forget(const std::string& bundleID);
    /// Drops applications skipped to install when they quit.
    void forgetInstallsOnQuit(const std::set<std::string>& bundleIDs);
    /// Carries a pause or resume of `runPause()` into the transfers' states and, when resumed,
    /// starts the queue again.
    void pauseChanged();
    /// While the run is paused: empties the queue and, with `reopeningApps`, reopens the
    /// applications the engine quit for items held by the pause (a paused transfer, or waiting
    /// for companions). Does nothing while the run is not paused.
    void releaseHeldRunForQuit(bool reopeningApps);

    /// The applications whose downloaded payloads must not be deleted: every update not yet
    /// ended, a parked vendor installer that can still be opened, a finished hand-off.
    std::set<std::string> payloadsInUse() const;
    /// Hands `deleteOthers` the set of `payloadsInUse()` and returns it. The set is taken under
    /// the engine's lock; `deleteOthers` runs after it is let go (it may block on the file system)
    /// while no item is started, so none can begin to use a payload it deletes.
    std::set<std::string> reclaimPayloads(
        const std::function<void(const std::set<std::string>&)>& deleteOthers);
    /// Records that an application's update goes on outside the engine, and publishes the states.
    void noteContinuation(const std::string& id, UpdateRunDiagnostic::Stage stage,
                          const std::string& summary, std::optional<std::string> nextAction,
                          std::optional<std::string> technicalDetail);

  private:
    friend struct UpdateEngineTestAccess;
    class Locked;

    /// Where a recorded bundle really is for the privileged route, or why root may not be sent
    /// there (its sentence and the folder reading). Reads the disk: called without the lock.
    struct DestinationFinding {
        std::optional<std::filesystem::path> place;
        std::string summary;
        std::optional<std::string> nextAction;
        std::optional<std::string> detail;
    };

    // --- The lock's scope ---
    /// Hands what a step under the lock decided to do outside (remembering in the preferences
    /// file, reopening an application) to the lock's scope, which runs it once it let go; on a
    /// thread that does not hold the lock it runs at once.
    void afterUnlock(std::function<void()> effect);
    /// What the remember stage keeps and the person stage reopens, after the lock is let go.
    void rememberRefusal(const std::string& id, const RefusedRelease& refusal);
    void recordSatisfied(const std::string& id, const SatisfiedRelease& release);
    void relaunch(const InstalledApp& app);
    /// Offers the states to every stream; `publish` leaves that to the end of the lock's scope.
    void publishNow();
    /// Runs a scope's effects, not holding the lock; with a `ticket`, after the effects of every
    /// scope that ended before it.
    void runEffects(std::vector<std::function<void()>>& effects,
                    std::optional<std::uint64_t> ticket);

    // --- Queue and states ---
    void set(const std::string& id, const AppUpdateState& state);
    void pump();
    /// Reads the settings the pump follows; without the lock.
    void refreshSettings();
    void renumberPending();
    void publish();
    void markTransfer(const std::string& id, bool paused);
    bool hasRoom() const;
    void startItem(const std::string& id);
    void releaseSlot();
    WorkItem* find(const std::string& id);
    const AppUpdateState* stateOf(const std::string& id) const;
    std::optional<std::string> admissionRefusal(const AvailableUpdate& update);

    // --- Cancelling ---
    void cancelLocked(const std::string& id);
    void renumberReviewQueue();
    void abandonWatch(const std::string& id);

    // --- Processing of one item (UpdateEngineProcessing.cpp) ---
    // `process`, `obtainDownload`, `sharedCopyPasses`, `quitForInstall` and
    // `installedBuildEvidence` run on the item's task without the lock and take it for their own
    // steps; the others run with it held.
    void process(const std::string& id, std::stop_token stop);
    /// Whether the item may go on under its policy's administrator rights; when not, it has
    /// been skipped or failed already.
    bool admitsAdministratorRights(const std::string& id, bool needsAdmin,
                                   const std::optional<DestinationFinding>& destination);
    /// Quits the running application when the policy allows it; false when the item ended
    /// (skipped, refused, gone). Throws what the quit operations throw.
    bool quitForInstall(const std::string& id, std::stop_token stop);
    /// The download, and the payload of a shared copy accepted by unpacking it.
    std::pair<DownloadedArtifact, std::optional<ExtractedPayload>> obtainDownload(
        const std::string& id, const AvailableUpdate& update, std::stop_token stop);
    std::optional<ExtractedPayload> sharedCopyPasses(const std::string& id,
                                                     const DownloadedArtifact& artifact,
                                                     const AvailableUpdate& update,
                                                     std::stop_token stop);
    // --- Checking the payload and choosing its route (UpdateEngineVerify.cpp) ---
    // `verifyAndRoute`, `checkVersions` and `checkSystemAndArchitecture` run on the item's task
    // without the lock; the others with it held.
    void verifyAndRoute(const std::string& id, const DownloadedArtifact& archive,
                        std::optional<ExtractedPayload> unpacked, std::stop_token stop);
    /// The item after a step without the lock: nothing when it has gone; throws CancelledError
    /// when the task was stopped.
    WorkItem* resumed(const std::string& id, std::stop_token stop);
    void failVerifying(const std::string& id, const std::string& summary,
                       const std::string& nextAction);
    /// False when the item ended (older build, the installed build again) or has gone.
    bool checkVersions(const std::string& id, const AvailableUpdate& update,
                       const std::filesystem::path& payloadURL, std::stop_token stop);
    bool checkSystemAndArchitecture(const std::string& id, const AvailableUpdate& update,
                                    const std::filesystem::path& payloadURL);
    /// The route of a payload the signature verdict allows; `needsAdmin` was asked without the
    /// lock.
    void routeAllowed(const std::string& id, bool needsAdmin);

    // --- A flat package (UpdateEnginePackage.cpp) ---
    // `authenticatePackage` and `admitsPackagedVersion` run on the item's task without the lock;
    // `refusesPackagedVersion` with it held. Each fails the item itself before it answers false.
    /// Gatekeeper accepts the package and the installed copy's developer signed it (a package
    /// bound for root always needs that, or the person's acceptance of a new developer).
    bool authenticatePackage(const std::string& id, const std::filesystem::path& package,
                             std::stop_token stop);
    /// The version the package says it installs lets the item go on; records it.
    bool admitsPackagedVersion(const std::string& id, const std::filesystem::path& package,
                               std::stop_token stop);
    /// Fails the item when the version recorded for this very package is older than `installed`
    /// (the item's own reading when absent; nothing is read here).
    bool refusesPackagedVersion(const std::string& id, const std::filesystem::path& package,
                                const std::optional<InstalledApp>& installed,
                                const std::string& nextAction);
    void noteProgress(const std::string& id, const TransferProgress& progress);
    void mapFailure(const std::string& id, const std::exception_ptr& error, std::stop_token stop);
    void relaunchIfQuit(const std::string& id);

    // --- Evidence remembered with a refusal (UpdateEngineEvidence.cpp) ---
    std::optional<ServedFile> signatureVerdictEvidence(const AvailableUpdate& update,
                                                       const std::string& id,
                                                       const std::exception_ptr& error);
    std::optional<InstalledBuildEvidence> installedBuildEvidence(const AvailableUpdate& update,
                                                                 const std::string& id,
                                                                 std::stop_token stop);

    // --- Outcomes (UpdateEngineOutcomes.cpp) ---
    void fail(const std::string& id, UpdateRunDiagnostic::Stage stage, const std::string& summary,
              std::optional<std::string> nextAction, std::optional<std::string> detail,
              bool canOpenInstaller, std::optional<PrivilegedRoute> route = std::nullopt,
              std::optional<QuitRefusal::Refused> quitRefused = std::nullopt,
              std::optional<StoreFollowUp> storeFollowUp = std::nullopt);
    bool failForAllowedSources(const std::string& id,
                               const std::optional<AllowedSourcesRefusal>& refusal);
    std::optional<std::string> withTiming(const std::string& id, std::optional<std::string> detail);
    void closeTiming(const std::string& id);
    /// What an install that lands leaves to read and keep. Gathered without the lock before the
    /// landed state is set (`prepareLanding`), so that `set` itself touches no disk.
    struct Landing {
        /// The installed copy as read after the install.
        std::optional<InstalledApp> installed;
        /// Present once the download was offered for keeping (and to the shared folder); absent,
        /// the landing's clean-up does that after the state is set.
        std::optional<std::optional<KeptDownloadOutcome>> kept;
        /// Whether the application ran once the install landed.
        std::optional<bool> running;
    };
    /// Adopts an accepted identifier, reads the landed copy and whether it runs and, with
    /// `keepsDownload`, offers the download for keeping and sharing; without the lock. Only for an
    /// item that is about to land (or may land, without `keepsDownload`); `set` takes what it
    /// gathered.
    void prepareLanding(const std::string& id, bool keepsDownload);
    /// The landed copy `prepareLanding` read for the item; nothing when it read none.
    std::optional<InstalledApp> landedReading(const std::string& id) const;
    /// After an update ended: the payload's deletion (and, for a landed install, a keeping not
    /// done beforehand) on the pool; a new update of the same application does not start until
    /// it is done.
    void cleanUpPayload(const std::string& id, const WorkItem* item, bool keepsDownload);
    /// A run that ended in `state` without landing keeps its payload: a parked vendor installer.
    static bool keepsPayloadAfter(const WorkItem& item, const AppUpdateState& state);
    void recordSuccess(const std::string& id,
                       const std::optional<std::optional<KeptDownloadOutcome>>& kept);
    /// Records a keeping done after the landed state was set, and publishes.
    void noteKept(const std::string& id, const KeptDownloadOutcome& kept);
    void decideHelperRestart(const std::string& id, const AppUpdateState& endedIn);
    bool holdsPayload(const std::string& id, const AppUpdateState& state) const;

    // --- Direct install route (UpdateEngineDirect.cpp) ---
    /// Starts the next ready direct install when the one slot is free.
    void pumpDirectInstalls();
    void freeDirectSlot();
    /// The body of one direct install, on its own task; takes the lock for its own steps and
    /// lets go of it while the installer runs.
    void runDirectInstall(const std::string& id, std::stop_token stop);
    void applyInstallResult(const std::string& id, const InstallResult& result);
    /// Sets a landed state after deciding on a helper restart, and reopens an app the engine quit.
    void endLanded(const std::string& id, const AppUpdateState& state);
    void refuseAsDifferentApp(const std::string& id, const std::string& found,
                              const IdentifierChangeVerdict& verdict);
    void refuseRenameForAdministrator(const std::string& id);

    // --- Other routes (UpdateEngineHandoff.cpp) ---
    void fallBackToVendorInstaller(const std::string& id, const std::filesystem::path& payload,
                                   const std::string& reason, UpdateRunDiagnostic::Stage stage,
                                   std::optional<std::string> detail);
    void routeHandoff(const std::string& id);
    void routeAdminOrHandoff(const std::string& id);
    void failUnbuiltRoute(const std::string& id, const std::string& route);

    // --- Install routes ---
    void maybeFireAdminBatch();
    void openNextForReview();
    DestinationFinding findDestination(const std::filesystem::path& recorded);
    /// The finding's place; a refused one fails the item. Nothing when the item was failed.
    std::optional<std::filesystem::path> realDestination(const std::string& id,
                                                         const DestinationFinding& found);
    /// Whether the item's download can be named to the root side (format and payload known).
    bool canDescribeToRoot(const std::string& id);

    // --- Administrator outcome (UpdateEngineAdminOutcome.cpp) ---
    /// `ok`: root said done (true), failed (false), or held no outcome for the item (nothing).
    void applyAdminOutcome(const std::string& id, std::optional<bool> ok,
                           std::optional<std::string> diagnostic,
                           std::optional<PrivilegedRoute> route,
                           std::optional<InstallerSilence> silence,
                           std::optional<std::int64_t> cutShort);
    bool applyLandedVersion(const std::string& id, WorkItem& item, bool allowUnchanged);
    bool refuseLandedDowngrade(const std::string& id, WorkItem& item);
    static std::optional<std::string> landedDowngrade(const WorkItem& item,
                                                      const InstalledApp& landed);
    void markAdminFailure(const std::string& id, WorkItem& item,
                          std::optional<std::string> diagnostic,
                          std::optional<PrivilegedRoute> route,
                          std::optional<InstallerSilence> silence,
                          std::optional<std::int64_t> cutShort);
    /// Remembers the offered release as satisfied when the landed copy kept its short version
    /// and the release would still be offered over it.
    void recordIfStillOffered(const std::string& id, const WorkItem& item,
                              std::optional<InstalledApp> landed);
    /// Ends an item whose download is the build already installed (`skipped`, with a continued
    /// diagnostic). Runs on the item's task without the lock; throws CancelledError when stopped
    /// after the evidence was gathered, having changed nothing.
    void concludeAsTheInstalledBuild(const std::string& id, const AvailableUpdate& update,
                                     const BundleVersionSnapshot& incoming,
                                     const std::string& detail, std::stop_token stop);
    /// The offer proves the download's bytes apart from the code signature.
    static bool hasIndependentIntegrity(const AvailableUpdate& update);
    /// The SHA-256 a package opened for review is held to: only the download itself, as fetched.
    static std::optional<std::string> reviewPin(const WorkItem& item,
                                                const std::filesystem::path& payload);
    /// The lower-case SHA-256 of each file; unreadable files are left out. Blocks: called
    /// without the lock.
    static std::map<std::string, std::string> hashes(
        const std::map<std::string, std::filesystem::path>& files);
    static AppUpdateState::SkipReason leftOpenReason(const EnginePolicy& policy);
    bool reopensParkedInstaller(const std::string& id) const;

    const UpdateEngineDependencies deps_;
    const int maxConcurrentDownloads_;
    const std::shared_ptr<RunPause> runPause_ = std::make_shared<RunPause>();
    const double installerPollSeconds_;
    const double installerWatchSeconds_;
    TaskPool& pool_;

    mutable std::mutex mutex_;
    mutable std::atomic<std::thread::id> holder_{};
    /// The lock's current scope, which collects effects and a due publication.
    Locked* scope_ = nullptr;
    /// The order in which scopes with effects ended; their effects run in that order.
    std::uint64_t effectTickets_ = 0;
    std::mutex effectsMutex_;  // guards effectsServed_
    std::condition_variable effectsTurn_;
    std::uint64_t effectsServed_ = 0;

    std::map<std::string, WorkItem> items_;
    std::map<std::string, UpdateRunDiagnostic> diagnosticMap_;
    std::map<std::string, std::string> landedBuildMap_;
    std::map<std::string, StartedBy> runStartMap_;
    AppUpdateStates stateMap_;
    std::deque<std::string> pendingQueue_;
    int downloadsInFlight_ = 0;
    std::set<std::string> inPipeline_;
    bool takesOneAppAtATime_ = false;
    /// The one-app-at-a-time preference, read without the lock (`refreshSettings`) when updates
    /// are enqueued, when the run's pause changes and when an item starts.
    std::atomic<bool> oneAppAtATimeSetting_{false};
    bool pumpHeld_ = false;
    bool pumpDeferred_ = false;
    /// Payload deletions under way (`reclaimPayloads`): no item starts meanwhile.
    int reclaimsRunning_ = 0;
    std::deque<std::string> directReady_;
    std::optional<std::string> directInstalling_;
    std::shared_ptr<InstallStop> directStop_;
    std::map<Uuid, std::weak_ptr<UpdateStateStream::Channel>> continuations_;
    std::optional<std::string> reviewHolder_;
    std::deque<std::string> reviewQueue_;
    bool reviewHeld_ = false;
    std::deque<std::string> adminPool_;
    bool adminBatchRunning_ = false;
    std::set<std::string> adminBatchRefused_;
    bool promptSeen_ = false;
    std::map<std::string, Task<void>> watchers_;
    std::map<std::string, std::int64_t> parkGeneration_;

    std::map<std::string, Landing> landings_;
    /// The clean-ups of landed installs still running; joined by the destructor.
    std::vector<Task<void>> cleanUps_;
    /// The applications whose landed payload is being deleted: a new update of one waits in
    /// the queue until that is done.
    std::multiset<std::string> cleaningUp_;

    /// Every task the engine started, until it has ended; joined by the destructor.
    std::vector<ItemTask> started_;
    bool closing_ = false;
};

}  // namespace quellmark
