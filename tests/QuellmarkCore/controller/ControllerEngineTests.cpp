// The controller's reading of the engine: pacing, the merged states, the running rule, the run's
// membership, stopping and pausing, and the clock's snooze expiry.

#include <gtest/gtest.h>

#include "QuellmarkCore/controller/RunStopPlan.hpp"
#include "tests/QuellmarkCore/controller/ControllerTestKit.hpp"

namespace quellmark {
namespace {

AppUpdateState engineDownload(std::int64_t received) {
    TransferProgress progress;
    progress.received = received;
    progress.total = 100;
    return AppUpdateState::downloading(progress);
}

AvailableUpdate engineBatchUpdate(const std::string& id) {
    AvailableUpdate update;
    update.app.id = id;
    update.app.bundleID = id;
    update.app.name = id;
    return update;
}

// The clock thread and the running-applications watch sleep on the clock all along.
constexpr std::size_t kSteadySleepers = 2;

TEST(ControllerEngineReadings, ProgressAloneWaitsAQuarterSecondAndTheNewestHeldReadingWins) {
    ControllerKit kit;
    kit.build();
    auto& controller = *kit.controller;
    ASSERT_TRUE(kit.clock->waitForSleepers(kSteadySleepers));

    kit.engineTakes({{"a", engineDownload(10)}});
    EXPECT_EQ(controller.updateStates().at("a"), engineDownload(10)) << "the first is applied";

    kit.clock->advance(std::chrono::milliseconds(100));
    kit.engineTakes({{"a", engineDownload(20)}});
    kit.engineTakes({{"a", engineDownload(30)}});
    EXPECT_EQ(controller.updateStates().at("a"), engineDownload(10)) << "both held";

    // One turn waits out the rest of the quarter second and applies the newest reading.
    ASSERT_TRUE(kit.clock->waitForSleepers(kSteadySleepers + 1));
    const auto seen = kit.queue->posted();
    kit.clock->advance(std::chrono::milliseconds(150));
    ASSERT_TRUE(kit.queue->waitForPosts(seen + 1));
    kit.queue->runUntilIdle();
    EXPECT_EQ(controller.updateStates().at("a"), engineDownload(30));

    // Within the next quarter second: a diagnostic that moved, or a state other than a download,
    // goes through at once.
    kit.clock->advance(std::chrono::milliseconds(10));
    EngineRecords records;
    records.diagnostics.emplace(
        "a", UpdateRunDiagnostic::continued(UpdateRunDiagnostic::Stage::download,
                                            UpdateChannel::sparkle, "Resumed"));
    kit.engineSide->setRecords(records);
    kit.engineTakes({{"a", engineDownload(40)}});
    EXPECT_EQ(controller.updateStates().at("a"), engineDownload(40));
    EXPECT_EQ(controller.diagnosticsByID(), records.diagnostics);

    kit.clock->advance(std::chrono::milliseconds(10));
    kit.engineTakes({{"a", AppUpdateState::verifying(VerifyStage::unpacking)}});
    EXPECT_EQ(controller.updateStates().at("a").kind, AppUpdateState::Kind::verifying);

    // A new landed build moves the digest along with the states.
    kit.clock->advance(std::chrono::milliseconds(10));
    records.landedBuilds.emplace("a", "1203");
    kit.engineSide->setRecords(records);
    const auto generation = controller.digestGeneration();
    kit.engineTakes({{"a", AppUpdateState::verifying(VerifyStage::unpacking)}});
    EXPECT_EQ(controller.landedBuilds().at("a"), "1203");
    EXPECT_GT(controller.digestGeneration(), generation);
}

TEST(ControllerEngineReadings, ALocalStateWinsOverTheEnginesAndNeverReachesTheHistory) {
    ScanResult scan = controllerScan(1, {"a", "b", "c"});
    ControllerKit kit(scan);
    kit.build();
    auto& controller = *kit.controller;

    kit.engineTakes({{"a", engineDownload(5)}, {"b", AppUpdateState::queued(1)}});
    controller.setLocal("a", AppUpdateState::plain(AppUpdateState::Kind::installing));
    controller.setLocal("c", AppUpdateState::installed("2.0", true));
    EXPECT_EQ(controller.updateStates().at("a").kind, AppUpdateState::Kind::installing);
    EXPECT_EQ(controller.updateStates().at("b"), AppUpdateState::queued(1));
    EXPECT_EQ(controller.engineStates().at("a"), engineDownload(5)) << "kept unmerged";

    kit.engineTakes({{"a", AppUpdateState::failed("Gone", false)}, {"b", AppUpdateState::queued(1)}});
    EXPECT_EQ(controller.updateStates().at("a").kind, AppUpdateState::Kind::installing);

    controller.setLocal("a", std::nullopt);
    EXPECT_EQ(controller.updateStates().at("a"), AppUpdateState::failed("Gone", false));
    // Outcomes are written by the recorder's own thread.
    kit.settleWrites();
    const auto records = kit.environment->services().history->records();
    ASSERT_EQ(records.size(), 1u) << "only the engine's failure, not the local install";
    EXPECT_EQ(records[0].bundleID, "a");
}

TEST(ControllerEngineReadings, TheRunningRuleCountsAStoreInstallOnlyWhileTheStoreGoesOn) {
    ControllerKit kit;
    kit.build();
    using Stage = UpdateRunDiagnostic::Stage;
    const auto going = [](Stage stage, UpdateChannel provider) {
        return UpdateRunDiagnostic::continued(stage, provider, "In the store");
    };
    struct Case {
        std::string id;
        AppUpdateState state;
        std::optional<UpdateRunDiagnostic> diagnostic;
        bool running;
    };
    const auto waiting = AppUpdateState::plain(AppUpdateState::Kind::waitingOnInstaller);
    const std::vector<Case> cases = {
        {"store-going", waiting, going(Stage::install, UpdateChannel::appStore), true},
        {"store-failed", waiting,
         UpdateRunDiagnostic::failure(Stage::install, UpdateChannel::appStore, "No"), false},
        {"other-provider", waiting, going(Stage::install, UpdateChannel::sparkle), false},
        {"other-stage", waiting, going(Stage::download, UpdateChannel::appStore), false},
        {"no-diagnostic", waiting, std::nullopt, false},
        {"queued", AppUpdateState::queued(1), std::nullopt, true},
        {"finishing", AppUpdateState::plain(AppUpdateState::Kind::finishingSwap), std::nullopt,
         true},
        {"decision", AppUpdateState::waitingOnDecision("T1", "T2"), std::nullopt, false},
        {"review", AppUpdateState::queuedForReview(1), std::nullopt, false},
    };
    AppUpdateStates states;
    EngineRecords records;
    for (const auto& c : cases) {
        states.emplace(c.id, c.state);
        if (c.diagnostic) {
            records.diagnostics.emplace(c.id, *c.diagnostic);
        }
    }
    kit.engineSide->setRecords(records);
    kit.engineTakes(states);
    for (const auto& c : cases) {
        EXPECT_EQ(kit.controller->isRunning(c.id), c.running) << c.id;
    }
    EXPECT_FALSE(kit.controller->isRunning("unknown"));
}

TEST(ControllerEngineRuns, TheRunKeepsItsMembersAfterItEndsUntilAnotherBegins) {
    ControllerKit kit;
    kit.build();
    auto& controller = *kit.controller;
    const std::set<std::string> ab = {"a", "b"};

    controller.registerRun({engineBatchUpdate("a"), engineBatchUpdate("b")});
    EXPECT_EQ(controller.runIDs(), ab);
    EXPECT_EQ(controller.userRunIDs(), ab);

    kit.engineTakes({{"a", engineDownload(1)}, {"b", AppUpdateState::queued(1)}});
    kit.engineTakes({{"a", AppUpdateState::installed("2", true)}, {"b", engineDownload(1)}});
    EXPECT_FALSE(controller.userRunFinished());
    kit.engineTakes({{"a", AppUpdateState::installed("2", true)},
                      {"b", AppUpdateState::failed("No", false)}});
    EXPECT_EQ(controller.runIDs(), ab) << "the summary still reads the ended run";
    EXPECT_TRUE(controller.userRunFinished());
    EXPECT_FALSE(controller.runProgress());

    // An update the engine starts on its own (its application quit) begins a new run.
    kit.engineTakes({{"a", AppUpdateState::installed("2", true)},
                      {"b", AppUpdateState::failed("No", false)},
                      {"c", engineDownload(1)}});
    EXPECT_EQ(controller.runIDs(), std::set<std::string>{"c"});
    // While it runs, another joins it.
    kit.engineTakes({{"c", engineDownload(1)}, {"d", AppUpdateState::queued(1)}});
    EXPECT_EQ(controller.runIDs(), (std::set<std::string>{"c", "d"}));

    // The person's next run starts afresh from the finished one and joins the running one.
    controller.registerRun({engineBatchUpdate("e")});
    EXPECT_FALSE(controller.userRunFinished());
    EXPECT_EQ(controller.userRunIDs(), std::set<std::string>{"e"});
    EXPECT_EQ(controller.runIDs(), (std::set<std::string>{"c", "d", "e"}));
}

TEST(ControllerEngineRuns, APausedRunWithNothingLeftToPauseResumesItself) {
    ControllerKit kit;
    kit.build();
    auto& controller = *kit.controller;
    const auto& pause = kit.engineSide->pause();

    kit.engineTakes({{"a", engineDownload(1)}, {"b", AppUpdateState::queued(1)}});
    controller.pauseRun();
    controller.pauseRun();
    EXPECT_TRUE(controller.runPaused());
    EXPECT_TRUE(pause->isPaused());
    ASSERT_TRUE(kit.engineSide->waitForCalls(0, 1));

    // Still something to pause: the pause holds.
    kit.engineTakes({{"a", AppUpdateState::installed("2", true)}, {"b", AppUpdateState::queued(1)}});
    EXPECT_TRUE(controller.runPaused());

    kit.engineTakes({{"a", AppUpdateState::installed("2", true)},
                      {"b", AppUpdateState::plain(AppUpdateState::Kind::cancelled)}});
    EXPECT_FALSE(controller.runPaused());
    EXPECT_FALSE(pause->isPaused());
    ASSERT_TRUE(kit.engineSide->waitForCalls(0, 2));
    EXPECT_EQ(kit.engineSide->pauseChanges(), 2) << "one notice to pause, one to resume";
}

TEST(ControllerEngineRuns, StopCancelsWhatTheEngineCanStillStopAndNothingWhenThereIsNone) {
    ControllerKit kit;
    kit.build();
    auto& controller = *kit.controller;
    controller.setOwnUpdateTurn({true, true});

    kit.engineTakes({{"z", AppUpdateState::installed("2", true)}});
    controller.stopAll();  // nothing to stop
    EXPECT_FALSE(controller.ownUpdateTurn().isWaiting);
    EXPECT_FALSE(controller.ownUpdateTurn().sawBusy);

    kit.engineTakes({{"d", engineDownload(1)},
                      {"b", AppUpdateState::plain(AppUpdateState::Kind::installing)},
                      {"c", AppUpdateState::queued(1)},
                      {"a", AppUpdateState::plain(AppUpdateState::Kind::waitingForPassword)}});
    controller.stopAll();
    ASSERT_TRUE(kit.engineSide->waitForCalls(1, 0));
    EXPECT_EQ(kit.engineSide->cancelled(),
              (std::vector<std::vector<std::string>>{{"c", "d"}}))
        << "the first cancel is this one: the empty plan told the engine nothing";
}

TEST(ControllerEngineRuns, TheStopPlanSortsTheRunAndLeavesWhatCannotStop) {
    using Kind = AppUpdateState::Kind;
    const auto storeGoing = UpdateRunDiagnostic::continued(
        UpdateRunDiagnostic::Stage::install, UpdateChannel::appStore, "In the store");
    const AppUpdateStates states = {
        {"b", AppUpdateState::queued(2)},
        {"a", AppUpdateState::verifying(VerifyStage::assessing)},
        {"store", AppUpdateState::plain(Kind::waitingOnInstaller)},
        {"vendor", AppUpdateState::plain(Kind::waitingOnInstaller)},
        {"swap", AppUpdateState::plain(Kind::installing)},
        {"stoppable", AppUpdateState::plain(Kind::installingStoppable)},
        {"brew-queued", AppUpdateState::queued(1)},
        {"brew-verifying", AppUpdateState::verifying(VerifyStage::assessing)},
        {"brew-installing", AppUpdateState::plain(Kind::installing)},
        {"ended", AppUpdateState::installed("2", true)},
    };
    std::set<std::string> run;
    for (const auto& [id, state] : states) {
        run.insert(id);
    }
    run.insert("stateless");
    const auto plan = RunStopPlan::build(run, states,
                                         {"brew-queued", "brew-verifying", "brew-installing"},
                                         {{"store", storeGoing}});
    EXPECT_EQ(plan.engineIDs, (std::vector<std::string>{"a", "b", "stoppable", "vendor"}));
    EXPECT_EQ(plan.queuedHomebrewIDs, std::vector<std::string>{"brew-queued"});
    EXPECT_TRUE(plan.stopsHomebrewOperation);
    EXPECT_TRUE(RunStopPlan::build({"ended"}, states, {}, {}).isEmpty());
}

TEST(ControllerClockTick, ASnoozeThatEndedSinceTheLastTickBringsItsUpdateBack) {
    ControllerKit kit(controllerScan(1, {"a"}));
    kit.writeSettings([&](UpdatePreferences& p) {
        UpdateHold hold;
        hold.snoozeUntil = kit.clock->now() + std::chrono::seconds(30);
        p.holds.emplace("a", hold);
    });
    kit.build();
    auto& controller = *kit.controller;
    ASSERT_TRUE(kit.clock->waitForSleepers(kSteadySleepers));

    const auto tick = [&] {
        const auto seen = kit.queue->posted();
        kit.clock->advance(UpdateController::kClockInterval);
        ASSERT_TRUE(kit.queue->waitForPosts(seen + 1));
        kit.queue->runUntilIdle();
        ASSERT_TRUE(kit.clock->waitForSleepers(kSteadySleepers));
    };
    auto generation = controller.digestGeneration();
    tick();
    EXPECT_GT(controller.digestGeneration(), generation) << "the snooze ended within this minute";
    generation = controller.digestGeneration();
    tick();
    EXPECT_EQ(controller.digestGeneration(), generation) << "it ended before the previous tick";
}

}  // namespace
}  // namespace quellmark
