// The context menu's decisions over a real environment and "preferences.json": which
// applications a click acts on, the skip, snooze, mark-installed, clear-hold and ignore writes,
// and the coverage confirmation the controller holds (never a send).
#include "tests/QuellmarkCore/controller/ControllerTestKit.hpp"

namespace quellmark {
namespace {

using Kind = ScanResult::StoredStatus::Kind;

/// Rows "a" (2.0), "b" (3.1) with updates and "c" up to date.
ScanResult decisionScan() {
    ScanResult scan = controllerScan(1, {"a", "b"});
    for (auto& row : scan.statuses) {
        AvailableUpdate update = *row.update;
        update.release.latestVersion = row.app.id == "a" ? "2.0" : "3.1";
        row.update = update;
    }
    scan.statuses.push_back(controllerRow("c", Kind::upToDate));
    return scan;
}

std::vector<std::string> decisionIDs(const std::vector<InstalledApp>& apps) {
    std::vector<std::string> ids;
    for (const auto& app : apps) ids.push_back(app.id);
    return ids;
}

InstalledApp decisionApp(const std::string& id) {
    InstalledApp app;
    app.id = id;
    app.bundleID = id;
    app.name = id;
    return app;
}

TEST(ControllerContextActions, TargetsAreTheSelectionOnlyWhenTheClickIsPartOfIt) {
    ControllerKit kit(decisionScan());
    kit.build();
    auto& controller = *kit.controller;
    controller.setSelection({"a", "c", "gone"});

    using Ids = std::vector<std::string>;
    EXPECT_EQ(decisionIDs(controller.actionTargets(decisionApp("a"))), (Ids{"a", "c"}));
    EXPECT_EQ(decisionIDs(controller.actionTargets(decisionApp("b"))), Ids{"b"});
    controller.setSelection({"a"});
    EXPECT_EQ(decisionIDs(controller.actionTargets(decisionApp("a"))), Ids{"a"});

    controller.setSelection({"a", "b", "c"});
    kit.writeSettings([](UpdatePreferences& p) {
        p.skip("a", "2.0");
        p.snooze("c", Date{});  // an ended snooze is still a hold
        p.ignoredBundleIDs = {"b", "c"};
    });
    kit.announcePreferences();
    EXPECT_EQ(decisionIDs(controller.heldTargets(decisionApp("b"))), (Ids{"a", "c"}));
    EXPECT_EQ(decisionIDs(controller.ignoredTargets(decisionApp("a"))), (Ids{"b", "c"}));
}

TEST(ControllerContextActions, SkipAndMarkInstalledTakeEachTargetsOwnOfferAndPassOverTheRest) {
    ControllerKit kit(decisionScan());
    kit.build();
    auto& controller = *kit.controller;
    controller.setSelection({"a", "b", "c"});
    auto clicked = *controller.status("a")->update;
    clicked.release.latestVersion = "2.0.1";  // the clicked update wins over its row's

    controller.skipVersion(clicked);
    controller.markInstalled(clicked);
    kit.settleWrites();

    const auto stored = UpdatePreferences::load(kit.dir.path() / UpdatePreferences::fileName);
    EXPECT_EQ(stored, controller.prefs());
    EXPECT_EQ(stored.skippedVersions, (UpdatePreferences::TextMap<std::string>{{"a", "2.0.1"}, {"b", "3.1"}}));
    EXPECT_EQ(stored.satisfiedVersions, (UpdatePreferences::TextMap<std::string>{{"a", "2.0.1"}, {"b", "3.1"}}));
    EXPECT_FALSE(stored.holds.contains("c"));
}

TEST(ControllerContextActions, SnoozeHoldsEveryTargetUntilOneDateAndClearHoldUndoesIt) {
    ControllerKit kit(decisionScan());
    kit.build();
    auto& controller = *kit.controller;
    controller.setSelection({"b", "c"});
    const Date now = kit.clock->now();

    controller.snooze(decisionApp("c"), 7);
    const auto& holds = controller.prefs().holds;
    ASSERT_TRUE(holds.contains("b") && holds.contains("c"));  // with and without an update
    const auto until = holds.at("c").snoozeUntil;
    ASSERT_TRUE(until);
    EXPECT_EQ(holds.at("b").snoozeUntil, until);
    // Seven calendar days: a change of daylight saving time moves it by an hour at most.
    EXPECT_LE(std::chrono::abs(*until - (now + std::chrono::hours(24 * 7))),
              std::chrono::hours(1));

    controller.skipVersion(*controller.status("b")->update);
    controller.clearHold(decisionApp("b"));
    EXPECT_TRUE(controller.prefs().holds.empty());
    EXPECT_TRUE(controller.prefs().skippedVersions.empty());
}

TEST(ControllerContextActions, IgnoreTakesEveryTargetAndUnignoreOnlyTheIgnoredOnes) {
    ControllerKit kit(decisionScan());
    kit.writeSettings([](UpdatePreferences& p) { p.ignoredBundleIDs = {"elsewhere"}; });
    kit.build();
    auto& controller = *kit.controller;
    controller.setSelection({"a", "b"});

    controller.ignore(decisionApp("a"));
    EXPECT_EQ(controller.prefs().ignoredBundleIDs, (UpdatePreferences::TextSet{"a", "b", "elsewhere"}));
    controller.unignore(decisionApp("b"));
    EXPECT_EQ(controller.prefs().ignoredBundleIDs, UpdatePreferences::TextSet{"elsewhere"});
}

TEST(ControllerContextActions, ACoveragePromptNamesTheEntrysAppsThatStillHaveARow) {
    ControllerKit kit(decisionScan());
    kit.build();
    auto& controller = *kit.controller;

    CoverageRequestMenu::Item batch{"Request Coverage for 3 Apps\u2026", true, {"c", "gone", "a"},
                                    true, 2};
    auto disabled = batch;
    disabled.enabled = false;
    CoverageRequestMenu::Item vanished{"Request Coverage\u2026", true, {"gone"}, false, 0};

    for (const auto& nothing : {disabled, vanished}) {
        controller.promptCoverageRequest(nothing);
        EXPECT_FALSE(controller.coverageRequestPrompt());
    }
    const int before = kit.changes;
    controller.promptCoverageRequest(batch);
    ASSERT_TRUE(controller.coverageRequestPrompt());
    EXPECT_GT(kit.changes, before);
    const auto& prompt = *controller.coverageRequestPrompt();
    EXPECT_EQ(decisionIDs(prompt.apps), (std::vector<std::string>{"c", "a"}));
    EXPECT_TRUE(prompt.isBatch);
    EXPECT_EQ(prompt.leftOutNote,
              "2 apps nobody signed are left out. Request each from its own row.");

    controller.setCoverageRequestPrompt(std::nullopt);
    EXPECT_FALSE(controller.coverageRequestPrompt());
}

}  // namespace
}  // namespace quellmark
