// Ended updates recorded in the real history file, pins and blocks settled, the failures of the
// last run, and the prompts raised from states that wait for the person.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "tests/QuellmarkCore/controller/ControllerTestKit.hpp"

namespace quellmark {
namespace {

/// The engine reports these states; returns once the controller has taken them.
void outcomeReport(ControllerKit& kit, const AppUpdateStates& states) {
    kit.engineTakes(states);
    kit.settleWrites();
    // Readings that follow one another closely must not be held as progress: move past it.
    kit.clock->advance(StateSnapshotPacer::interval);
}

struct OutcomeRow {
    std::string id;
    std::string name;
    std::string installed;
    std::string offered;
};

ScanResult outcomeScan(const std::vector<OutcomeRow>& rows) {
    ScanResult scan;
    scan.revision = 1;
    for (const auto& r : rows) {
        ScanResult::StoredStatus row;
        row.app.id = r.id;
        row.app.bundleID = r.id;
        row.app.name = r.name;
        row.app.shortVersion = r.installed;
        row.kind = ScanResult::StoredStatus::Kind::updateAvailable;
        AvailableUpdate update;
        update.app = row.app;
        update.channel = UpdateChannel::sparkle;
        update.release.latestVersion = r.offered;
        update.release.buildVersion = r.offered + "0";
        row.update = update;
        scan.statuses.push_back(row);
    }
    return scan;
}

std::vector<HistoryRecord> outcomeRecords(ControllerKit& kit, const std::string& id) {
    std::vector<HistoryRecord> found;
    for (auto& record : kit.environment->services().history->records()) {
        if (record.bundleID == id) {
            found.push_back(std::move(record));
        }
    }
    return found;
}

TEST(ControllerOutcomes, EachDistinctEndIsRecordedOnceAndANewRunRecordsItAgain) {
    ControllerKit kit(outcomeScan({{"a", "Alpha", "1.0", "2.0"}}));
    kit.build();
    auto& controller = *kit.controller;
    const auto diagnostic = UpdateRunDiagnostic::failure(UpdateRunDiagnostic::Stage::download,
                                                         UpdateChannel::sparkle, "Disk full");
    EngineRecords records;
    records.diagnostics.emplace("a", diagnostic);
    records.runStarts.emplace("a", StartedBy::automatic);
    kit.engineSide->setRecords(records);

    const Date ended = kit.clock->now();
    for (int i = 0; i < 10; ++i) {
        outcomeReport(kit, {{"a", AppUpdateState::failed("Disk full", false)}});
    }
    auto recorded = outcomeRecords(kit, "a");
    ASSERT_EQ(recorded.size(), 1u);
    const HistoryRecord& failure = recorded[0];
    EXPECT_EQ(failure.outcome, HistoryRecord::Outcome::failed("Disk full"));
    EXPECT_EQ(failure.appName, "Alpha");
    EXPECT_EQ(failure.fromVersion, "1.0");
    EXPECT_EQ(failure.toVersion, "2.0");
    EXPECT_EQ(failure.offeredBuild, "2.00");
    EXPECT_EQ(failure.diagnostic, diagnostic);
    EXPECT_EQ(failure.startedBy, StartedBy::automatic);
    EXPECT_EQ(failure.date, ended);

    outcomeReport(kit, {{"a", AppUpdateState::failed("Network lost", false)}});
    EXPECT_EQ(outcomeRecords(kit, "a").size(), 2u) << "another reason is another outcome";

    AvailableUpdate again;
    again.app.id = "a";
    controller.registerRun({again});
    outcomeReport(kit, {{"a", AppUpdateState::failed("Network lost", false)}});
    EXPECT_EQ(outcomeRecords(kit, "a").size(), 3u) << "the new run's equal outcome counts";
}

TEST(ControllerOutcomes, EachEndedStateBecomesItsRecordAndACancelBecomesNone) {
    ControllerKit kit(outcomeScan({{"verified", "V", "1.0", "2.0"},
                                   {"blank", "B", "1.0", "2.0"},
                                   {"unchanged", "U", "1.0", "2.0"},
                                   {"skipped", "S", "", "3.0"},
                                   {"skipped-known", "K", "1.5", "3.0"},
                                   {"cancelled", "C", "1.0", "2.0"}}));
    kit.build();
    outcomeReport(kit, {{"verified", AppUpdateState::installed("2.1", true)},
                        {"blank", AppUpdateState::installed("", false)},
                        {"unchanged", AppUpdateState::installedUnchanged("2.0")},
                        {"skipped", AppUpdateState::skipped("Still open")},
                        {"skipped-known", AppUpdateState::skipped("Still open")},
                        {"cancelled", AppUpdateState::plain(AppUpdateState::Kind::cancelled)},
                        {"unknown", AppUpdateState::failed("No row", false)}});
    struct Expected {
        std::string id;
        HistoryRecord::Outcome outcome;
        std::string toVersion;
        std::optional<bool> verified;
    };
    const std::vector<Expected> expected = {
        {"verified", HistoryRecord::Outcome::installed(), "2.1", true},
        {"blank", HistoryRecord::Outcome::installed(), "2.0", false},
        {"unchanged", HistoryRecord::Outcome::installed(), "2.0", false},
        {"skipped", HistoryRecord::Outcome::skipped("Still open"), "3.0", std::nullopt},
        {"skipped-known", HistoryRecord::Outcome::skipped("Still open"), "1.5", std::nullopt},
    };
    for (const auto& e : expected) {
        const auto recorded = outcomeRecords(kit, e.id);
        ASSERT_EQ(recorded.size(), 1u) << e.id;
        EXPECT_EQ(recorded[0].outcome, e.outcome) << e.id;
        EXPECT_EQ(recorded[0].toVersion, e.toVersion) << e.id;
        EXPECT_EQ(recorded[0].verified, e.verified) << e.id;
    }
    EXPECT_TRUE(outcomeRecords(kit, "cancelled").empty());
    EXPECT_TRUE(outcomeRecords(kit, "unknown").empty()) << "no row and no known update";
    EXPECT_FALSE(kit.controller->storageError());
}

TEST(ControllerOutcomes, AnInstallSettlesThePinAndForgetsTheBlockAndACancelMovesNothing) {
    const auto scan = outcomeScan({{"a", "A", "1.0", "2.0"}});
    ControllerKit kit(scan);
    kit.writeSettings([](UpdatePreferences& p) {
        VersionPin pin;
        pin.version = "1.0";
        p.versionPins.emplace("a", pin);
        KnownAttention known;
        known.attention = UpdateAttention::needsVendorInstaller;
        known.version = "2.0";
        p.knownAttention.emplace("a", known);
    });
    kit.build();
    auto& controller = *kit.controller;
    const auto file = kit.dir.path() / UpdatePreferences::fileName;
    const AvailableUpdate update = *scan.statuses[0].update;

    controller.setUpdateOnce(update);
    outcomeReport(kit, {{"a", AppUpdateState::plain(AppUpdateState::Kind::cancelled)}});
    EXPECT_TRUE(controller.updatesOnce().empty());
    EXPECT_EQ(UpdatePreferences::load(file).versionPins.at("a").version, "1.0");
    EXPECT_TRUE(outcomeRecords(kit, "a").empty());

    // Another part writes the file meanwhile; the pass reads it back once it recorded.
    UpdatePreferences::update(file, [](UpdatePreferences& p) { p.showRunNotices = false; });
    controller.setUpdateOnce(update);
    outcomeReport(kit, {{"a", AppUpdateState::installed("2.0", true)}});
    const auto written = UpdatePreferences::load(file);
    EXPECT_EQ(written.versionPins.at("a").version, "2.0");
    EXPECT_FALSE(written.knownAttention.contains("a"));
    EXPECT_FALSE(controller.prefs().showRunNotices);
    EXPECT_EQ(outcomeRecords(kit, "a").size(), 1u);
}

TEST(ControllerOutcomes, ARecordThatCouldNotBeWrittenIsKeptAndWrittenWithTheNext) {
    ControllerKit kit;
    // The history's folder is a plain file until the test makes it a folder: nothing can be
    // written there meanwhile.
    const auto folder = kit.dir.path() / "History";
    std::ofstream(folder) << "in the way";
    AppEnvironment::Shell shell;
    shell.mainQueue = kit.queue;
    shell.clock = kit.clock;
    AppEnvironment::Services services;
    services.history =
        std::make_shared<UpdateHistory>(folder / std::string(UpdateHistory::fileName));
    kit.environment = AppEnvironment::make(kit.dir.path(), services, shell);
    kit.environment->noteScan(outcomeScan({{"a", "A", "1.0", "2.0"}, {"b", "B", "1.0", "2.0"}}));
    kit.build();
    auto& controller = *kit.controller;

    outcomeReport(kit, {{"a", AppUpdateState::installed("2.0", true)}});
    EXPECT_EQ(controller.storageError(), std::string(UpdateController::kHistoryNotSaved));

    std::filesystem::remove(folder);
    std::filesystem::create_directory(folder);
    outcomeReport(kit, {{"a", AppUpdateState::installed("2.0", true)},
                        {"b", AppUpdateState::failed("No", false)}});
    const auto records = kit.environment->services().history->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].bundleID, "b") << "newest first";
    EXPECT_EQ(records[1].bundleID, "a");
    EXPECT_FALSE(controller.storageError());
}

