#include "UpdateEngineTestWorld.hpp"

#include "QuellmarkCore/downloads/ExtractError.hpp"
#include "QuellmarkCore/failures/FailureText.hpp"
#include "QuellmarkCore/networking/HTTPError.hpp"

namespace quellmark {
namespace {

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
        {"no download",
         arm,
         UpdateChannel::curated,
         {},
         "",
         false,
         false,
         false,
         "no direct download"},
        {"community",
         arm,
         UpdateChannel::community,
         {},
         {},
         false,
         false,
         false,
         "Quellmark does not install versions that other Macs report"},
        {"unverifiable",
         arm,
         UpdateChannel::curated,
         {},
         {},
         false,
         false,
         true,
         "This download cannot be verified, so Quellmark does not install it"},
        {"floor on Intel",
         x86,
         UpdateChannel::curated,
         "2.0",
         {},
         false,
         false,
         false,
         floorSentence},
        {"floor on Apple silicon", arm, UpdateChannel::curated, "2.0", {}, false, false, false, {}},
        {"floor off Sparkle only", x86, UpdateChannel::sparkle, "2.0", {}, false, false, false, {}},
        {"floor below the version only",
         x86,
         UpdateChannel::curated,
         "3.0",
         {},
         false,
         false,
         false,
         {}},
        {"copy that does not run here",
         x86,
         UpdateChannel::curated,
         "2.0",
         {},
         true,
         false,
         false,
         {}},
        {"build-number version", x86, UpdateChannel::curated, "2.0", {}, false, true, false, {}},
        {"Intel build named",
         x86,
         UpdateChannel::curated,
         "2.0",
         "https://example.com/App-x86_64.zip",
         false,
         false,
         false,
         {}},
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
    engineAwait(stream, engineHas("suite.writer", Kind::installed));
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
    EXPECT_EQ(engine.runStarts().at("a"), StartedBy::automatic);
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
    EXPECT_EQ(engine.runStarts().at("a"), StartedBy::person);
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
    world.installResults["a"] =
        InstallResult{InstallResult::FailedAndRolledBack{"disk full", true}};
    world.extractDoor("a").open();
    engineAwait(stream, engineHas("a", Kind::failed));
    auto diagnostic = engine.diagnostics().at("a");
    EXPECT_EQ(diagnostic.stage, UpdateRunDiagnostic::Stage::install);
    EXPECT_EQ(diagnostic.technicalDetail, "download 12.5s, verify 0.8s, install 0.0s");
    EXPECT_EQ(engine.states().at("a").reason, "disk full");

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
    engineAwait(stream, engineHas("b", Kind::installed));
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
    world.scheduleRefusal =
        UnattendedRunPolicy::StartRefusal::machine(UnattendedRunPolicy::Refusal::quietHours());
    UpdateEngine engine(engineDeps(world));
    auto stream = engine.stateStream();
    engine.enqueue({engineUpdate("night")}, EnginePolicy::scheduled());
    engine.enqueue({engineUpdate("day")}, EnginePolicy::interactive());
    EXPECT_EQ(engine.states().at("night"),
              AppUpdateState::skipped("Not started: quiet hours began"));
    EXPECT_EQ(engine.states().at("day").kind, Kind::downloading);
    engineOpenAll(world, {"day"});
    engineAwait(stream, engineHas("day", Kind::installed));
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
    engineAwait(stream, engineHas("a", Kind::installed));
}

TEST(UpdateEnginePump, ProgressAndRecordsFlowWhileARefusalIsBeingKept) {
    EngineWorld world;
    std::mutex reportsMutex;
    std::map<std::string, std::function<void(const TransferProgress&)>> reports;
    world.onDownload = [&](const std::string& id,
                           const UpdateEngineDependencies::Progress& report) {
        std::lock_guard lock(reportsMutex);
        reports[id] = report;
    };
    // Keeping "a"'s refusal (a write of the preferences file) waits at a door the test holds.
    EngineDoor keeping;
    world.hooks.rememberRefusal = [&](const std::string&, const RefusedRelease&) {
        keeping.pass({});
    };
    world.downloadFailures["a"] = [] { throw ExtractError::noAppFound(); };
    auto engine = std::make_unique<UpdateEngine>(engineDeps(world));
    auto stream = engine->stateStream();
    engine->enqueue({engineUpdate("a"), engineUpdate("b")}, EnginePolicy::interactive());
    world.downloadDoor("b").waitForArrivals(1);
    world.downloadDoor("a").open();
    keeping.waitForArrivals(1);

    // While the refusal is being kept, "b"'s progress is applied and published and the records
    // are read: nothing waits for the file.
    TransferProgress half;
    half.received = 50;
    half.total = 100;
    {
        std::lock_guard lock(reportsMutex);
        reports.at("b")(half);
    }
    engineAwait(stream, [&](const AppUpdateStates& states) {
        return states.at("b") == AppUpdateState::downloading(half);
    });
    EXPECT_TRUE(engine->records().diagnostics.contains("a"));
    EXPECT_TRUE(world.refusals.empty());

    keeping.open();
    engineOpenAll(world, {"b"});
    engineAwait(stream, [](const AppUpdateStates& states) {
        return states.at("a").kind == Kind::failed && states.at("b").kind == Kind::installed;
    });
    engine.reset();  // every task has ended: what they kept can be read
    ASSERT_EQ(world.refusals.size(), 1u);
    EXPECT_EQ(world.refusals[0].second.refusal, ReleaseRefusal::noAppInDownload);
}

// --- The state setter ---

TEST(UpdateEngineStates, ALandedInstallReleasesItsPayloadAndKeepsItsBuildUntilTheNextState) {
    EngineWorld world;
    UpdateEngine engine(engineDeps(world));
    engine.runPause()->pause();
    auto pkg = engineUpdate("pkg", "https://example.com/App.pkg");
    engine.enqueue({engineUpdate("zip")}, EnginePolicy::interactive());
    engine.enqueue({pkg}, EnginePolicy::interactive(), {"pkg"});

    UpdateEngineTestAccess::stage(engine, "zip", AppUpdateState::installed("2.1", true),
                                  Lane::none);
    UpdateEngineTestAccess::stage(engine, "pkg", AppUpdateState::installedUnchanged("2.1"),
                                  Lane::none);
    EXPECT_EQ(world.discarded, std::vector<std::string>{"zip"});
    EXPECT_EQ(world.released, std::vector<std::string>{"pkg"});
    EXPECT_EQ(engine.landedBuilds(),
              (std::map<std::string, std::string>{{"pkg", "4242"}, {"zip", "4242"}}));

    UpdateEngineTestAccess::set(engine, "zip", AppUpdateState::plain(Kind::cancelled));
    EXPECT_EQ(engine.landedBuilds(), (std::map<std::string, std::string>{{"pkg", "4242"}}));
}

TEST(UpdateEngineStates, ProgressOfOneItemFlowsWhileAnotherItemsLandedCopyIsRead) {
    EngineWorld world;
    std::atomic<bool> slowInstalled = false;
    EngineDoor slowReading;
    world.duringInstall = [&](const std::string& id) {
        if (id == "slow") {
            slowInstalled = true;
        }
    };
    world.onReadInstalled = [&](const std::filesystem::path& bundle) {
        if (slowInstalled && bundle.stem() == "slow") {
            slowReading.pass({});
        }
    };
    std::mutex reportMutex;
    std::function<void(const TransferProgress&)> reportBusy;
    EngineDoor busyReports;
    world.onDownload = [&](const std::string& id,
                           const UpdateEngineDependencies::Progress& report) {
        if (id == "busy") {
            std::lock_guard lock(reportMutex);
            reportBusy = report;
            busyReports.open();
        }
    };
    UpdateEngine engine(engineDeps(world));
    auto stream = engine.stateStream();
    engine.enqueue({engineUpdate("slow"), engineUpdate("busy")}, EnginePolicy::interactive());
    busyReports.pass({});
    engineOpenAll(world, {"slow"});
    slowReading.waitForArrivals(1);  // the landed copy of "slow" is being read, and stays so

    // Meanwhile every read of the engine answers and each report of "busy" is published.
    for (std::int64_t received : {100, 200, 300}) {
        TransferProgress progress;
        progress.received = received;
        {
            std::lock_guard lock(reportMutex);
            reportBusy(progress);
        }
        engineAwait(stream, [received](const AppUpdateStates& states) {
            const auto& busy = states.at("busy");
            return busy.progress && busy.progress->received == received;
        });
        const auto records = engine.records();
        EXPECT_FALSE(records.landedBuilds.contains("slow"));
        EXPECT_EQ(engine.states().at("slow").kind, Kind::installingStoppable);
    }

    slowReading.open();
    engineAwait(stream, engineHas("slow", Kind::installed));
    EXPECT_EQ(engine.records().landedBuilds.at("slow"), "4242");  // set with the state
    engineOpenAll(world, {"busy"});
    engineAwait(stream, engineHas("busy", Kind::installed));
}

TEST(UpdateEngineStates, AnUpdateThatEndsWithoutLandingLeavesNoPayloadButAParkedInstaller) {
    enum class Ending { refused, downloadFailed, cancelled, parked };
    struct Row {
        const char* name;
        Ending ending;
        bool discarded;
    };
    const std::vector<Row> rows = {
        {"refused: the payload is another application", Ending::refused, true},
        {"the download failed", Ending::downloadFailed, true},
        {"cancelled while downloading", Ending::cancelled, true},
        {"a vendor installer parked for the person", Ending::parked, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EngineWorld world;
        if (row.ending == Ending::refused) {
            world.classified = Payload{Payload::Mismatch{"not an identifier!"}};
        }
        if (row.ending == Ending::downloadFailed) {
            world.downloadFailures["app"] = [] { throw std::runtime_error("checksum mismatch"); };
        }
        UpdateEngine engine(engineDeps(world));
        auto stream = engine.stateStream();
        engine.enqueue({engineUpdate("app")}, EnginePolicy::interactive());
        world.downloadDoor("app").waitForArrivals(1);
        switch (row.ending) {
            case Ending::refused:
            case Ending::downloadFailed:
                engineOpenAll(world, {"app"});
                engineAwait(stream, engineHas("app", Kind::failed));
                break;
            case Ending::cancelled:
                engine.cancel("app");
                engineAwait(stream, engineHas("app", Kind::cancelled));
                break;
            case Ending::parked: {
                auto& item = UpdateEngineTestAccess::item(engine, "app");
                item.strategy = UpdateStrategy::installerHandoff;
                item.payload = "/staging/app/Setup.pkg";
                UpdateEngineTestAccess::set(engine, "app",
                                            AppUpdateState::failed("left for you", true));
                break;
            }
        }
        UpdateEngineTestAccess::settle(engine);
        std::lock_guard lock(world.mutex);
        EXPECT_EQ(world.discarded,
                  row.discarded ? std::vector<std::string>{"app"} : std::vector<std::string>{});
    }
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
        {"direct install not committed",
         AppUpdateState::plain(Kind::installingStoppable),
         Lane::directInstalling,
         false,
         {},
         false,
         true},
        {"direct install committed", AppUpdateState::plain(Kind::installingStoppable),
         Lane::directInstalling, true, Kind::finishingSwap, false, false},
        {"vendor installer watched", AppUpdateState::plain(Kind::waitingOnInstaller), Lane::none,
         false, Kind::cancelled, true, false},
        {"waiting for the password",
         AppUpdateState::plain(Kind::waitingForPassword),
         Lane::pipeline,
         false,
         {},
         false,
         false},
        {"installing",
         AppUpdateState::plain(Kind::installing),
         Lane::pipeline,
         false,
         {},
         false,
         false},
        {"finishing a swap",
         AppUpdateState::plain(Kind::finishingSwap),
         Lane::pipeline,
         false,
         {},
         false,
         false},
        {"trust decision",
         AppUpdateState::waitingOnDecision("T1", "T2"),
         Lane::none,
         false,
         {},
         false,
         false},
        {"identifier decision",
         AppUpdateState::waitingOnIdentifierDecision("a", "b", "T"),
         Lane::none,
         false,
         {},
         false,
         false},
        {"hand-off approval",
         AppUpdateState::plain(Kind::waitingOnHandoffApproval),
         Lane::none,
         false,
         {},
         false,
         false},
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

TEST(UpdateEngineCancel, CancelAllTakesThePoolFirstAndReopensOnceTheLockIsLetGo) {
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

    // Reopening is a child process: it runs once the engine let go of its lock, so reading the
    // engine from there works (under the lock it would throw), and every cancel is done by then.
    std::vector<Kind> cancelledWhenReopening;
    world.onRelaunch = [&](const std::string& id) {
        cancelledWhenReopening.push_back(engine.states().at(id).kind);
    };
    engine.cancelAll({"direct", "pooled"});
    EXPECT_EQ(world.relaunched, (std::vector<std::string>{"pooled", "direct"}));
    EXPECT_EQ(cancelledWhenReopening, (std::vector<Kind>{Kind::cancelled, Kind::cancelled}));
    EXPECT_EQ(engine.states().at("next").kind, Kind::downloading);

    engineOpenAll(world, {"next"});
    engineAwait(stream, engineHas("next", Kind::installed));
}

// --- Forgetting ---

TEST(UpdateEngineForget, DropsOnlyEndedAppsAndPublishesWhatIsLeft) {
    EngineWorld world;
    UpdateEngine engine(engineDeps(world));
    engine.runPause()->pause();
    engine.enqueue(
        {engineUpdate("done"), engineUpdate("busy"), engineUpdate("onquit"), engineUpdate("open")},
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

// Only what a person stage must answer; everything else keeps the stage's own default.
class BarePersonStage final : public EnginePersonStage {
  public:
    bool isRunning(const InstalledApp&) override { return false; }
    bool quit(const InstalledApp&, const Run&) override { return false; }
    void relaunch(const InstalledApp&) override {}
    void openInstaller(const Location&) override {}
    bool confirmPasswordPrompt(int, const Run&) override { return false; }
    std::string friendlyError(const Error&) override { return {}; }
};

class BareRememberStage final : public EngineRememberStage {
  public:
    void recordSatisfied(const std::string&, const SatisfiedRelease&) override {}
    void rememberVendorPayload(const std::string&, const std::filesystem::path&,
                               const std::optional<std::string>&) override {}
    void rememberVendorVerdict(const std::string&, const std::filesystem::path&) override {}
};

TEST(UpdateEngineDependenciesRecord, RequiredOperationsAreNamedAndQuietDefaultsRefuse) {
    UpdateEngineDependencies bare;
    auto missing = bare.missingOperations();
    EXPECT_EQ(missing, (std::vector<std::string_view>{"fetch", "unpack", "judge", "install",
                                                      "remember", "person"}));
    EngineWorld world;
    auto lacking = engineDeps(world);
    lacking.install.reset();
    try {
        UpdateEngine engine(lacking);
        ADD_FAILURE() << "an engine without its operations was made";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("install"), std::string::npos);
    }

    BarePersonStage person;
    BareRememberStage remember;
    std::vector<std::string> logged;
    Log::setSink([&](const std::string&, LogLevel level, const std::string& message) {
        if (level == LogLevel::error) {
            logged.push_back(message);
        }
    });
    EXPECT_FALSE(person.explainAdministratorPrompt({InstalledApp{}}, {}));
    RefusedRelease refused;
    refused.refusal = ReleaseRefusal::needsAppleSilicon;
    refused.version = "3.0";
    remember.rememberRefusal("com.example.app", refused);
    // The next step defaults to the shared failure wording: a dropped connection offers one,
    // an error it does not know offers none.
    EXPECT_EQ(person.errorNextStep(
                  std::make_exception_ptr(URLError(URLErrorKind::networkConnectionLost))),
              FailureText::nextStep(URLError(URLErrorKind::networkConnectionLost)));
    EXPECT_TRUE(person.errorNextStep(
        std::make_exception_ptr(URLError(URLErrorKind::networkConnectionLost))));
    EXPECT_FALSE(person.errorNextStep(std::make_exception_ptr(std::runtime_error("x"))));
    // Nothing is opened for review unless a stage says it can.
    EXPECT_FALSE(person.opensPackagesForReview());
    Log::setSink({});
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[1].find("com.example.app"), std::string::npos);
    EXPECT_NE(logged[1].find("needsAppleSilicon"), std::string::npos);
}

TEST(UpdateEngineDependenciesRecord, ADependencyCallingBackIntoTheEngineIsRefused) {
    EngineWorld world;
    UpdateEngine* self = nullptr;
    auto deps = engineDeps(world);
    bool callsBack = true;
    // The wording of a failure is asked under the lock.
    world.hooks.errorNextStep = [&self, &callsBack](const std::exception_ptr&) {
        if (callsBack) {
            self->anythingActive();
        }
        return std::optional<std::string>();
    };
    // The Apple silicon floor and the bundle's real place are asked before the lock is taken:
    // calling back is harmless there.
    world.hooks.appleSiliconFloor = [&self](const std::string&) {
        self->anythingActive();
        return std::optional<std::string>();
    };
    world.hooks.scanLocations = [&self] {
        self->anythingActive();
        return std::vector<EngineLoc>{};
    };
    world.architecture = PayloadArchitecture::x86_64;
    UpdateEngine engine(deps);
    self = &engine;
    engine.runPause()->pause();
    engine.enqueue({engineUpdate("a"), engineUpdate("c")}, EnginePolicy::interactive());
    EXPECT_NO_THROW(UpdateEngineTestAccess::realDestination(engine, "c"));
    const auto failure = std::make_exception_ptr(std::runtime_error("no space left"));
    EXPECT_THROW(UpdateEngineTestAccess::mapFailure(engine, "a", failure), std::logic_error);
    callsBack = false;
    EXPECT_EQ(engine.states().at("a"), AppUpdateState::queued(1));  // the engine is usable
    UpdateEngineTestAccess::mapFailure(engine, "a", failure);
    EXPECT_EQ(engine.states().at("a").kind, Kind::failed);
}

}  // namespace
}  // namespace quellmark
