#include "QuellmarkCore/engine/UpdateEngine.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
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
    static void set(UpdateEngine& engine, const std::string& id, const AppUpdateState& state) {
        UpdateEngine::Locked lock(engine);
        engine.set(id, state);
    }
    /// Takes a queued (not started) item out of the queue and puts it in `state`, in the lane.
    enum class Lane { none, adminPool, directReady, directInstalling, reviewQueue, pipeline };
    static void stage(UpdateEngine& engine, const std::string& id, const AppUpdateState& state,
                      Lane lane, std::shared_ptr<InstallStop> stop = {}) {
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
    static void markQuitByEngine(UpdateEngine& engine, const std::string& id) {
        UpdateEngine::Locked lock(engine);
        engine.items_.at(id).quitByEngine = true;
    }
    /// For dependencies, which run while the engine's lock is held by their own thread.
    static AppUpdateState peekState(const UpdateEngine& engine, const std::string& id) {
        return engine.stateMap_.at(id);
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

    EngineDoor& downloadDoor(const std::string& id) {
        std::lock_guard lock(mutex);
        return downloadDoors[id];
    }
    EngineDoor& extractDoor(const std::string& id) {
        std::lock_guard lock(mutex);
        return extractDoors[id];
    }
};

template <class R, class... Args>
std::function<R(Args...)> engineUnexpected(const char* name) {
    return [name](Args...) -> R { throw std::logic_error(std::string("unexpected call: ") + name); };
}

UpdateEngineDependencies engineDeps(EngineWorld& world) {
    using D = UpdateEngineDependencies;
    using Loc = D::Location;
    using Run = D::Run;
    D deps{
        .isRunning = [](const InstalledApp&) { return false; },
        .quit = engineUnexpected<bool, const InstalledApp&, const Run&>("quit"),
        .needsAdmin = [](const InstalledApp&) { return false; },
        .download =
            [&world](const AvailableUpdate& update, D::Progress progress, const Run& run) {
                const auto& id = update.app.id;
                if (!run.runPause || run.connectionApp != id) {
                    std::lock_guard lock(world.mutex);
                    world.transfersOutOfContext.push_back(id);
                }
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
            [&world](const Loc&, const InstalledApp& app, const Run& run) {
                if (!world.extractDoor(app.id).pass(run.stop)) {
                    throw CancelledError();
                }
                return ExtractedPayload{"/staging/" + app.id + "/Payload.app", "Payload.app"};
            },
        .classify = engineUnexpected<Payload, const Loc&, const std::string&>("classify"),
        .decideTrust = engineUnexpected<TrustDecision, const Loc&, const Loc&, const Run&>("trust"),
        .decidePackageTrust =
            engineUnexpected<TrustDecision, const Loc&, const Loc&, const Run&>("package trust"),
        .installedTeamID =
            engineUnexpected<std::optional<std::string>, const Loc&, const Run&>("team"),
        .assessInstallerPackage = engineUnexpected<bool, const Loc&, const Run&>("assess"),
        .assessHandoffPayload = engineUnexpected<bool, const Loc&, const Run&>("assess"),
        .installDirect = engineUnexpected<InstallResult, const Loc&, const InstalledApp&,
                                          const InstallIntent&, const Run&>("installDirect"),
        .runPrivileged =
            engineUnexpected<PrivilegedSwap::BatchReply, const std::vector<PrivilegedBatchEntry>&,
                             const Run&>("runPrivileged"),
        .backupURL = engineUnexpected<Loc, const InstalledApp&>("backupURL"),
        .confirmPasswordPrompt = engineUnexpected<bool, int, const Run&>("confirm"),
        .openInstaller = engineUnexpected<void, const Loc&>("openInstaller"),
        .readInstalled =
            [&world](const Loc& bundle) {
                InstalledApp app;
                app.path = Url::fileUrl(bundle);
                app.buildVersion = world.landedBuild;
                return std::optional<InstalledApp>(app);
            },
        .bundleMark = engineUnexpected<std::optional<std::string>, const Loc&>("bundleMark"),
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
        .recordSatisfied = engineUnexpected<void, const std::string&, const SatisfiedRelease&>(
            "recordSatisfied"),
        .rememberVendorPayload = engineUnexpected<void, const std::string&, const Loc&,
                                                  const std::optional<std::string>&>("vendor"),
        .rememberVendorVerdict =
            engineUnexpected<void, const std::string&, const Loc&>("vendor verdict"),
        .rememberRefusal =
            [&world](const std::string& id, const RefusedRelease& refusal) {
                world.refusals.emplace_back(id, refusal);
            },
        .appleSiliconFloor = [&world](const std::string&) { return world.floor; },
        .noteMutation = engineUnexpected<void, const std::set<std::string>&, const Run&>("mutation"),
        .now = [&world] { return world.now.load(); },
        .runningArchitecture = [&world] { return world.architecture; },
        .discardPayload = [&world](const std::string& id) { world.discarded.push_back(id); },
        .releaseDiskImages = [&world](const std::string& id) { world.released.push_back(id); },
        .readFolder = [](const Loc&) { return AppFolderReading{}; },
        .oneAppAtATime = [&world] { return world.oneAtATime; },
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

std::function<bool(const AppUpdateStates&)> engineHas(const std::string& id, Kind kind) {
    return [id, kind](const AppUpdateStates& states) {
        auto it = states.find(id);
        return it != states.end() && it->second.kind == kind;
    };
}

Kind engineKind(const AppUpdateStates& states, const std::string& id) {
    return states.at(id).kind;
}

// Lets every fake through so the engine's tasks end before it is destroyed.
void engineOpenAll(EngineWorld& world, const std::vector<std::string>& ids) {
    for (const auto& id : ids) {
        world.downloadDoor(id).open();
        world.extractDoor(id).open();
    }
}

// --- Admission ---

struct AdmissionRow {
    const char* name;
    std::int32_t architecture;
    UpdateChannel channel;
    std::optional<std::string> floor;
    std::optional<std::string> url;  // nullopt: the default zip address; "": none
    bool doesNotRunHere = false;
    bool versionIsBuildNumber = false;
    bool unverifiable = false;
    std::optional<std::string> skippedBecause;  // nullopt: admitted
};

TEST(UpdateEngineAdmission, SkipsWhatCannotBeTakenUpWithItsReason) {
    const std::string floorSentence = [] {
        RefusedRelease refused;
        refused.refusal = ReleaseRefusal::needsAppleSilicon;
        refused.version = "2.1";
        return refused.sentence();
    }();
    const auto x86 = PayloadArchitecture::x86_64;
    const auto arm = PayloadArchitecture::arm64;
    const std::vector<AdmissionRow> rows = {
        {"plain", arm, UpdateChannel::curated, {}, {}, false, false, false, {}},
        {"no download", arm, UpdateChannel::curated, {}, "", false, false, false,
         "no direct download"},
        {"community", arm, UpdateChannel::community, {}, {}, false, false, false,
         "Quellmark does not install versions that other Macs report"},
        {"unverifiable", arm, UpdateChannel::curated, {}, {}, false, false, true,
         "This download cannot be verified, so Quellmark does not install it"},
        {"floor on Intel", x86, UpdateChannel::curated, "2.0", {}, false, false, false,
         floorSentence},
        {"floor on Apple silicon", arm, UpdateChannel::curated, "2.0", {}, false, false, false, {}},
        {"floor off Sparkle only", x86, UpdateChannel::sparkle, "2.0", {}, false, false, false, {}},
        {"floor below the version only", x86, UpdateChannel::curated, "3.0", {}, false, false,
         false, {}},
        {"copy that does not run here", x86, UpdateChannel::curated, "2.0", {}, true, false, false,
         {}},
        {"build-number version", x86, UpdateChannel::curated, "2.0", {}, false, true, false, {}},
        {"Intel build named", x86, UpdateChannel::curated, "2.0",
         "https://example.com/App-x86_64.zip", false, false, false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EngineWorld world;
        world.architecture = row.architecture;
        world.floor = row.floor;
        {
            UpdateEngine engine(engineDeps(world));
            auto update = engineUpdate("app", row.url, row.channel);
            if (row.url && row.url->empty()) {
                update.release.downloadURL.reset();
            }
            update.installedCopyDoesNotRunHere = row.doesNotRunHere;
            update.unverifiable = row.unverifiable;
            if (row.versionIsBuildNumber) {
                update.release.versionIsBuildNumber = true;
            }
            auto taken = engine.enqueue({update}, EnginePolicy::interactive());
            EXPECT_EQ(taken, std::set<std::string>{"app"});
            const auto state = engine.states().at("app");
            if (row.skippedBecause) {
                EXPECT_EQ(state, AppUpdateState::skipped(*row.skippedBecause));
            } else {
                EXPECT_EQ(state.kind, Kind::downloading);
            }
            const bool floorRefused = row.skippedBecause == floorSentence;
            ASSERT_EQ(world.refusals.size(), floorRefused ? 1u : 0u);
            if (floorRefused) {
                EXPECT_EQ(world.refusals[0].second.refusal, ReleaseRefusal::needsAppleSilicon);
                EXPECT_EQ(world.refusals[0].second.version, "2.1");
                EXPECT_FALSE(world.refusals[0].second.served);
            }
            engineOpenAll(world, {"app"});
            auto stream = engine.stateStream();
            engineAwait(stream, [](const AppUpdateStates& states) {
                return states.at("app").isTerminal();
            });
        }
    }
}

TEST(UpdateEngineAdmission, OnePackageAddressInstallsOnceUntilTheFirstHasEnded) {
    EngineWorld world;
    UpdateEngine engine(engineDeps(world));
    auto stream = engine.stateStream();
    auto first = engineUpdate("suite.writer", "https://example.com/Suite.PKG");
    auto second = engineUpdate("suite.sheets", "https://example.com/Suite.PKG");
    auto other = engineUpdate("other", "https://example.com/Other.pkg");

    auto taken = engine.enqueue({first, second, other}, EnginePolicy::interactive());
    EXPECT_EQ(taken, (std::set<std::string>{"suite.writer", "suite.sheets", "other"}));
    auto states = engine.states();
    EXPECT_EQ(states.at("suite.sheets"),
              AppUpdateState::skipped("Installed by the same package as suite.writer"));
    EXPECT_EQ(states.at("suite.writer").kind, Kind::downloading);
    EXPECT_EQ(states.at("other").kind, Kind::downloading);

    // While the first still runs, a new try of the second is skipped again.
    engine.enqueue({second}, EnginePolicy::interactive());
    EXPECT_EQ(engine.states().at("suite.sheets").kind, Kind::skipped);

    engineOpenAll(world, {"suite.writer", "other"});
    engineAwait(stream, engineHas("suite.writer", Kind::failed));
    EXPECT_EQ(engine.enqueue({second}, EnginePolicy::interactive()),
              std::set<std::string>{"suite.sheets"});
    EXPECT_EQ(engine.states().at("suite.sheets").kind, Kind::downloading);
    engineOpenAll(world, {"suite.sheets"});
    engineAwait(stream, [](const AppUpdateStates& s) {
        return s.at("suite.sheets").isTerminal() && s.at("other").isTerminal();
    });
}

TEST(UpdateEngineAdmission, RepeatsAndRunningAppsAreLeftOutAndFailedOnesStartOver) {
    EngineWorld world;
    UpdateEngine engine(engineDeps(world), 1);
    auto stream = engine.stateStream();
    EXPECT_EQ(engine.stateStream().next(), AppUpdateStates{});  // the first map, also empty

    auto taken = engine.enqueue({engineUpdate("a"), engineUpdate("b"), engineUpdate("a")},
                                EnginePolicy::scheduled());
    EXPECT_EQ(taken, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(engine.runStarts().at("a"), RunStartedBy::automatic);
    // "a" downloads, "b" waits: neither is taken up again.
    EXPECT_TRUE(engine.enqueue({engineUpdate("a"), engineUpdate("b")}, EnginePolicy::interactive())
                    .empty());
    EXPECT_EQ(engine.states().at("b"), AppUpdateState::queued(1));
    EXPECT_TRUE(engine.anythingActive());

    world.downloadFailures["a"] = [] { throw std::runtime_error("checksum mismatch"); };
    world.downloadDoor("a").open();
    auto states = engineAwait(stream, engineHas("a", Kind::failed));
    EXPECT_EQ(states.at("a").reason, "friendly: checksum mismatch");
    auto diagnostic = engine.diagnostics().at("a");
    EXPECT_EQ(diagnostic.stage, UpdateRunDiagnostic::Stage::download);
    EXPECT_EQ(diagnostic.nextAction, "Try again, or open the app's own download page");

    world.downloadFailures.clear();
    EXPECT_EQ(engine.enqueue({engineUpdate("a")}, EnginePolicy::interactive()),
              std::set<std::string>{"a"});
    EXPECT_EQ(engine.runStarts().at("a"), RunStartedBy::person);
    EXPECT_EQ(engine.states().at("a"), AppUpdateState::queued(1));  // behind "b" now
    engineOpenAll(world, {"a", "b"});
    engineAwait(stream, [](const AppUpdateStates& s) {
        return s.at("a").isTerminal() && s.at("b").isTerminal();
    });
    EXPECT_FALSE(engine.anythingActive());
}

// --- The pump ---

TEST(UpdateEnginePump, AtMostThreeDownloadAndAFinishedDownloadFreesItsSlot) {
    EngineWorld world;
    UpdateEngine engine(engineDeps(world));
    auto stream = engine.stateStream();
    engine.enqueue({engineUpdate("a"), engineUpdate("b"), engineUpdate("c"), engineUpdate("d")},
                   EnginePolicy::interactive());
    auto states = engine.states();
    for (const char* id : {"a", "b", "c"}) {
        EXPECT_EQ(engineKind(states, id), Kind::downloading) << id;
    }
    EXPECT_EQ(states.at("d"), AppUpdateState::queued(1));

    world.now = 112.5;
    world.downloadDoor("a").open();
    world.extractDoor("a").waitForArrivals(1);  // "a" is checking, not downloading
    states = engine.states();
    EXPECT_EQ(states.at("a"), AppUpdateState::verifying(VerifyStage::unpacking));
    EXPECT_EQ(engineKind(states, "d"), Kind::downloading);

    world.now = 113.3;
    world.extractDoor("a").open();
    engineAwait(stream, engineHas("a", Kind::failed));
    auto diagnostic = engine.diagnostics().at("a");
    EXPECT_EQ(diagnostic.stage, UpdateRunDiagnostic::Stage::verify);
    EXPECT_EQ(diagnostic.technicalDetail,
              "checking the payload and installing it are not part of this build\n"
              "download 12.5s, verify 0.8s");
    EXPECT_EQ(engine.states().at("a").reason, "Quellmark cannot check and install this update yet");

    engineOpenAll(world, {"b", "c", "d"});
    engineAwait(stream, [](const AppUpdateStates& s) {
        return s.at("b").isTerminal() && s.at("c").isTerminal() && s.at("d").isTerminal();
    });
    std::lock_guard lock(world.mutex);
    EXPECT_TRUE(world.transfersOutOfContext.empty());
}

TEST(UpdateEnginePump, OneAppAtATimeStartsTheNextWhenTheFirstLeavesThePipeline) {
    EngineWorld world;
    world.oneAtATime = true;
    UpdateEngine engine(engineDeps(world));
    auto stream = engine.stateStream();
    engine.enqueue({engineUpdate("a"), engineUpdate("b")}, EnginePolicy::interactive());
    EXPECT_EQ(engine.states().at("b"), AppUpdateState::queued(1));

    world.downloadDoor("a").open();
    world.extractDoor("a").waitForArrivals(1);
    EXPECT_EQ(engine.states().at("b"), AppUpdateState::queued(1));  // download over, still in

    UpdateEngineTestAccess::set(engine, "a", AppUpdateState::waitingOnDecision("T1", "T2"));
    EXPECT_EQ(engine.states().at("b").kind, Kind::downloading);

    engineOpenAll(world, {"a", "b"});
    engineAwait(stream, engineHas("b", Kind::failed));
}

TEST(UpdateEnginePump, APausedRunNumbersTheQueueAndStartsOnResume) {
    EngineWorld world;
    UpdateEngine engine(engineDeps(world));
    auto stream = engine.stateStream();
    engine.runPause()->pause();
    engine.enqueue({engineUpdate("a"), engineUpdate("b")}, EnginePolicy::interactive());
    EXPECT_EQ(engine.states().at("a"), AppUpdateState::queued(1));
    EXPECT_EQ(engine.states().at("b"), AppUpdateState::queued(2));

    engine.runPause()->resume();
    engine.pauseChanged();
    EXPECT_EQ(engine.states().at("a").kind, Kind::downloading);
    EXPECT_EQ(engine.states().at("b").kind, Kind::downloading);
    engineOpenAll(world, {"a", "b"});
    engineAwait(stream, [](const AppUpdateStates& s) {
        return s.at("a").isTerminal() && s.at("b").isTerminal();
    });
}

TEST(UpdateEnginePump, ScheduleRefusalSkipsOnlyItemsBoundToTheSchedule) {
    EngineWorld world;
    world.scheduleRefusal = UnattendedStartRefusal{"Not started: quiet hours began"};
    UpdateEngine engine(engineDeps(world));
    auto stream = engine.stateStream();
    engine.enqueue({engineUpdate("night")}, EnginePolicy::scheduled());
    engine.enqueue({engineUpdate("day")}, EnginePolicy::interactive());
    EXPECT_EQ(engine.states().at("night"),
              AppUpdateState::skipped("Not started: quiet hours began"));
    EXPECT_EQ(engine.states().at("day").kind, Kind::downloading);
    engineOpenAll(world, {"day"});
    engineAwait(stream, engineHas("day", Kind::failed));
}

TEST(UpdateEnginePump, ProgressNeverGoesBackAndFollowsThePause) {
    EngineWorld world;
    std::function<void(const TransferProgress&)> report;
    EngineDoor reported;
    world.onDownload = [&](const std::string&, const UpdateEngineDependencies::Progress& progress) {
        report = progress;
        reported.open();
    };
    UpdateEngine engine(engineDeps(world));
    auto stream = engine.stateStream();
    engine.enqueue({engineUpdate("a")}, EnginePolicy::interactive());
    reported.pass({});

    TransferProgress restarted;
    restarted.received = 10;
    restarted.startedOver = 1;
    report(restarted);
    TransferProgress stale;
    stale.received = 500;  // more bytes, but from before the restart
    report(stale);
    TransferProgress behind = restarted;
    behind.received = 5;
    report(behind);
    EXPECT_EQ(engine.states().at("a"), AppUpdateState::downloading(restarted));

    engine.runPause()->pause();
    engine.pauseChanged();
    auto paused = restarted;
    paused.paused = true;
    EXPECT_EQ(engine.states().at("a"), AppUpdateState::downloading(paused));
    engine.runPause()->resume();
    engine.pauseChanged();
    EXPECT_EQ(engine.states().at("a"), AppUpdateState::downloading(restarted));

    engineOpenAll(world, {"a"});
    engineAwait(stream, engineHas("a", Kind::failed));
}

// --- The state setter ---

TEST(UpdateEngineStates, ALandedInstallReleasesItsPayloadAndKeepsItsBuildUntilTheNextState) {
    EngineWorld world;
    UpdateEngine engine(engineDeps(world));
    engine.runPause()->pause();
    auto pkg = engineUpdate("pkg", "https://example.com/App.pkg");
    engine.enqueue({engineUpdate("zip")}, EnginePolicy::interactive());
    engine.enqueue({pkg}, EnginePolicy::interactive(), {"pkg"});

    UpdateEngineTestAccess::stage(engine, "zip", AppUpdateState::installed("2.1", true), Lane::none);
    UpdateEngineTestAccess::stage(engine, "pkg", AppUpdateState::installedUnchanged("2.1"),
                                  Lane::none);
    EXPECT_EQ(world.discarded, std::vector<std::string>{"zip"});
    EXPECT_EQ(world.released, std::vector<std::string>{"pkg"});
    EXPECT_EQ(engine.landedBuilds(),
              (std::map<std::string, std::string>{{"pkg", "4242"}, {"zip", "4242"}}));

    UpdateEngineTestAccess::set(engine, "zip", AppUpdateState::plain(Kind::cancelled));
    EXPECT_EQ(engine.landedBuilds(), (std::map<std::string, std::string>{{"pkg", "4242"}}));
}

// --- Cancelling ---

TEST(UpdateEngineCancel, RenumbersTheQueueAndTheReviewQueueWithoutGaps) {
    EngineWorld world;
    UpdateEngine engine(engineDeps(world), 1);
    auto stream = engine.stateStream();
    engine.enqueue({engineUpdate("a"), engineUpdate("b"), engineUpdate("c"), engineUpdate("d")},
                   EnginePolicy::interactive());
    engine.cancel("c");
    auto states = engine.states();
    EXPECT_EQ(engineKind(states, "c"), Kind::cancelled);
    EXPECT_EQ(states.at("b"), AppUpdateState::queued(1));
    EXPECT_EQ(states.at("d"), AppUpdateState::queued(2));

    // A download in progress ends through its task; the freed slot starts the next.
    engine.cancel("a");
    states = engineAwait(stream, engineHas("a", Kind::cancelled));
    states = engine.states();
    EXPECT_EQ(engineKind(states, "b"), Kind::downloading);
    EXPECT_EQ(states.at("d"), AppUpdateState::queued(1));
    EXPECT_TRUE(world.relaunched.empty());

    engine.runPause()->pause();
    engine.enqueue({engineUpdate("r1"), engineUpdate("r2"), engineUpdate("r3")},
                   EnginePolicy::interactive());
    int position = 1;
    for (const char* id : {"r1", "r2", "r3"}) {
        UpdateEngineTestAccess::stage(engine, id, AppUpdateState::queuedForReview(position++),
                                      Lane::reviewQueue);
    }
    UpdateEngineTestAccess::markQuitByEngine(engine, "r1");
    engine.cancel("r1");
    states = engine.states();
    EXPECT_EQ(engineKind(states, "r1"), Kind::cancelled);
    EXPECT_EQ(states.at("r2"), AppUpdateState::queuedForReview(1));
    EXPECT_EQ(states.at("r3"), AppUpdateState::queuedForReview(2));
    EXPECT_EQ(world.relaunched, std::vector<std::string>{"r1"});

    engine.runPause()->resume();
    engineOpenAll(world, {"b", "d"});
    engine.pauseChanged();
    engineAwait(stream, [](const AppUpdateStates& s) {
        return s.at("b").isTerminal() && s.at("d").isTerminal();
    });
}

TEST(UpdateEngineCancel, AVerifyingItemEndsCancelledAndItsAppIsReopened) {
    EngineWorld world;
    UpdateEngine engine(engineDeps(world));
    auto stream = engine.stateStream();
    engine.enqueue({engineUpdate("a")}, EnginePolicy::interactive());
    UpdateEngineTestAccess::markQuitByEngine(engine, "a");
    world.downloadDoor("a").open();
    world.extractDoor("a").waitForArrivals(1);
    engine.cancel("a");
    engineAwait(stream, engineHas("a", Kind::cancelled));
    engine.states();  // the item's task has let go of the engine: its steps are all done
    EXPECT_EQ(world.relaunched, std::vector<std::string>{"a"});
    EXPECT_FALSE(engine.diagnostics().contains("a"));
}

struct CancelRow {
    const char* name;
    AppUpdateState state;
    Lane lane;
    bool committed = false;
    std::optional<Kind> becomes;  // nullopt: unchanged
    bool reopened = false;
    bool stopRequested = false;
};

TEST(UpdateEngineCancel, EachStateIsCancelledAsFarAsItAllows) {
    const std::vector<CancelRow> rows = {
        {"ready in the administrator pool", AppUpdateState::plain(Kind::readyToInstall),
         Lane::adminPool, false, Kind::cancelled, true, false},
        {"waiting for companions in the direct queue",
         AppUpdateState::plain(Kind::waitingForCompanions), Lane::directReady, false,
         Kind::cancelled, true, false},
        {"direct install not committed", AppUpdateState::plain(Kind::installingStoppable),
         Lane::directInstalling, false, {}, false, true},
        {"direct install committed", AppUpdateState::plain(Kind::installingStoppable),
         Lane::directInstalling, true, Kind::finishingSwap, false, false},
        {"vendor installer watched", AppUpdateState::plain(Kind::waitingOnInstaller), Lane::none,
         false, Kind::cancelled, true, false},
        {"waiting for the password", AppUpdateState::plain(Kind::waitingForPassword),
         Lane::pipeline, false, {}, false, false},
        {"installing", AppUpdateState::plain(Kind::installing), Lane::pipeline, false, {}, false,
         false},
        {"finishing a swap", AppUpdateState::plain(Kind::finishingSwap), Lane::pipeline, false, {},
         false, false},
        {"trust decision", AppUpdateState::waitingOnDecision("T1", "T2"), Lane::none, false, {},
         false, false},
        {"identifier decision", AppUpdateState::waitingOnIdentifierDecision("a", "b", "T"),
         Lane::none, false, {}, false, false},
        {"hand-off approval", AppUpdateState::plain(Kind::waitingOnHandoffApproval), Lane::none,
         false, {}, false, false},
        {"installed", AppUpdateState::installed("2.1", true), Lane::none, false, {}, false, false},
        {"failed", AppUpdateState::failed("no", false), Lane::none, false, {}, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EngineWorld world;
        UpdateEngine engine(engineDeps(world));
        engine.runPause()->pause();
        engine.enqueue({engineUpdate("app")}, EnginePolicy::interactive());
        auto stop = std::make_shared<InstallStop>();
        if (row.committed) {
            ASSERT_TRUE(stop->commit());
        }
        UpdateEngineTestAccess::stage(engine, "app", row.state, row.lane, stop);
        UpdateEngineTestAccess::markQuitByEngine(engine, "app");

        engine.cancel("app");
        auto state = engine.states().at("app");
        if (row.becomes) {
            EXPECT_EQ(state, AppUpdateState::plain(*row.becomes));
        } else {
            EXPECT_EQ(state, row.state);
        }
        EXPECT_EQ(world.relaunched.size(), row.reopened ? 1u : 0u);
        EXPECT_EQ(stop->isRequested(), row.stopRequested);
    }
    EngineWorld world;
    UpdateEngine engine(engineDeps(world));
    engine.cancel("unknown");  // no state: nothing happens
    EXPECT_TRUE(engine.states().empty());
}

TEST(UpdateEngineCancel, CancelAllTakesThePoolFirstAndHoldsThePumpUntilItEnds) {
    EngineWorld world;
    world.oneAtATime = true;
    UpdateEngine engine(engineDeps(world));
    auto stream = engine.stateStream();
    engine.runPause()->pause();
    engine.enqueue({engineUpdate("direct"), engineUpdate("pooled"), engineUpdate("next")},
                   EnginePolicy::interactive());
    UpdateEngineTestAccess::stage(engine, "direct", AppUpdateState::plain(Kind::readyToInstall),
                                  Lane::directReady);
    UpdateEngineTestAccess::stage(engine, "pooled", AppUpdateState::plain(Kind::readyToInstall),
                                  Lane::adminPool);
    UpdateEngineTestAccess::markQuitByEngine(engine, "direct");
    UpdateEngineTestAccess::markQuitByEngine(engine, "pooled");
    engine.runPause()->resume();
    engine.pauseChanged();
    ASSERT_EQ(engine.states().at("next"), AppUpdateState::queued(1));  // the pipeline is busy

    std::vector<Kind> nextWhileCancelling;
    world.onRelaunch = [&](const std::string&) {
        nextWhileCancelling.push_back(UpdateEngineTestAccess::peekState(engine, "next").kind);
    };
    engine.cancelAll({"direct", "pooled"});
    EXPECT_EQ(world.relaunched, (std::vector<std::string>{"pooled", "direct"}));
    EXPECT_EQ(nextWhileCancelling, (std::vector<Kind>{Kind::queued, Kind::queued}));
    EXPECT_EQ(engine.states().at("next").kind, Kind::downloading);

    engineOpenAll(world, {"next"});
    engineAwait(stream, engineHas("next", Kind::failed));
}

// --- Forgetting ---

TEST(UpdateEngineForget, DropsOnlyEndedAppsAndPublishesWhatIsLeft) {
    EngineWorld world;
    UpdateEngine engine(engineDeps(world));
    engine.runPause()->pause();
    engine.enqueue({engineUpdate("done"), engineUpdate("busy"), engineUpdate("onquit"),
                    engineUpdate("open")},
                   EnginePolicy::interactive());
    UpdateEngineTestAccess::stage(engine, "done", AppUpdateState::installed("2.1", true),
                                  Lane::none);
    UpdateEngineTestAccess::set(engine, "done", AppUpdateState::failed("broke", false));
    UpdateEngineTestAccess::stage(engine, "busy", AppUpdateState::plain(Kind::installing),
                                  Lane::pipeline);
    UpdateEngineTestAccess::stage(
        engine, "onquit", AppUpdateState::skipped(AppUpdateState::SkipReason::installsOnQuit),
        Lane::none);
    UpdateEngineTestAccess::stage(
        engine, "open", AppUpdateState::skipped(AppUpdateState::SkipReason::stillOpen), Lane::none);
    auto stream = engine.stateStream();
    stream.poll();

    engine.forget("busy");
    engine.forget("unknown");
    EXPECT_FALSE(stream.poll());
    engine.forget("done");
    auto published = stream.poll();
    ASSERT_TRUE(published);
    EXPECT_FALSE(published->contains("done"));
    EXPECT_TRUE(published->contains("busy"));
    EXPECT_FALSE(engine.runStarts().contains("done"));

    engine.forgetInstallsOnQuit({"open", "busy"});
    EXPECT_FALSE(stream.poll());
    engine.forgetInstallsOnQuit({"onquit", "open"});
    published = stream.poll();
    ASSERT_TRUE(published);
    EXPECT_FALSE(published->contains("onquit"));
    EXPECT_TRUE(published->contains("open"));
}

// --- Dependencies ---

TEST(UpdateEngineDependenciesRecord, RequiredOperationsAreNamedAndQuietDefaultsRefuse) {
    UpdateEngineDependencies bare;
    auto missing = bare.missingOperations();
    EXPECT_EQ(missing.front(), "isRunning");
    EXPECT_NE(std::find(missing.begin(), missing.end(), "friendlyError"), missing.end());
    EXPECT_EQ(std::find(missing.begin(), missing.end(), "rememberRefusal"), missing.end());
    try {
        UpdateEngine engine(bare);
        ADD_FAILURE() << "an engine without its operations was made";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("readFolder"), std::string::npos);
    }

    std::vector<std::string> logged;
    Log::setSink([&](const std::string&, LogLevel level, const std::string& message) {
        if (level == LogLevel::error) {
            logged.push_back(message);
        }
    });
    EXPECT_FALSE(bare.explainAdministratorPrompt({InstalledApp{}}, {}));
    RefusedRelease refused;
    refused.refusal = ReleaseRefusal::needsAppleSilicon;
    refused.version = "3.0";
    bare.rememberRefusal("com.example.app", refused);
    EXPECT_FALSE(bare.errorNextStep(std::make_exception_ptr(std::runtime_error("x"))));
    Log::setSink({});
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_NE(logged[1].find("com.example.app"), std::string::npos);
    EXPECT_NE(logged[1].find("needsAppleSilicon"), std::string::npos);
}

TEST(UpdateEngineDependenciesRecord, ADependencyCallingBackIntoTheEngineIsRefused) {
    EngineWorld world;
    UpdateEngine* self = nullptr;
    auto deps = engineDeps(world);
    deps.oneAppAtATime = [&self] { return self->anythingActive(); };
    UpdateEngine engine(deps);
    self = &engine;
    EXPECT_THROW(engine.enqueue({engineUpdate("a")}, EnginePolicy::interactive()),
                 std::logic_error);
    EXPECT_EQ(engine.states().at("a"), AppUpdateState::queued(1));  // the engine is usable
}

}  // namespace
}  // namespace quellmark