TEST(ControllerOutcomes, AnInstallThroughHomebrewReadsItsInventoryAgainIntoTheScan) {
    ScanResult scan = outcomeScan({{"brew", "Brewed", "1", "2"}, {"direct", "Direct", "1", "2"}});
    scan.statuses[0].update.edit().channel = UpdateChannel::homebrew;
    // Before the kit, so the refresh on the pool never outlives what it reads.
    std::mutex mutex;
    int refreshes = 0;
    const HomebrewInventory fresh(Date{}, std::nullopt, {});
    ControllerKit kit(scan);
    kit.homebrewRefresh = [&](std::stop_token) {
        std::lock_guard lock(mutex);
        ++refreshes;
        return std::optional(fresh);
    };
    kit.build();
    const auto before = kit.controller->result();

    // The refresh answers on the pool; its scan comes back through the main queue.
    const auto seen = kit.queue->posted();
    kit.engine->offer({{"direct", AppUpdateState::installed("2", true)},
                       {"brew", AppUpdateState::installed("2", true)}});
    // The history's write and the refresh answer through the main queue in either order.
    for (auto posts = seen + 1; kit.controller->result() == before && posts <= seen + 4; ++posts) {
        ASSERT_TRUE(kit.queue->waitForPosts(posts));
        kit.queue->runUntilIdle();
    }

    const auto after = kit.controller->result();
    ASSERT_NE(after, before);
    EXPECT_EQ(after->homebrew, fresh);
    EXPECT_EQ(after->statuses, before->statuses);
    EXPECT_EQ(after->scannedAt, before->scannedAt);
    EXPECT_EQ(after->revision, before->revision);
    std::lock_guard lock(mutex);
    EXPECT_EQ(refreshes, 1) << "only the install through Homebrew";
}

