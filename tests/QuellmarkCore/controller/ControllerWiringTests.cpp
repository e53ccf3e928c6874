// The update controller's construction and observations: the scan echo, the preferences reload,
// rescans that overlap, running applications, the activity note, the clock and the engine stream,
// over a real environment on a temporary folder, a fake scanner, a manual main queue and clock.
#include "tests/QuellmarkCore/controller/ControllerTestKit.hpp"
#include "QuellmarkCore/environment/AppPaths.hpp"

namespace quellmark {
namespace {

TEST(ControllerConstruction, StartsFromTheEnvironmentsScanAndFollowsOnlyDifferentScans) {
    {
        ControllerKit kit;
        kit.build();
        EXPECT_EQ(kit.controller->result(), nullptr);
        EXPECT_EQ(kit.controller->prefs(), UpdatePreferences::load(kit.dir.path() /
                                                                   UpdatePreferences::fileName));
    }
    ControllerKit kit(controllerScan(1, {"a"}));
    kit.build();
    ASSERT_NE(kit.controller->result(), nullptr);
    EXPECT_EQ(kit.controller->result(), kit.environment->latestScan());
    EXPECT_EQ(kit.changes, 0);

    // A scan equal to the one on screen changes nothing; a different one is taken.
    kit.environment->noteScan(controllerScan(1, {"a"}));
    EXPECT_EQ(kit.changes, 0);
    kit.environment->noteScan(controllerScan(2, {"a", "b"}));
    EXPECT_EQ(kit.changes, 1);
    EXPECT_EQ(kit.controller->result()->statuses.size(), 2U);

    // Once the controller is gone the environment's scans reach nobody.
    kit.controller.reset();
    kit.environment->noteScan(controllerScan(3, {}));
}

TEST(ControllerPreferences, ReloadRescansForSourcesAndRecountsForOffers) {
    struct Row {
        const char* name;
        std::function<void(UpdatePreferences&)> change;
        bool prefsReplaced;
        bool rescan;
        bool recount;
    };
    const std::vector<Row> rows = {
        {"file equal to prefs", [](UpdatePreferences&) {}, false, false, false},
        {"crowd versions flipped", [](UpdatePreferences& p) { p.showCrowdVersions = !p.showCrowdVersions; },
         true, true, false},
        {"Homebrew for other apps flipped",
         [](UpdatePreferences& p) {
             p.homebrewForAppsItDidNotInstall = !p.homebrewForAppsItDidNotInstall;
         },
         true, true, false},
        {"an app with an update ignored", [](UpdatePreferences& p) { p.ignoredBundleIDs = {"a"}; },
         true, false, true},
        {"an app without an update ignored",
         [](UpdatePreferences& p) { p.ignoredBundleIDs = {"nowhere"}; }, true, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ControllerKit kit(controllerScan(1, {"a", "b"}));
        kit.scanning->answer(controllerScan(2, {"b"}), /*held=*/true);
        kit.build();
        int taken = 0;
        auto counter = kit.environment->latestScanChanged().connect([&] { ++taken; });

        kit.writeSettings(row.change);
        const auto postedBefore = kit.queue->posted();
        kit.announcePreferences();
        EXPECT_EQ(kit.controller->prefs(),
                  UpdatePreferences::load(kit.dir.path() / UpdatePreferences::fileName));
        EXPECT_EQ(kit.changes > 0, row.prefsReplaced);
        // A recount hands the scan on screen to the environment again.
        EXPECT_EQ(taken, row.recount ? 1 : 0);
        if (!row.rescan) {
            EXPECT_TRUE(kit.scanning->triggers().empty());
            EXPECT_FALSE(kit.controller->scanning());
            continue;
        }
        EXPECT_TRUE(kit.controller->scanning());
        ASSERT_TRUE(kit.scanning->waitForRefreshes(1));
        EXPECT_EQ(kit.scanning->triggers(), std::vector<ScanTrigger>{ScanTrigger::sourcesChanged});
        EXPECT_EQ(kit.scanning->sourcesChanged(), 1);
        kit.scanning->release(1);
        // The notice itself was one post; the rescan's end is the next.
        ASSERT_TRUE(kit.queue->waitForPosts(postedBefore + 2));
        kit.queue->runUntilIdle();
        EXPECT_FALSE(kit.controller->scanning());
        EXPECT_EQ(kit.environment->latestScan()->revision, 2);
        EXPECT_EQ(kit.controller->result()->revision, 2);
    }
}

TEST(ControllerRunningApps, LaunchesAndTerminationsChangeOnlyWhatIsNew) {
    ControllerKit kit;
    kit.setRunning({runningApp("com.one"), runningApp(std::nullopt), runningApp("com.two")});
    kit.build();
    EXPECT_EQ(kit.controller->runningIDs(), (std::set<std::string>{"com.one", "com.two"}));

    using Kind = WorkspaceNotice::Kind;
    struct Row {
        const char* name;
        WorkspaceNotice notice;
        bool announces;
        std::set<std::string> after;
    };
    const std::vector<Row> rows = {
        {"launch of one already running", {Kind::launched, "com.one"}, false, {"com.one", "com.two"}},
        {"launch without an identifier", {Kind::launched, std::nullopt}, false,
         {"com.one", "com.two"}},
        {"launch of a new one", {Kind::launched, "com.three"}, true,
         {"com.one", "com.two", "com.three"}},
        {"termination of one not running", {Kind::terminated, "com.none"}, false,
         {"com.one", "com.two", "com.three"}},
        {"termination", {Kind::terminated, "com.one"}, true, {"com.two", "com.three"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = kit.changes;
        kit.controller->applyWorkspaceNotification(row.notice);
        EXPECT_EQ(kit.changes > before, row.announces);
        EXPECT_EQ(kit.controller->runningIDs(), row.after);
    }

    // A fresh listing replaces the set, announcing only a different one.
    kit.setRunning({runningApp("com.two"), runningApp("com.three")});
    const int before = kit.changes;
    kit.controller->refreshRunningIDs();
    EXPECT_EQ(kit.changes, before);
    kit.setRunning({});
    kit.controller->refreshRunningIDs();
    EXPECT_EQ(kit.changes, before + 1);
    EXPECT_TRUE(kit.controller->runningIDs().empty());
}

TEST(ControllerRunningApps, TheWatchsNoticesAndTheBackupsAndHistoryNoticesReachTheMainQueue) {
    ControllerKit kit;
    kit.build();
    ASSERT_TRUE(kit.clock->waitForSleepers(2));  // the watch took its baseline and sleeps
    kit.setRunning({runningApp("com.new")});
    kit.clock->advance(RunningApplicationsWatch::kDefaultInterval);
    ASSERT_TRUE(kit.queue->waitForPosts(1));
    EXPECT_TRUE(kit.controller->runningIDs().empty());
    kit.queue->runUntilIdle();
    EXPECT_EQ(kit.controller->runningIDs(), std::set<std::string>{"com.new"});

    for (const auto notice : {ProgramNotice::backupsChanged, ProgramNotice::historyChanged}) {
        const int before = kit.changes;
        kit.environment->notices().post(notice);
        kit.queue->runUntilIdle();
        EXPECT_EQ(kit.changes, before + 1);
    }
}

TEST(ControllerActivity, APendingRelaunchAndTheOwnUpdateWaitForTheControllerToFallIdle) {
    ControllerKit kit;
    kit.build();
    int relaunches = 0;
    int silentInstalls = 0;
    const AppUpdateStates busy = {{"a", AppUpdateState::downloading()}};
    const AppUpdateStates idle = {{"a", AppUpdateState::installed("2.0", true)}};

    // The relaunch waits while an update downloads and runs at the first idle note.
    kit.engineReports(busy);
    kit.gate->pending = [&] { ++relaunches; };
    kit.controller->noteActivity();
    EXPECT_TRUE(kit.gate->active);
    EXPECT_EQ(relaunches, 0);
    kit.engineReports(idle);
    EXPECT_FALSE(kit.gate->active);
    EXPECT_EQ(relaunches, 1);
    EXPECT_FALSE(kit.gate->pending);

    // Idle notes alone never start the own update.
    kit.gate->silentInstall = [&] { ++silentInstalls; };
    kit.controller->setOwnUpdateTurn({true, false});
    kit.controller->noteActivity();
    kit.controller->noteActivity();
    EXPECT_EQ(silentInstalls, 0);
    EXPECT_TRUE(kit.controller->ownUpdateTurn().isWaiting);

    // Busy, then idle: the silent install starts once.
    kit.engineReports(busy);
    EXPECT_TRUE(kit.controller->ownUpdateTurn().sawBusy);
    kit.engineReports(idle);
    kit.controller->noteActivity();
    EXPECT_EQ(silentInstalls, 1);
    EXPECT_TRUE(kit.gate->silentInstallStarted);
    EXPECT_EQ(kit.controller->ownUpdateTurn(), OwnUpdateTurn{});

    // Without a silent install, the own updater is asked to check.
    kit.gate->silentInstall = nullptr;
    kit.controller->setOwnUpdateTurn({true, true});
    kit.controller->noteActivity();
    EXPECT_EQ(kit.ownUpdateChecks, 1);
}

TEST(ControllerClock, EachMinuteOfTheClockTicksOnTheMainQueue) {
    ControllerKit kit;
    kit.build();
    const auto start = kit.controller->lastTick();
    int minuteChanges = 0;
    auto counter = kit.controller->minuteClock()->willChange().connect([&] { ++minuteChanges; });

    // Two sleep on the clock: the minute clock and the watch of running applications.
    ASSERT_TRUE(kit.clock->waitForSleepers(2));
    kit.clock->advance(std::chrono::seconds(59));
    EXPECT_EQ(kit.queue->runUntilIdle(), 0U);
    kit.clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(kit.queue->waitForPosts(1));
    kit.queue->runUntilIdle();
    EXPECT_EQ(kit.controller->lastTick(), start + std::chrono::seconds(60));
    EXPECT_EQ(kit.controller->minuteClock()->minute(), start + std::chrono::seconds(60));
    EXPECT_EQ(minuteChanges, 1);

    // A restarted clock counts its minute afresh.
    ASSERT_TRUE(kit.clock->waitForSleepers(2));
    kit.clock->advance(std::chrono::seconds(30));
    kit.controller->startClock();
    ASSERT_TRUE(kit.clock->waitForSleepers(2));
    kit.clock->advance(std::chrono::seconds(30));
    EXPECT_EQ(kit.queue->runUntilIdle(), 0U);
}

TEST(ControllerEngine, ObservesTheEngineOnceAndRetriesWhileItCannotBeMade) {
    ControllerKit kit;
    kit.engineReady = false;
    kit.build();
    EXPECT_FALSE(kit.controller->observingEngine());
    EXPECT_EQ(kit.engineStreams, 1);

    kit.engineReady = true;
    kit.controller->startObservingEngine();
    EXPECT_TRUE(kit.controller->observingEngine());
    kit.controller->startObservingEngine();
    EXPECT_EQ(kit.engineStreams, 2);

    const AppUpdateStates states = {{"a", AppUpdateState::queued(1)}};
    kit.engineReports(states);
    EXPECT_EQ(kit.controller->updateStates(), states);
    EXPECT_TRUE(kit.controller->anythingActive());
}

TEST(ControllerOverTheLiveEnvironment, StartsFromTheStoredScanAndChecksThroughItsScanner) {
    testing::TempDir root;
    paths::setRootForTesting(root.path());
    {
        // An earlier launch left a fresh scan.
        const auto clock = std::make_shared<ManualClock>();
        std::filesystem::create_directories(AppPaths::supportDirectory());
        ScanResult earlier;
        earlier.scannedAt = clock->now();
        auto row = controllerRow("left.behind", ScanResult::StoredStatus::Kind::upToDate);
        row.app.path = Url::fileUrl("/Applications/Left Behind.app");
        row.app.shortVersion = "1.0";
        row.app.buildVersion = "100";
        earlier.statuses.push_back(row);
        const auto stored = ScanStore(AppPaths::scanCache()).persist(earlier, nullptr);

        auto queue = std::make_shared<LatchedMainQueue>();
        AppEnvironment::Shell shell;
        shell.mainQueue = queue;
        const auto environment = AppEnvironment::live(shell);
        UpdateController::Dependencies deps;
        deps.mainQueue = queue;
        deps.clock = clock;
        deps.listRunning = [] { return std::vector<RunningApplication>{}; };
        auto controller = UpdateController::make(environment, deps);
        // The live environment's engine is made, and the controller follows it.
        EXPECT_TRUE(controller->observingEngine());
        // The engine's states are posted too: run what arrives until the step has ended.
        const auto runUntil = [&](const std::function<bool()>& finished) {
            while (!finished()) {
                const auto seen = queue->posted();
                if (queue->runUntilIdle() == 0) {
                    ASSERT_TRUE(queue->waitForPosts(seen + 1));
                }
            }
        };

        bool started = false;
        controller->beginSession([&] { started = true; });
        runUntil([&] { return started; });
        ASSERT_NE(controller->result(), nullptr);
        EXPECT_EQ(controller->result()->statuses, stored->statuses);
        EXPECT_EQ(controller->result()->revision, stored->revision);

        // Check for Updates: a real pass over the (empty) application folders, stored and shown.
        bool checked = false;
        controller->rescan(ScanTrigger::personAsked, [&] { checked = true; });
        EXPECT_TRUE(controller->scanning());
        runUntil([&] { return checked; });
        EXPECT_FALSE(controller->scanning());
        EXPECT_GT(controller->result()->revision, stored->revision);
        EXPECT_TRUE(controller->result()->statuses.empty());
        EXPECT_EQ(controller->result(), environment->latestScan());
    }
    paths::setRootForTesting(std::nullopt);
}

}  // namespace
}  // namespace quellmark
