#pragma once
// The fake world the engine tests run the engine in: dependencies that wait at doors the test
// opens, a clock the test sets, and a friend that reaches the lanes the install routes fill.

#include "QuellmarkCore/engine/UpdateEngine.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuellmarkCore/engine/UpdateEngineLock.hpp"
#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

// Reaches the engine's lanes that the install routes fill, so cancelling can be tried in every
// state without running those routes.
struct UpdateEngineTestAccess {
    /// A landed state is set as the routes set it: what landed is read first, without the lock,
    /// and the payload's clean-up has finished when this returns.
    static void set(UpdateEngine& engine, const std::string& id, const AppUpdateState& state) {
        prepareIfLanding(engine, id, state);
        {
            UpdateEngine::Locked lock(engine);
            engine.set(id, state);
        }
        settle(engine);
    }
    static void prepareIfLanding(UpdateEngine& engine, const std::string& id,
                                 const AppUpdateState& state) {
        if (state.kind == AppUpdateState::Kind::installed ||
            state.kind == AppUpdateState::Kind::installedUnchanged) {
            engine.prepareLanding(id, true);
        }
    }
    /// Waits for the clean-ups of landed installs started so far.
    static void settle(UpdateEngine& engine) {
        std::vector<Task<void>> cleanUps;
        {
            UpdateEngine::Locked lock(engine);
            cleanUps = engine.cleanUps_;
        }
        for (const auto& task : cleanUps) {
            task.wait();
        }
    }
    /// Takes a queued (not started) item out of the queue and puts it in `state`, in the lane.
    enum class Lane { none, adminPool, directReady, directInstalling, reviewQueue, pipeline };
    static void stage(UpdateEngine& engine, const std::string& id, const AppUpdateState& state,
                      Lane lane, std::shared_ptr<InstallStop> stop = {}) {
        prepareIfLanding(engine, id, state);
        struct Settle {
            UpdateEngine& engine;
            ~Settle() { settle(engine); }
        } settleAfter{engine};
        UpdateEngine::Locked lock(engine);
        std::erase(engine.pendingQueue_, id);
        engine.set(id, state);
        switch (lane) {
            case Lane::adminPool:
                engine.adminPool_.push_back(id);
                break;
            case Lane::directReady:
                engine.directReady_.push_back(id);
                break;
            case Lane::directInstalling:
                engine.directInstalling_ = id;
                engine.directStop_ = std::move(stop);
                break;
            case Lane::reviewQueue:
                engine.reviewQueue_.push_back(id);
                break;
            case Lane::pipeline:
            case Lane::none:
                break;
        }
        if (lane != Lane::none && lane != Lane::reviewQueue) {
            engine.inPipeline_.insert(id);
        }
    }
    /// For dependencies, which run while the engine's lock is held by their own thread.
    static std::optional<std::string> peekDirectInstalling(const UpdateEngine& engine) {
        return engine.directInstalling_;
    }
    static std::vector<std::string> directReady(UpdateEngine& engine) {
        UpdateEngine::Locked lock(engine);
        return {engine.directReady_.begin(), engine.directReady_.end()};
    }
    /// Puts a queued item in the direct lane with its payload, as the route choice does.
    static void makeReady(UpdateEngine& engine, const std::string& id) {
        UpdateEngine::Locked lock(engine);
        std::erase(engine.pendingQueue_, id);
        engine.items_.at(id).payload = "/staging/" + id + "/Payload.app";
        engine.set(id, AppUpdateState::plain(AppUpdateState::Kind::readyToInstall));
        engine.directReady_.push_back(id);
        engine.pumpDirectInstalls();
    }
    static void runDirectInstall(UpdateEngine& engine, const std::string& id) {
        engine.runDirectInstall(id, {});
        settle(engine);
    }
    static void applyInstallResult(UpdateEngine& engine, const std::string& id,
                                   const InstallResult& result) {
        if (std::holds_alternative<InstallResult::Installed>(result.value) ||
            std::holds_alternative<InstallResult::InstalledWithoutVersionChange>(result.value)) {
            engine.prepareLanding(id, true);
        }
        {
            UpdateEngine::Locked lock(engine);
            engine.applyInstallResult(id, result);
        }
        settle(engine);
    }
    static void refuseAsDifferentApp(UpdateEngine& engine, const std::string& id,
                                     const std::string& found,
                                     const IdentifierChangeVerdict& verdict) {
        UpdateEngine::Locked lock(engine);
        engine.refuseAsDifferentApp(id, found, verdict);
    }
    static void refuseRenameForAdministrator(UpdateEngine& engine, const std::string& id) {
        UpdateEngine::Locked lock(engine);
        engine.refuseRenameForAdministrator(id);
    }
    static void concludeAsTheInstalledBuild(UpdateEngine& engine, const AvailableUpdate& update,
                                            const BundleVersionSnapshot& incoming,
                                            std::stop_token stop = {}) {
        engine.concludeAsTheInstalledBuild(update.app.id, update, incoming, "same signature", stop);
    }
    static void verifyAndRoute(UpdateEngine& engine, const std::string& id,
                               const DownloadedArtifact& archive,
                               std::optional<ExtractedPayload> unpacked,
                               std::stop_token stop = {}) {
        engine.verifyAndRoute(id, archive, std::move(unpacked), stop);
    }
    static bool refusesPackagedVersion(UpdateEngine& engine, const std::string& id,
                                       const std::filesystem::path& package,
                                       const std::optional<InstalledApp>& installed,
                                       const std::string& nextAction) {
        UpdateEngine::Locked lock(engine);
        return engine.refusesPackagedVersion(id, package, installed, nextAction);
    }
    static bool hasIndependentIntegrity(const AvailableUpdate& update) {
        return UpdateEngine::hasIndependentIntegrity(update);
    }
    static std::optional<std::string> reviewPin(const UpdateEngine::WorkItem& item,
                                                const std::filesystem::path& payload) {
        return UpdateEngine::reviewPin(item, payload);
    }
    static std::map<std::string, std::string> hashes(
        const std::map<std::string, std::filesystem::path>& files) {
        return UpdateEngine::hashes(files);
    }
    static void markQuitByEngine(UpdateEngine& engine, const std::string& id) {
        UpdateEngine::Locked lock(engine);
        engine.items_.at(id).quitByEngine = true;
    }
    /// For dependencies, which run while the engine's lock is held by their own thread.
    static AppUpdateState peekState(const UpdateEngine& engine, const std::string& id) {
        return engine.stateMap_.at(id);
    }
    /// The item itself, for a test that holds the engine still (a paused run, an ended item).
    static UpdateEngine::WorkItem& item(UpdateEngine& engine, const std::string& id) {
        UpdateEngine::Locked lock(engine);
        return engine.items_.at(id);
    }
    static void fail(UpdateEngine& engine, const std::string& id,
                     std::optional<std::string> detail) {
        UpdateEngine::Locked lock(engine);
        engine.fail(id, UpdateRunDiagnostic::Stage::install, "It broke", std::nullopt,
                    std::move(detail), false);
    }
    /// Finds the item's place without the lock, as processing does, then applies it.
    static std::optional<std::filesystem::path> realDestination(UpdateEngine& engine,
                                                                const std::string& id) {
        std::optional<std::filesystem::path> recorded;
        {
            UpdateEngine::Locked lock(engine);
            if (const auto* item = engine.find(id)) {
                recorded = item->update.app.path.filePath();
            }
        }
        if (!recorded) {
            return std::nullopt;
        }
        const auto found = engine.findDestination(*recorded);
        UpdateEngine::Locked lock(engine);
        return engine.realDestination(id, found);
    }
    static void mapFailure(UpdateEngine& engine, const std::string& id,
                           const std::exception_ptr& error) {
        UpdateEngine::Locked lock(engine);
        engine.mapFailure(id, error, {});
    }
    static void applyAdminOutcome(UpdateEngine& engine, const std::string& id,
                                  std::optional<bool> ok, std::optional<std::string> diagnostic,
                                  std::optional<PrivilegedRoute> route,
                                  std::optional<InstallerSilence> silence,
                                  std::optional<std::int64_t> cutShort) {
        // As the batch does it: what landed is read without the lock first.
        if (ok != false) {
            engine.prepareLanding(id, false);
        }
        {
            UpdateEngine::Locked lock(engine);
            engine.applyAdminOutcome(id, ok, std::move(diagnostic), route, silence, cutShort);
        }
        settle(engine);
    }
    static bool canDescribeToRoot(UpdateEngine& engine, const std::string& id) {
        UpdateEngine::Locked lock(engine);
        return engine.canDescribeToRoot(id);
    }
    static bool failForAllowedSources(UpdateEngine& engine, const std::string& id,
                                      std::optional<AllowedSourcesRefusal> refusal) {
        UpdateEngine::Locked lock(engine);
        return engine.failForAllowedSources(id, refusal);
    }
    static void decideHelperRestart(UpdateEngine& engine, const std::string& id,
                                    const AppUpdateState& endedIn) {
        // As a route that lands an item does it: whether the app runs is read without the lock.
        engine.prepareLanding(id, false);
        UpdateEngine::Locked lock(engine);
        engine.decideHelperRestart(id, endedIn);
    }
    static std::optional<ServedFile> signatureVerdictEvidence(UpdateEngine& engine,
                                                              const AvailableUpdate& update,
                                                              const std::exception_ptr& error) {
        UpdateEngine::Locked lock(engine);
        return engine.signatureVerdictEvidence(update, update.app.id, error);
    }
    static std::optional<InstalledBuildEvidence> installedBuildEvidence(
        UpdateEngine& engine, const AvailableUpdate& update) {
        return engine.installedBuildEvidence(update, update.app.id, {});
    }
};