TEST(ControllerOutcomes, TheLastRunsFailuresAreOrderedByNameInPlainStringOrder) {
    ControllerKit kit(outcomeScan({{"z", "Zed", "1", "2"},
                                   {"a", "alpha", "1", "2"},
                                   {"y", "Zed", "1", "2"},
                                   {"ok", "Okay", "1", "2"}}));
    kit.build();
    auto& controller = *kit.controller;
    std::vector<AvailableUpdate> batch;
    for (const auto& row : kit.environment->latestScan()->statuses) {
        batch.push_back(*row.update);
    }
    controller.registerRun(batch);
    EngineRecords records;
    records.diagnostics.emplace(
        "a", UpdateRunDiagnostic::failure(UpdateRunDiagnostic::Stage::verify,
                                          UpdateChannel::sparkle, "Bad signature"));
    kit.engineSide->setRecords(records);
    outcomeReport(kit, {{"z", AppUpdateState::failed("No room", false)},
                        {"a", AppUpdateState::failed("Bad signature", false)},
                        {"y", AppUpdateState::failed("", false)},
                        {"ok", AppUpdateState::installed("2", true)},
                        {"outside", AppUpdateState::failed("Not in the run", false)}});
    const auto failures = controller.lastSummaryFailures();
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[0], (UpdateController::SummaryFailure{"y", "Zed", "Update failed"}));
    EXPECT_EQ(failures[1], (UpdateController::SummaryFailure{"z", "Zed", "No room"}));
    EXPECT_EQ(failures[2].id, "a");
    EXPECT_EQ(failures[2].reason,
              UpdateRunDiagnostic::failureLine("Bad signature", records.diagnostics.at("a")));
}

