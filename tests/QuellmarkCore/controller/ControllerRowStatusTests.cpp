// What a row's status line and action column read of the controller: the engine's state, the
// remembered identity switch, the coverage thanks, another copy of this program, and Stop
// Ignoring over the selection.

#include "QuellmarkCore/support/AppIdentity.hpp"
#include "tests/QuellmarkCore/controller/ControllerTestKit.hpp"

namespace quellmark {
namespace {

ScanResult rowStatusScan(const std::vector<AvailableUpdate>& updates,
                         const std::vector<std::string>& uncovered = {}) {
    ScanResult scan = updatesScan(updates);
    for (const auto& id : uncovered) {
        ScanResult::StoredStatus row;
        row.app = feedUpdate(id).app;
        row.kind = ScanResult::StoredStatus::Kind::uncovered;
        scan.statuses.push_back(row);
    }
    return scan;
}

RowStatusLine::Shown rowLineOf(UpdateController& controller, const AvailableUpdate& update) {
    return RowStatusLine::line(
        controller.rowStatusFacts(update, UpdateAttention::straightforward, {}));
}

TEST(ControllerRowStatus, LineFollowsTheRememberedIdentityTheThanksAndTheEngine) {
    const AvailableUpdate viewer = feedUpdate("viewer");
    ControllerKit kit(rowStatusScan({viewer}));
    kit.writeSettings([](UpdatePreferences& prefs) {
        prefs.observedIdentities.insert_or_assign("viewer", IdentitySwitch{"Old Team", "New Team"});
        KnownAttention known;
        known.attention = UpdateAttention::identityChanged;
        known.version = "1.1";
        prefs.knownAttention.insert_or_assign("viewer", known);
    });
    kit.build();
    UpdateController& controller = *kit.controller;

    auto shown = rowLineOf(controller, viewer);
    ASSERT_FALSE(shown.engine);
    EXPECT_EQ(shown.resting.text, "Now signed by New Team, was Old Team");
    EXPECT_EQ(shown.resting.colour, RowStatusLine::Colour::warning);

    const int before = kit.changes;
    controller.noteReportSent("viewer");
    EXPECT_GT(kit.changes, before);
    EXPECT_EQ(rowLineOf(controller, viewer).resting.text, "Coverage request sent");

    // As soon as the engine reports a state, the line is the engine's.
    kit.engineReports({{"viewer", AppUpdateState::failed("The disk is full", false)}});
    shown = rowLineOf(controller, viewer);
    ASSERT_TRUE(shown.engine);
    EXPECT_EQ(shown.engine->text, "The disk is full");
    EXPECT_EQ(shown.engine->colour, RowStatusLine::Colour::danger);
}

TEST(ControllerRowStatus, AnotherCopyOfThisProgramNamesTheRunningCopysFolder) {
    AvailableUpdate other = feedUpdate(std::string(kBundleIdentifier));
    other.app.path = Url::fileUrl("/Volumes/Old/Quellmark.app");
    ControllerKit kit(rowStatusScan({other}));
    const auto bundle = kit.dir.path() / "Apps" / "Quellmark.app";
    kit.adjust = [bundle](UpdateController::Dependencies& deps) {
        deps.runningBundle = [bundle] { return std::optional(bundle); };
    };
    kit.build();
    EXPECT_TRUE(kit.controller->isSelf(other.app));
    EXPECT_EQ(rowLineOf(*kit.controller, other).resting.text,
              "A second copy of Quellmark, the running one is in " +
                  (kit.dir.path() / "Apps").string());
}

TEST(ControllerRowStatus, StopIgnoringTakesTheIgnoredSelectionAndRecounts) {
    ControllerKit kit(rowStatusScan({}, {"a", "b", "c", "d"}));
    kit.writeSettings([](UpdatePreferences& prefs) { prefs.ignoredBundleIDs = {"a", "b", "d"}; });
    kit.build();
    UpdateController& controller = *kit.controller;
    controller.setSelection({"a", "b", "c"});
    const auto row = [&](const std::string& id) { return *controller.status(id); };

    const StatusAction action =
        StatusAction::choose(controller.statusActionFacts(row("a"), {}, {}));
    EXPECT_EQ(action.kind, StatusAction::Kind::stopIgnoring);

    std::vector<std::string> targets;
    for (const auto& app : controller.ignoredTargets(row("c").app)) targets.push_back(app.id);
    EXPECT_EQ(targets, (std::vector<std::string>{"a", "b"}));

    controller.unignore(row("a").app);
    kit.settleWrites();
    // The selection's ignored applications come back; one outside the selection stays ignored.
    const std::set<std::string> left = {"d"};
    EXPECT_EQ(controller.prefs().ignoredBundleIDs, left);
    EXPECT_EQ(UpdatePreferences::load(kit.dir.path() / UpdatePreferences::fileName).ignoredBundleIDs,
              left);
    EXPECT_EQ(StatusAction::choose(controller.statusActionFacts(row("a"), {}, {})).kind,
              StatusAction::Kind::uncoveredMenu);
}

TEST(ControllerRowStatus, OpenAppIsDisabledWhileTheAppIsBeingUpdated) {
    ControllerKit kit(rowStatusScan({}, {"editor"}));
    kit.build();
    UpdateController& controller = *kit.controller;
    const auto row = *controller.status("editor");
    EXPECT_FALSE(controller.statusActionFacts(row, {}, {}).beingUpdated);
    kit.engineReports({{"editor", AppUpdateState::downloading()}});
    const StatusAction action = StatusAction::choose(controller.statusActionFacts(row, {}, {}));
    EXPECT_TRUE(controller.statusActionFacts(row, {}, {}).beingUpdated);
    EXPECT_EQ(action.kind, StatusAction::Kind::uncoveredMenu);
}

}  // namespace
}  // namespace quellmark