namespace {

using Kind = AppUpdateState::Kind;
using Lane = UpdateEngineTestAccess::Lane;

// A door fake dependencies wait at until the test opens it, or until their task is stopped.
class EngineDoor {
  public:
    bool pass(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait(lock, stop, [&] { return open_; });
        return open_;
    }
    /// Counts an arrival without waiting.
    void arrive() {
        std::lock_guard lock(mutex_);
        ++arrived_;
        changed_.notify_all();
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void waitForArrivals(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return arrived_ >= count; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool open_ = false;
    int arrived_ = 0;
};

using EngineLoc = std::filesystem::path;
using EngineRun = EngineRunContext;

// What the fake dependencies answer and what they were asked.
struct EngineWorld {
    std::mutex mutex;
    std::map<std::string, EngineDoor> downloadDoors;
    std::map<std::string, EngineDoor> extractDoors;
    /// Direct installs wait here only for the ids a test names in `heldInstalls`.
    std::map<std::string, EngineDoor> installDoors;
    std::set<std::string> heldInstalls;
    /// What each direct install answers, by id; `Installed{"2.1"}` otherwise.
    std::map<std::string, InstallResult> installResults;
    std::vector<std::pair<std::string, InstallIntent>> intents;
    std::vector<std::string> mutated;
    EngineDoor mutationsNoted;
    std::vector<std::pair<std::string, SatisfiedRelease>> satisfied;
    std::vector<std::pair<std::string, std::string>> adopted;
    std::vector<AppUpdateState> statesAtAdoption;
    std::vector<std::string> vendorVerdicts;
    /// Runs inside the direct install, with the engine's lock not held.
    std::function<void(const std::string&)> duringInstall;
    std::map<std::string, std::function<void()>> downloadFailures;
    std::function<void(const std::string&, const UpdateEngineDependencies::Progress&)> onDownload;
    std::int32_t architecture = PayloadArchitecture::arm64;
    std::optional<std::string> floor;
    bool oneAtATime = false;
    std::optional<UnattendedRunPolicy::StartRefusal> scheduleRefusal;
    std::atomic<double> now = 100;
    std::vector<std::string> relaunched;
    std::function<void(const std::string&)> onRelaunch;
    std::vector<std::pair<std::string, RefusedRelease>> refusals;
    std::vector<std::string> discarded;
    std::vector<std::string> released;
    std::string landedBuild = "4242";
    /// Transfers that came without the run's pause or their application's name.
    std::vector<std::string> transfersOutOfContext;
    /// Applications that run; a quit that works takes them out.
    std::set<std::string> running;
    bool quitWorks = true;
    bool forceQuitWorks = false;
    bool alwaysForceQuits = false;
    bool needsAdmin = false;
    std::vector<std::int32_t> processes;
    /// What each operation was asked, in order ("quit:a", "download:a", …).
    std::vector<std::string> calls;
    std::map<std::string, DownloadedArtifact> sharedCopies;
    Payload classified{Payload::Replacement{}};
    TrustDecision trust{TrustDecision::Allowed{}};
    /// Gatekeeper's answer on a package, the package's trust and what it says it installs.
    bool packageAccepted = true;
    TrustDecision packageTrust{TrustDecision::Allowed{}};
    PackagedAppVersion::Reading packagedReading{
        PackagedAppVersion::Reading::Unknown{"the package names no version for app"}};
    std::map<std::string, std::function<void()>> extractFailures;
    /// The state of the application when each operation was called.
    std::vector<std::pair<std::string, AppUpdateState>> statesSeen;
    std::optional<KeptDownloadOutcome> kept;
    std::vector<std::string> offeredToShare;
    ServedFileProbe probeAnswer = ServedFileProbe::unreachable();
    std::vector<Url> probed;
    std::optional<InstalledApp> installedNow;
    bool readsInstalled = true;
    /// Runs at each reading of an installed copy, without the engine's lock held.
    std::function<void(const std::filesystem::path&)> onReadInstalled;
    const UpdateEngine* engine = nullptr;

    /// Other answers a test gives some operations; unset, the fake's own answer.
    struct Hooks {
        std::function<bool(const EngineLoc&, const EngineLoc&, const EngineRun&)> sameSignedCode;
        std::function<std::optional<AllowedSourcesRefusal>(const EngineLoc&, const EngineLoc&,
                                                           const EngineRun&)>
            explainAssessmentRefusal;
        std::function<PrivilegedHelperDeclaration(const EngineLoc&, const EngineLoc&,
                                                  const EngineRun&)>
            liveHelper;
        std::function<IdentifierChangeVerdict(const EngineLoc&, const EngineLoc&, const EngineRun&)>
            decideIdentifierChange;
        std::function<bool(const AvailableUpdate&, const EngineLoc&, const EngineLoc&,
                           const EngineRun&)>
            proveKeyRotation;
        std::function<std::optional<std::string>(const std::string&)> appleSiliconFloor;
        std::function<std::string()> runningOS;
        /// Answers whether an application runs in place of `running` (after noting the call).
        std::function<bool(const InstalledApp&)> isRunning;
        std::function<void(const std::set<std::string>&, const EngineRun&)> noteMutation;
        std::function<std::vector<EngineLoc>()> scanLocations;
        std::function<bool()> rootWorkRunsInInstaller;
        std::function<AppFolderReading(const EngineLoc&)> readFolder;
        std::function<void(const std::string&, const SatisfiedRelease&)> recordSatisfied;
        /// Runs before a refusal is kept (a test may hold it there).
        std::function<void(const std::string&, const RefusedRelease&)> rememberRefusal;
        std::function<std::optional<std::string>(const std::exception_ptr&)> errorNextStep;
    } hooks;

    void note(const std::string& call, const std::string& id) {
        std::lock_guard lock(mutex);
        calls.push_back(call + ":" + id);
        if (engine) {
            statesSeen.emplace_back(call, UpdateEngineTestAccess::peekState(*engine, id));
        }
    }
    std::vector<std::string> callsMade() {
        std::lock_guard lock(mutex);
        return calls;
    }

    EngineDoor& downloadDoor(const std::string& id) {
        std::lock_guard lock(mutex);
        return downloadDoors[id];
    }
    EngineDoor& extractDoor(const std::string& id) {
        std::lock_guard lock(mutex);
        return extractDoors[id];
    }
    EngineDoor& installDoor(const std::string& id) {
        std::lock_guard lock(mutex);
        return installDoors[id];
    }
};

[[noreturn]] inline void engineUnexpected(const char* name) {
    throw std::logic_error(std::string("unexpected call: ") + name);
}

// The fake stages: each answers from the world and notes what it was asked. A test that needs
// another answer sets the matching hook before the engine is made.
class WorldFetchStage final : public EngineFetchStage {
  public:
    explicit WorldFetchStage(EngineWorld& world) : world_(world) {}
    DownloadedArtifact download(const AvailableUpdate& update, Progress progress,
                                const Run& run) override {
        const auto& id = update.app.id;
        if (!run.runPause || run.connectionApp != id) {
            std::lock_guard lock(world_.mutex);
            world_.transfersOutOfContext.push_back(id);
        }
        world_.note("download", id);
        if (world_.onDownload) {
            world_.onDownload(id, progress);
        }
        if (!world_.downloadDoor(id).pass(run.stop)) {
            throw CancelledError();
        }
        if (auto failure = world_.downloadFailures.find(id);
            failure != world_.downloadFailures.end()) {
            failure->second();
        }
        return DownloadedArtifact(Url::fileUrl("/staging/" + id + ".zip"), ArchiveFormat::zip, 10,
                                  "00", std::nullopt, false, std::nullopt);
    }
    std::optional<DownloadedArtifact> sharedDownload(const AvailableUpdate& update, const Progress&,
                                                     const Run&) override {
        world_.note("shared", update.app.id);
        auto copy = world_.sharedCopies.find(update.app.id);
        return copy == world_.sharedCopies.end() ? std::optional<DownloadedArtifact>()
                                                 : std::optional(copy->second);
    }
    void shareDownload(const DownloadedArtifact&, const AvailableUpdate& update) override {
        world_.offeredToShare.push_back(update.app.id);
    }
    std::optional<KeptDownloadOutcome> keepDownload(const DownloadedArtifact&,
                                                    const AvailableUpdate&) override {
        return world_.kept;
    }
    ServedFileProbe probeServedFile(const Url& address, const Run&) override {
        world_.probed.push_back(address);
        return world_.probeAnswer;
    }

  private:
    EngineWorld& world_;
};

class WorldUnpackStage final : public EngineUnpackStage {
  public:
    explicit WorldUnpackStage(EngineWorld& world) : world_(world) {}
    ExtractedPayload extract(const Location& archive, const InstalledApp& app,
                             const Run& run) override {
        world_.note("extract " + archive.filename().string(), app.id);
        if (!world_.extractDoor(app.id).pass(run.stop)) {
            throw CancelledError();
        }
        if (auto failure = world_.extractFailures.find(app.id);
            failure != world_.extractFailures.end()) {
            failure->second();
        }
        return ExtractedPayload{"/staging/" + app.id + "/Payload.app", "Payload.app"};
    }
    Payload classify(const Location&, const std::string& id) override {
        world_.note("classify", id);
        return world_.classified;
    }
    std::optional<InstalledApp> readInstalled(const Location& bundle) override {
        if (world_.onReadInstalled) {
            world_.onReadInstalled(bundle);
        }
        if (!world_.readsInstalled) {
            return std::nullopt;
        }
        if (world_.installedNow) {
            return world_.installedNow;
        }
        InstalledApp app;
        app.path = Url::fileUrl(bundle);
        app.buildVersion = world_.landedBuild;
        return app;
    }
    std::optional<std::string> bundleMark(const Location&) override {
        engineUnexpected("bundleMark");
    }
    PackagedAppVersion::Reading readPackagedVersion(const Location&, const InstalledApp& app,
                                                    const Run&) override {
        world_.note("packagedVersion", app.id);
        return world_.packagedReading;
    }
    std::string separateProductRefusal(const std::string& appName,
                                       const std::string& other) override {
        return "this installer is " + other + ", not " + appName;
    }
    void discardPayload(const std::string& id) override {
        std::lock_guard lock(world_.mutex);
        world_.discarded.push_back(id);
    }
    void releaseDiskImages(const std::string& id) override {
        std::lock_guard lock(world_.mutex);
        world_.released.push_back(id);
    }

  private:
    EngineWorld& world_;
};

class WorldJudgeStage final : public EngineJudgeStage {
  public:
    explicit WorldJudgeStage(EngineWorld& world) : world_(world) {}
    TrustDecision decideTrust(const Location& installed, const Location&, const Run&) override {
        world_.note("trust", installed.stem().string());
        return world_.trust;
    }
    TrustDecision decidePackageTrust(const Location& installed, const Location&,
                                     const Run&) override {
        world_.note("packageTrust", installed.stem().string());
        return world_.packageTrust;
    }
    std::optional<std::string> installedTeamID(const Location&, const Run&) override {
        engineUnexpected("team");
    }
    bool assessInstallerPackage(const Location& package, const Run&) override {
        world_.note("assess", package.parent_path().filename().string());
        return world_.packageAccepted;
    }
    bool assessHandoffPayload(const Location&, const Run&) override { engineUnexpected("assess"); }
    bool sameSignedCode(const Location& a, const Location& b, const Run& run) override {
        return world_.hooks.sameSignedCode ? world_.hooks.sameSignedCode(a, b, run)
                                           : EngineJudgeStage::sameSignedCode(a, b, run);
    }
    std::optional<AllowedSourcesRefusal> explainAssessmentRefusal(const Location& installed,
                                                                  const Location& package,
                                                                  const Run& run) override {
        return world_.hooks.explainAssessmentRefusal
                   ? world_.hooks.explainAssessmentRefusal(installed, package, run)
                   : EngineJudgeStage::explainAssessmentRefusal(installed, package, run);
    }
    PrivilegedHelperDeclaration liveHelper(const Location& installed, const Location& incoming,
                                           const Run& run) override {
        return world_.hooks.liveHelper ? world_.hooks.liveHelper(installed, incoming, run)
                                       : EngineJudgeStage::liveHelper(installed, incoming, run);
    }
    IdentifierChangeVerdict decideIdentifierChange(const Location& installed,
                                                   const Location& incoming,
                                                   const Run& run) override {
        return world_.hooks.decideIdentifierChange
                   ? world_.hooks.decideIdentifierChange(installed, incoming, run)
                   : EngineJudgeStage::decideIdentifierChange(installed, incoming, run);
    }
    bool proveKeyRotation(const AvailableUpdate& update, const Location& payload,
                          const Location& archive, const Run& run) override {
        return world_.hooks.proveKeyRotation
                   ? world_.hooks.proveKeyRotation(update, payload, archive, run)
                   : EngineJudgeStage::proveKeyRotation(update, payload, archive, run);
    }
    std::optional<std::string> appleSiliconFloor(const std::string& bundleID) override {
        return world_.hooks.appleSiliconFloor ? world_.hooks.appleSiliconFloor(bundleID)
                                              : world_.floor;
    }
    std::string runningOS() override {
        return world_.hooks.runningOS ? world_.hooks.runningOS() : EngineJudgeStage::runningOS();
    }
    std::int32_t runningArchitecture() override { return world_.architecture; }
    bool needsAdmin(const InstalledApp&) override { return world_.needsAdmin; }

  private:
    EngineWorld& world_;
};

class WorldInstallStage final : public EngineInstallStage {
  public:
    explicit WorldInstallStage(EngineWorld& world) : world_(world) {}
    InstallResult installDirect(const Location&, const InstalledApp& app,
                                const InstallIntent& intent, const Run& run) override {
        world_.note("install", app.id);
        {
            std::lock_guard lock(world_.mutex);
            world_.intents.emplace_back(app.id, intent);
        }
        if (world_.duringInstall) {
            world_.duringInstall(app.id);
        }
        if (world_.heldInstalls.contains(app.id) && !world_.installDoor(app.id).pass(run.stop)) {
            return InstallResult{InstallResult::Stopped{}};
        }
        std::lock_guard lock(world_.mutex);
        auto answer = world_.installResults.find(app.id);
        return answer == world_.installResults.end()
                   ? InstallResult{InstallResult::Installed{"2.1"}}
                   : answer->second;
    }
    PrivilegedSwap::BatchReply runPrivileged(const std::vector<PrivilegedBatchEntry>&,
                                             const Run&) override {
        engineUnexpected("runPrivileged");
    }
    Location backupURL(const InstalledApp&) override { engineUnexpected("backupURL"); }
    void noteMutation(const std::set<std::string>& ids, const Run& run) override {
        if (world_.hooks.noteMutation) {
            world_.hooks.noteMutation(ids, run);
            return;
        }
        {
            std::lock_guard lock(world_.mutex);
            world_.mutated.insert(world_.mutated.end(), ids.begin(), ids.end());
        }
        world_.mutationsNoted.arrive();
    }
    std::vector<Location> scanLocations() override {
        return world_.hooks.scanLocations ? world_.hooks.scanLocations()
                                          : EngineInstallStage::scanLocations();
    }
    bool rootWorkRunsInInstaller() override {
        return world_.hooks.rootWorkRunsInInstaller && world_.hooks.rootWorkRunsInInstaller();
    }
    AppFolderReading readFolder(const Location& folder) override {
        return world_.hooks.readFolder ? world_.hooks.readFolder(folder) : AppFolderReading{};
    }

  private:
    EngineWorld& world_;
};

class WorldRememberStage final : public EngineRememberStage {
  public:
    explicit WorldRememberStage(EngineWorld& world) : world_(world) {}
    void recordSatisfied(const std::string& id, const SatisfiedRelease& release) override {
        if (world_.hooks.recordSatisfied) {
            world_.hooks.recordSatisfied(id, release);
            return;
        }
        world_.satisfied.emplace_back(id, release);
    }
    void rememberVendorPayload(const std::string&, const std::filesystem::path&,
                               const std::optional<std::string>&) override {
        engineUnexpected("vendor");
    }
    void rememberVendorVerdict(const std::string& id, const std::filesystem::path&) override {
        world_.vendorVerdicts.push_back(id);
    }
    void rememberRefusal(const std::string& id, const RefusedRelease& refusal) override {
        if (world_.hooks.rememberRefusal) {
            world_.hooks.rememberRefusal(id, refusal);
        }
        world_.refusals.emplace_back(id, refusal);
    }
    void adoptIdentifier(const std::string& from, const std::string& to) override {
        world_.adopted.emplace_back(from, to);
        if (world_.engine) {
            world_.statesAtAdoption.push_back(
                UpdateEngineTestAccess::peekState(*world_.engine, from));
        }
    }
    bool oneAppAtATime() override { return world_.oneAtATime; }
    bool alwaysForceQuits(const InstalledApp&) override { return world_.alwaysForceQuits; }
    std::optional<UnattendedRunPolicy::StartRefusal> scheduledStartRefusal() override {
        return world_.scheduleRefusal;
    }

  private:
    EngineWorld& world_;
};

class WorldPersonStage final : public EnginePersonStage {
  public:
    explicit WorldPersonStage(EngineWorld& world) : world_(world) {}
    bool isRunning(const InstalledApp& app) override {
        if (world_.hooks.isRunning) {
            return world_.hooks.isRunning(app);
        }
        return world_.running.contains(app.id);
    }
    bool quit(const InstalledApp& app, const Run&) override {
        world_.note("quit", app.id);
        if (world_.quitWorks) {
            world_.running.erase(app.id);
        }
        return world_.quitWorks;
    }
    bool forceQuit(const InstalledApp& app, const Run&) override {
        world_.note("forceQuit", app.id);
        if (world_.forceQuitWorks) {
            world_.running.erase(app.id);
        }
        return world_.forceQuitWorks;
    }
    bool runsInMenuBar(const InstalledApp& app, const Run&) override {
        world_.note("menuBar", app.id);
        return true;
    }
    std::vector<std::int32_t> runningProcesses(const InstalledApp& app, const Run&) override {
        world_.note("processes", app.id);
        return world_.processes;
    }
    void stopAppsOwnInstaller(const InstalledApp& app, const Run&) override {
        world_.note("stopOwnInstaller", app.id);
    }
    void relaunch(const InstalledApp& app) override {
        if (world_.onRelaunch) {
            world_.onRelaunch(app.id);
        }
        world_.relaunched.push_back(app.id);
    }
    void openInstaller(const Location&) override { engineUnexpected("openInstaller"); }
    bool confirmPasswordPrompt(int, const Run&) override { engineUnexpected("confirm"); }
    std::string friendlyError(const Error& error) override {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return std::string("friendly: ") + e.what();
        }
    }
    std::optional<std::string> errorNextStep(const Error& error) override {
        return world_.hooks.errorNextStep ? world_.hooks.errorNextStep(error) : std::nullopt;
    }

  private:
    EngineWorld& world_;
};

[[maybe_unused]] UpdateEngineDependencies engineDeps(EngineWorld& world) {
    UpdateEngineDependencies deps;
    deps.fetch = std::make_shared<WorldFetchStage>(world);
    deps.unpack = std::make_shared<WorldUnpackStage>(world);
    deps.judge = std::make_shared<WorldJudgeStage>(world);
    deps.install = std::make_shared<WorldInstallStage>(world);
    deps.remember = std::make_shared<WorldRememberStage>(world);
    deps.person = std::make_shared<WorldPersonStage>(world);
    deps.now = [&world] { return world.now.load(); };
    return deps;
}

AvailableUpdate engineUpdate(const std::string& id, std::optional<std::string> url = std::nullopt,
                             UpdateChannel channel = UpdateChannel::curated) {
    InstalledApp app;
    app.id = id;
    app.bundleID = id;
    app.name = id + " Name";
    app.path = Url::fileUrl("/Applications/" + id + ".app");
    app.shortVersion = "1.0";
    RemoteRelease release;
    release.latestVersion = "2.1";
    release.downloadURL = Url::parse(url.value_or("https://example.com/" + id + ".zip"));
    return AvailableUpdate(app, channel, release);
}

// Takes snapshots until one satisfies `wanted`.
AppUpdateStates engineAwait(UpdateStateStream& stream,
                            const std::function<bool(const AppUpdateStates&)>& wanted) {
    for (;;) {
        auto states = stream.next();
        if (states && wanted(*states)) {
            return *states;
        }
    }
}

[[maybe_unused]] std::function<bool(const AppUpdateStates&)> engineHas(const std::string& id,
                                                                       Kind kind) {
    return [id, kind](const AppUpdateStates& states) {
        auto it = states.find(id);
        return it != states.end() && it->second.kind == kind;
    };
}

[[maybe_unused]] Kind engineKind(const AppUpdateStates& states, const std::string& id) {
    return states.at(id).kind;
}

// Lets every fake through so the engine's tasks end before it is destroyed.
[[maybe_unused]] void engineOpenAll(EngineWorld& world, const std::vector<std::string>& ids) {
    for (const auto& id : ids) {
        world.downloadDoor(id).open();
        world.extractDoor(id).open();
        world.installDoor(id).open();
    }
}

}  // namespace
}  // namespace quellmark