TEST(ControllerPrompts, AnIdentityChangeIsRememberedOnceAndQueuedBehindTheOneShown) {
    ControllerKit kit(outcomeScan({{"a", "A", "1.0", "2.0"}, {"b", "B", "1.0", "3.0"}}));
    kit.build();
    auto& controller = *kit.controller;
    const auto file = kit.dir.path() / UpdatePreferences::fileName;
    const auto change = AppUpdateState::waitingOnDecision("TEAM1", "TEAM2");

    outcomeReport(kit, {{"a", change}});
    ASSERT_TRUE(controller.pendingIdentityReview());
    EXPECT_EQ(controller.pendingIdentityReview()->app.id, "a");
    EXPECT_EQ(controller.identityChanges().at("a"),
              (UpdateController::IdentityChange{"TEAM1", "TEAM2"}));
    auto written = UpdatePreferences::load(file);
    EXPECT_EQ(written.observedIdentities.at("a"), (IdentitySwitch{"TEAM1", "TEAM2"}));
    EXPECT_EQ(written.knownAttention.at("a").attention, UpdateAttention::identityChanged);
    EXPECT_EQ(written.knownAttention.at("a").version, "2.0");
    EXPECT_EQ(controller.prefs(), written);

    // Later snapshots of the same change write nothing: an entry removed from the file stays
    // removed. A second application's change waits in the queue, once.
    UpdatePreferences::update(file, [](UpdatePreferences& p) { p.observedIdentities.clear(); });
    for (int i = 0; i < 5; ++i) {
        outcomeReport(kit, {{"a", change},
                            {"b", AppUpdateState::waitingOnDecision("X", "Y")},
                            {"c", AppUpdateState::queued(i + 1)}});
    }
    EXPECT_FALSE(UpdatePreferences::load(file).observedIdentities.contains("a"));
    EXPECT_EQ(controller.pendingIdentityReview()->app.id, "a");
    ASSERT_EQ(controller.identityQueue().size(), 1u);
    EXPECT_EQ(controller.identityQueue()[0].app.id, "b");

    // Answered for exactly this pair, it is not raised again; a third identity is.
    controller.noteIdentityAnswered("a", {"TEAM1", "TEAM2"});
    outcomeReport(kit, {{"a", change}});
    EXPECT_FALSE(controller.identityChanges().contains("a"));
    outcomeReport(kit, {{"a", AppUpdateState::waitingOnDecision("TEAM1", "TEAM3")}});
    EXPECT_EQ(controller.identityChanges().at("a"),
              (UpdateController::IdentityChange{"TEAM1", "TEAM3"}));

    // The install settles the change.
    outcomeReport(kit, {{"a", AppUpdateState::installed("2.0", true)}});
    EXPECT_FALSE(controller.identityChanges().contains("a"));
}

TEST(ControllerPrompts, IdentifierAndHandOffPromptsShowOneAtATimeAndHandOffsWaitForAWindow) {
    ControllerKit kit(outcomeScan({{"a", "A", "1", "2"}, {"b", "B", "1", "2"},
                                   {"c", "C", "1", "2"}, {"d", "D", "1", "2"}}));
    kit.build();
    auto& controller = *kit.controller;
    const auto handoff = AppUpdateState::plain(AppUpdateState::Kind::waitingOnHandoffApproval);

    outcomeReport(kit, {{"a", AppUpdateState::waitingOnIdentifierDecision("com.a", "com.a2", "T")},
                        {"b", AppUpdateState::waitingOnIdentifierDecision("com.b", "com.b2", "T")}});
    ASSERT_TRUE(controller.pendingIdentifierReview());
    EXPECT_EQ(controller.pendingIdentifierReview()->app.id, "a") << "the first, and no queue";

    kit.windowShown = false;
    outcomeReport(kit, {{"c", handoff}});
    EXPECT_FALSE(controller.pendingHandoffPrompt());
    ASSERT_EQ(controller.deferredHandoffs().size(), 1u);
    EXPECT_EQ(controller.deferredHandoffs()[0].app.id, "c");

    kit.windowShown = true;
    outcomeReport(kit, {{"c", handoff}, {"d", handoff}});
    ASSERT_TRUE(controller.pendingHandoffPrompt());
    EXPECT_EQ(controller.pendingHandoffPrompt()->app.id, "d");
    EXPECT_EQ(controller.deferredHandoffs().size(), 1u) << "c's unchanged state raises nothing";
}

}  // namespace
}  // namespace quellmark
