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
                               std::optional<ExtractedPayload> unpacked, std::stop_token stop = {}) {
        engine.verifyAndRoute(id, archive, std::move(unpacked), stop);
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
    static void fail(UpdateEngine& engine, const std::string& id, std::optional<std::string> detail) {
        UpdateEngine::Locked lock(engine);
        engine.fail(id, UpdateRunDiagnostic::Stage::install, "It broke", std::nullopt,
                    std::move(detail), false);
    }
    static std::optional<std::filesystem::path> realDestination(UpdateEngine& engine,
                                                                const std::string& id) {
        UpdateEngine::Locked lock(engine);
        return engine.realDestination(id);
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
    std::optional<UnattendedStartRefusal> scheduleRefusal;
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

template <class R, class... Args>
std::function<R(Args...)> engineUnexpected(const char* name) {
    return [name](Args...) -> R { throw std::logic_error(std::string("unexpected call: ") + name); };
}

[[maybe_unused]] UpdateEngineDependencies engineDeps(EngineWorld& world) {
    using D = UpdateEngineDependencies;
    using Loc = D::Location;
    using Run = D::Run;
    D deps{
        .isRunning = [&world](const InstalledApp& app) { return world.running.contains(app.id); },
        .quit =
            [&world](const InstalledApp& app, const Run&) {
                world.note("quit", app.id);
                if (world.quitWorks) {
                    world.running.erase(app.id);
                }
                return world.quitWorks;
            },
        .needsAdmin = [&world](const InstalledApp&) { return world.needsAdmin; },
        .download =
            [&world](const AvailableUpdate& update, D::Progress progress, const Run& run) {
                const auto& id = update.app.id;
                if (!run.runPause || run.connectionApp != id) {
                    std::lock_guard lock(world.mutex);
                    world.transfersOutOfContext.push_back(id);
                }
                world.note("download", id);
                if (world.onDownload) {
                    world.onDownload(id, progress);
                }
                if (!world.downloadDoor(id).pass(run.stop)) {
                    throw CancelledError();
                }
                if (auto failure = world.downloadFailures.find(id);
                    failure != world.downloadFailures.end()) {
                    failure->second();
                }
                return DownloadedArtifact(Url::fileUrl("/staging/" + id + ".zip"),
                                          ArchiveFormat::zip, 10, "00", std::nullopt, false,
                                          std::nullopt);
            },
        .extract =
            [&world](const Loc& archive, const InstalledApp& app, const Run& run) {
                world.note("extract " + archive.filename().string(), app.id);
                if (!world.extractDoor(app.id).pass(run.stop)) {
                    throw CancelledError();
                }
                if (auto failure = world.extractFailures.find(app.id);
                    failure != world.extractFailures.end()) {
                    failure->second();
                }
                return ExtractedPayload{"/staging/" + app.id + "/Payload.app", "Payload.app"};
            },
        .classify =
            [&world](const Loc&, const std::string& id) {
                world.note("classify", id);
                return world.classified;
            },
        .decideTrust =
            [&world](const Loc& installed, const Loc&, const Run&) {
                world.note("trust", installed.stem().string());
                return world.trust;
            },
        .decidePackageTrust =
            engineUnexpected<TrustDecision, const Loc&, const Loc&, const Run&>("package trust"),
        .installedTeamID =
            engineUnexpected<std::optional<std::string>, const Loc&, const Run&>("team"),
        .assessInstallerPackage = engineUnexpected<bool, const Loc&, const Run&>("assess"),
        .assessHandoffPayload = engineUnexpected<bool, const Loc&, const Run&>("assess"),
        .installDirect =
            [&world](const Loc&, const InstalledApp& app, const InstallIntent& intent,
                     const Run& run) {
                world.note("install", app.id);
                {
                    std::lock_guard lock(world.mutex);
                    world.intents.emplace_back(app.id, intent);
                }
                if (world.duringInstall) {
                    world.duringInstall(app.id);
                }
                if (world.heldInstalls.contains(app.id) && !world.installDoor(app.id).pass(run.stop)) {
                    return InstallResult{InstallResult::Stopped{}};
                }
                std::lock_guard lock(world.mutex);
                auto answer = world.installResults.find(app.id);
                return answer == world.installResults.end()
                           ? InstallResult{InstallResult::Installed{"2.1"}}
                           : answer->second;
            },
        .runPrivileged =
            engineUnexpected<PrivilegedSwap::BatchReply, const std::vector<PrivilegedBatchEntry>&,
                             const Run&>("runPrivileged"),
        .backupURL = engineUnexpected<Loc, const InstalledApp&>("backupURL"),
        .confirmPasswordPrompt = engineUnexpected<bool, int, const Run&>("confirm"),
        .openInstaller = engineUnexpected<void, const Loc&>("openInstaller"),
        .readInstalled =
            [&world](const Loc& bundle) {
                if (world.onReadInstalled) {
                    world.onReadInstalled(bundle);
                }
                if (!world.readsInstalled) {
                    return std::optional<InstalledApp>();
                }
                if (world.installedNow) {
                    return world.installedNow;
                }
                InstalledApp app;
                app.path = Url::fileUrl(bundle);
                app.buildVersion = world.landedBuild;
                return std::optional<InstalledApp>(app);
            },
        .bundleMark = engineUnexpected<std::optional<std::string>, const Loc&>("bundleMark"),
        .probeServedFile =
            [&world](const Url& address, const Run&) {
                world.probed.push_back(address);
                return world.probeAnswer;
            },
        .relaunch =
            [&world](const InstalledApp& app) {
                if (world.onRelaunch) {
                    world.onRelaunch(app.id);
                }
                world.relaunched.push_back(app.id);
            },
        .friendlyError =
            [](const D::Error& error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    return std::string("friendly: ") + e.what();
                }
            },
        .errorNextStep = [](const D::Error&) { return std::optional<std::string>(); },
        .recordSatisfied =
            [&world](const std::string& id, const SatisfiedRelease& release) {
                world.satisfied.emplace_back(id, release);
            },
        .rememberVendorPayload = engineUnexpected<void, const std::string&, const Loc&,
                                                  const std::optional<std::string>&>("vendor"),
        .rememberVendorVerdict =
            [&world](const std::string& id, const Loc&) { world.vendorVerdicts.push_back(id); },
        .rememberRefusal =
            [&world](const std::string& id, const RefusedRelease& refusal) {
                world.refusals.emplace_back(id, refusal);
            },
        .appleSiliconFloor = [&world](const std::string&) { return world.floor; },
        .noteMutation =
            [&world](const std::set<std::string>& ids, const Run&) {
                {
                    std::lock_guard lock(world.mutex);
                    world.mutated.insert(world.mutated.end(), ids.begin(), ids.end());
                }
                world.mutationsNoted.arrive();
            },
        .now = [&world] { return world.now.load(); },
        .runningArchitecture = [&world] { return world.architecture; },
        .discardPayload = [&world](const std::string& id) { world.discarded.push_back(id); },
        .releaseDiskImages = [&world](const std::string& id) { world.released.push_back(id); },
        .keepDownload = [&world](const DownloadedArtifact&, const AvailableUpdate&) { return world.kept; },
        .sharedDownload =
            [&world](const AvailableUpdate& update, const D::Progress&, const Run&) {
                world.note("shared", update.app.id);
                auto copy = world.sharedCopies.find(update.app.id);
                return copy == world.sharedCopies.end() ? std::optional<DownloadedArtifact>()
                                                        : std::optional(copy->second);
            },
        .shareDownload =
            [&world](const DownloadedArtifact&, const AvailableUpdate& update) {
                world.offeredToShare.push_back(update.app.id);
            },
        .adoptIdentifier =
            [&world](const std::string& from, const std::string& to) {
                world.adopted.emplace_back(from, to);
                if (world.engine) {
                    world.statesAtAdoption.push_back(
                        UpdateEngineTestAccess::peekState(*world.engine, from));
                }
            },
        .readFolder = [](const Loc&) { return AppFolderReading{}; },
        .stopAppsOwnInstaller =
            [&world](const InstalledApp& app, const Run&) { world.note("stopOwnInstaller", app.id); },
        .oneAppAtATime = [&world] { return world.oneAtATime; },
        .runsInMenuBar =
            [&world](const InstalledApp& app, const Run&) {
                world.note("menuBar", app.id);
                return true;
            },
        .forceQuit =
            [&world](const InstalledApp& app, const Run&) {
                world.note("forceQuit", app.id);
                if (world.forceQuitWorks) {
                    world.running.erase(app.id);
                }
                return world.forceQuitWorks;
            },
        .alwaysForceQuits = [&world](const InstalledApp&) { return world.alwaysForceQuits; },
        .runningProcesses =
            [&world](const InstalledApp& app, const Run&) {
                world.note("processes", app.id);
                return world.processes;
            },
        .scheduledStartRefusal = [&world] { return world.scheduleRefusal; },
    };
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

[[maybe_unused]] std::function<bool(const AppUpdateStates&)> engineHas(const std::string& id, Kind kind) {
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
