#include <gtest/gtest.h>

#include "ManagedFixtures.hpp"
#include "QuellmarkCore/engine/AppUpdateRowPresentation.hpp"
#include "QuellmarkCore/viewmodels/MenuBarModels.hpp"

namespace quellmark::testing {
namespace {

using Kind = AppUpdateState::Kind;
using ButtonKind = MenuBarRow::ButtonKind;

UpdateRunDiagnostic storeInstallGoingOn() {
    return UpdateRunDiagnostic::continued(UpdateRunDiagnostic::Stage::install,
                                          UpdateChannel::appStore, "Installing in the App Store");
}

AvailableUpdate panelOffer(const std::string& id) {
    return managedOffer("com.example." + id, UpdateChannel::sparkle, true);
}

std::vector<AvailableUpdate> panelWaiting(std::size_t count) {
    std::vector<AvailableUpdate> updates;
    for (std::size_t i = 0; i < count; ++i) {
        updates.push_back(panelOffer("app" + std::to_string(i)));
    }
    return updates;
}

struct RowCase {
    const char* name;
    AvailableUpdate update;
    MenuBarRow::Facts facts;
    std::optional<ButtonKind> expected;
    std::string title;
    bool enabled = true;
};

TEST(MenuBarRowTest, TheFirstRuleThatAppliesChoosesTheButton) {
    AvailableUpdate storeCopy = panelOffer("store");  // a receipt, though found by its feed
    storeCopy.app.hasMASReceipt = true;
    const AvailableUpdate storeChannel =
        managedOffer("com.example.storechannel", UpdateChannel::appStore);
    AvailableUpdate selfUpdating = managedOffer("com.example.itself");
    selfUpdating.selfUpdatingHint = true;
    AvailableUpdate withNotes = managedOffer("com.example.notes");
    withNotes.release.releaseNotesURL = pageUrl("notes");
    withNotes.release.manualPage = pageUrl("manual");
    AvailableUpdate withManual = managedOffer("com.example.manual");
    withManual.release.manualPage = pageUrl("manual");

    MenuBarRow::Facts busy;
    busy.engineState = AppUpdateState::downloading();
    busy.state = busy.engineState;
    busy.installable = true;
    MenuBarRow::Facts storeFacts;
    storeFacts.installable = true;
    storeFacts.appStoreTitle = "App Store";
    storeFacts.appStoreHelp = "Opens the App Store";
    MenuBarRow::Facts storeRunning = storeFacts;
    storeRunning.state = AppUpdateState::plain(Kind::waitingOnInstaller);
    storeRunning.diagnostic = storeInstallGoingOn();
    MenuBarRow::Facts storeInPlace = storeFacts;
    storeInPlace.appStoreTitle = "Update";
    MenuBarRow::Facts waiting;
    waiting.state = AppUpdateState::waitingOnDecision("TEAM1", "TEAM2");
    waiting.installable = true;
    MenuBarRow::Facts failedWithInstaller;
    failedWithInstaller.state = AppUpdateState::failed("broke", true);
    failedWithInstaller.installable = true;
    MenuBarRow::Facts waitingNotInstallable = waiting;
    waitingNotInstallable.installable = false;
    MenuBarRow::Facts failedPlain;
    failedPlain.state = AppUpdateState::failed("broke", false);
    failedPlain.installable = true;
    MenuBarRow::Facts installable;
    installable.installable = true;
    MenuBarRow::Facts updater;
    ManagedUpdater other{"Other Updater", "com.example.otherupdater", std::nullopt, std::nullopt};
    updater.managed = ManagedRowAction::openUpdater(other);
    MenuBarRow::Facts beingUpdated;
    beingUpdated.openAvailability = OpenApp::Availability::beingUpdated;

    const std::vector<RowCase> cases = {
        {"busy", panelOffer("busy"), busy, std::nullopt, ""},
        {"receipt", storeCopy, storeFacts, ButtonKind::appStore, "App Store"},
        {"store channel in place", storeChannel, storeInPlace, ButtonKind::appStore, "Update"},
        {"store run under way", storeCopy, storeRunning, ButtonKind::updateWaiting, "Update"},
        {"waiting", panelOffer("waiting"), waiting, ButtonKind::updateWaiting, "Update"},
        {"failed, installer opens", panelOffer("f1"), failedWithInstaller,
         ButtonKind::updateWaiting, "Update"},
        {"failed", panelOffer("f2"), failedPlain, ButtonKind::update, "Update"},
        {"waiting, not installable", managedOffer("com.example.w2"), waitingNotInstallable,
         std::nullopt, ""},
        {"installable", panelOffer("plain"), installable, ButtonKind::update, "Update"},
        {"other updater", withNotes, updater, ButtonKind::openUpdater, "Update"},
        {"opens itself", selfUpdating, {}, ButtonKind::openApp, "Open App"},
        {"opens itself, being updated", selfUpdating, beingUpdated, ButtonKind::openApp, "Open App",
         false},
        {"release notes", withNotes, {}, ButtonKind::viewRelease, "View Release"},
        {"manual page", withManual, {}, ButtonKind::viewRelease, "View Release"},
        {"nothing", managedOffer("com.example.none"), {}, std::nullopt, ""},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto button = MenuBarRow::button(c.update, c.facts);
        ASSERT_EQ(button.has_value(), c.expected.has_value());
        if (!button) {
            continue;
        }
        EXPECT_EQ(button->kind, *c.expected);
        EXPECT_EQ(button->control.title, c.title);
        EXPECT_EQ(button->control.enabled, c.enabled);
    }
}

TEST(MenuBarRowTest, ButtonsCarryTheirHelpUpdaterAndPage) {
    AvailableUpdate withNotes = managedOffer("com.example.notes");
    withNotes.release.releaseNotesURL = pageUrl("notes");
    withNotes.release.manualPage = pageUrl("manual");
    const auto page = MenuBarRow::button(withNotes, {});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->page, pageUrl("notes"));  // the notes win over the manual page
    EXPECT_TRUE(page->control.help.empty());

    MenuBarRow::Facts updater;
    ManagedUpdater other{"Other Updater", "com.example.otherupdater", std::nullopt, std::nullopt};
    updater.managed = ManagedRowAction::openUpdater(other);
    const auto open = MenuBarRow::button(withNotes, updater);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->updater, other);
    EXPECT_EQ(open->control.help, "Opens Other Updater, which installs this developer's updates");

    AvailableUpdate selfUpdating = managedOffer("com.example.itself");
    selfUpdating.selfUpdatingHint = true;
    EXPECT_EQ(MenuBarRow::button(selfUpdating, {})->control.help,
              "Open the app so its own updater can run");
}

TEST(MenuBarRowTest, BusyAndWaitingRowsShowTheStateLabelOthersTheVersions) {
    const std::vector<std::pair<std::optional<AppUpdateState>, bool>> cases = {
        {std::nullopt, false},
        {AppUpdateState::queued(2), true},
        {AppUpdateState::plain(Kind::installing), true},
        {AppUpdateState::queuedForReview(1), true},
        {AppUpdateState::failed("broke", true), true},
        {AppUpdateState::failed("broke", false), false},
        {AppUpdateState::installed("2.0", true), false},
        {AppUpdateState::installedUnchanged("2.0"), false},
        {AppUpdateState::skipped(AppUpdateState::SkipReason::stillOpen), false},
        {AppUpdateState::plain(Kind::cancelled), false},
    };
    for (const auto& [state, showsLabel] : cases) {
        MenuBarRow::Facts facts;
        facts.state = state;
        const auto line = MenuBarRow::statusLine(facts);
        EXPECT_EQ(line.has_value(), showsLabel) << (state ? state->label() : "no state");
        if (line) {
            EXPECT_EQ(*line, state->rowPresentation(std::nullopt).label);
        }
    }
}

struct SummaryCase {
    RunReconciliation::Summary tally;
    bool firstFailureKnown;
    MenuBarRunSummary::Icon icon;
    std::string text;
    std::optional<std::string> link;
};

TEST(MenuBarRunSummaryTest, PiecesIconAndFailureLink) {
    using Icon = MenuBarRunSummary::Icon;
    const std::vector<SummaryCase> cases = {
        {{2, 1, 0, 0}, true, Icon::failed, "2 updated \u00B7 ", "1 failed"},
        {{2, 1, 0, 0}, false, Icon::failed, "2 updated \u00B7 1 failed", std::nullopt},
        {{0, 0, 0, 0}, false, Icon::done, "Nothing was changed", std::nullopt},
        {{0, 0, 0, 0}, true, Icon::done, "Nothing was changed", std::nullopt},
        {{0, 3, 0, 0}, true, Icon::failed, "", "3 failed"},
        {{1, 0, 2, 3},
         false,
         Icon::waiting,
         "1 updated \u00B7 3 waiting on you \u00B7 2 not run",
         std::nullopt},
        {{4, 0, 0, 0}, true, Icon::done, "4 updated", std::nullopt},
    };
    for (const SummaryCase& c : cases) {
        const auto summary = MenuBarRunSummary::build(c.tally, c.firstFailureKnown);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(summary.icon, c.icon);
        EXPECT_EQ(summary.text, c.text);
        EXPECT_EQ(summary.failureLink, c.link);
    }
    EXPECT_STREQ(MenuBarRunSummary::symbol(Icon::failed), "exclamationmark.triangle.fill");
    EXPECT_STREQ(MenuBarRunSummary::symbol(Icon::waiting), "hand.raised.fill");
}

TEST(MenuBarPanelTest, HeadlineTexts) {
    MenuBarPanel::Facts facts;
    EXPECT_EQ(MenuBarPanel::layout(facts).headline, "Not checked yet");
    facts.hasResult = true;
    EXPECT_EQ(MenuBarPanel::layout(facts).headline, "No supported updates waiting");
    facts.updateCount = 1;
    EXPECT_EQ(MenuBarPanel::layout(facts).headline, "1 update available");
    facts.updateCount = 4;
    EXPECT_EQ(MenuBarPanel::layout(facts).headline, "4 updates available");
    RunProgress run;
    run.total = 3;
    facts.run = run;
    EXPECT_EQ(MenuBarPanel::layout(facts).headline, "Updating 3 apps");
    facts.scanning = true;  // checking wins over updating
    EXPECT_EQ(MenuBarPanel::layout(facts).headline, "Checking your apps");
}

TEST(MenuBarPanelTest, RowsStopAtFiveAndTheRestIsCounted) {
    MenuBarPanel::Facts facts;
    facts.hasResult = true;
    facts.waiting = panelWaiting(5);
    auto layout = MenuBarPanel::layout(facts);
    EXPECT_EQ(layout.rows.size(), 5U);
    EXPECT_FALSE(layout.moreRows);
    facts.waiting = panelWaiting(6);
    layout = MenuBarPanel::layout(facts);
    EXPECT_EQ(layout.rows.size(), 5U);
    EXPECT_EQ(layout.rows.back().app.id, "com.example.app4");
    EXPECT_EQ(layout.moreRows, "and 1 more\u2026");
}

TEST(MenuBarPanelTest, ItemsShowOnlyWhenTheirConditionsHold) {
    MenuBarPanel::Facts facts;
    facts.homebrewPackages = 2;
    auto layout = MenuBarPanel::layout(facts);
    EXPECT_EQ(layout.homebrewLine, "2 packages waiting on the Homebrew page");
    EXPECT_TRUE(layout.dividerBeforeHomebrew);
    EXPECT_TRUE(layout.rows.empty());
    EXPECT_EQ(layout.navigation,
              (std::vector<MenuBarCommand>{MenuBarCommand::checkForUpdates,
                                           MenuBarCommand::openQuellmark, MenuBarCommand::settings,
                                           MenuBarCommand::reportProblem, MenuBarCommand::more}));
    facts.waiting = panelWaiting(1);
    EXPECT_FALSE(MenuBarPanel::layout(facts).dividerBeforeHomebrew);

    // The check-skipped note needs both flags.
    for (const auto& [wentAhead, failed] :
         std::vector<std::pair<bool, bool>>{{true, false}, {false, true}, {true, true}}) {
        facts.updateAllWentAheadWithoutCheck = wentAhead;
        facts.lastScanFailed = failed;
        EXPECT_EQ(MenuBarPanel::layout(facts).checkSkippedNote, wentAhead && failed);
    }
    facts.sharingNoticeOwed = true;
    EXPECT_FALSE(MenuBarPanel::layout(facts).sharingNotice);
    facts.sharingEnabled = true;
    EXPECT_TRUE(MenuBarPanel::layout(facts).sharingNotice);
}

TEST(MenuBarPanelTest, RunSummaryGivesWayToARunAndToTheSwitch) {
    MenuBarPanel::Facts facts;
    facts.lastSummary = RunReconciliation::Summary{1, 0, 0, 0};
    facts.scanProgressLines = {"Reading 3 of 9"};
    EXPECT_TRUE(MenuBarPanel::layout(facts).summary);
    EXPECT_EQ(MenuBarPanel::layout(facts).scanLines, facts.scanProgressLines);

    RunProgress run;
    run.total = 2;
    run.finished = 1;
    run.fraction = 0.5;
    facts.run = run;
    facts.pausePhase = RunPause::Phase::paused;
    facts.hasRunnableUpdates = true;
    const auto running = MenuBarPanel::layout(facts);
    EXPECT_FALSE(running.summary);
    EXPECT_TRUE(running.scanLines.empty());
    EXPECT_EQ(running.runLine, "Paused \u00B7 " + run.line());
    EXPECT_DOUBLE_EQ(running.runFraction, 0.5);
    EXPECT_EQ(running.runActions,
              (std::vector<MenuBarCommand>{MenuBarCommand::updateAll, MenuBarCommand::stopAll}));

    facts.run.reset();
    facts.showRunNotices = false;
    EXPECT_FALSE(MenuBarPanel::layout(facts).summary);
}

TEST(MenuBarCommandsTest, ControlsFollowTheControllersState) {
    MenuBarCommands::Facts facts;
    EXPECT_EQ(MenuBarCommands::control(MenuBarCommand::updateAll, facts)->title, "Update All");
    facts.runInProgress = true;
    EXPECT_EQ(MenuBarCommands::control(MenuBarCommand::updateAll, facts)->title,
              "Update All Again");
    facts.checkingBeforeUpdateAll = true;
    EXPECT_EQ(MenuBarCommands::control(MenuBarCommand::updateAll, facts),
              (MenuBarControl{"Checking\u2026", false, ""}));
    facts.checkForUpdatesHelp = "Check all apps (Cmd R)";
    EXPECT_EQ(MenuBarCommands::control(MenuBarCommand::checkForUpdates, facts),
              (MenuBarControl{"Check for Updates", true, "Check all apps (Cmd R)"}));
    facts.scanning = true;
    EXPECT_EQ(MenuBarCommands::control(MenuBarCommand::checkForUpdates, facts)->title,
              "Checking\u2026");
    EXPECT_FALSE(MenuBarCommands::control(MenuBarCommand::checkForUpdates, facts)->enabled);
    EXPECT_EQ(MenuBarCommands::control(MenuBarCommand::settings, facts)->title, "Settings\u2026");
    // The secondary commands are More entries, not buttons of their own.
    EXPECT_FALSE(MenuBarCommands::control(MenuBarCommand::reportProblem, facts));
}

TEST(MenuBarMoreItemTest, EntriesAndTheirEnabling) {
    MenuBarMoreItem::Facts facts;
    EXPECT_FALSE(MenuBarMoreItem::entry(MenuBarCommand::exportAppList, facts)->enabled);
    EXPECT_TRUE(MenuBarMoreItem::entry(MenuBarCommand::about, facts)->enabled);
    // Not set up: disabled, no help.
    EXPECT_EQ(MenuBarMoreItem::entry(MenuBarCommand::updateQuellmark, facts),
              (MenuBarControl{"Update Quellmark\u2026", false, ""}));
    facts.selfUpdaterConfigured = true;
    facts.hasResult = true;
    EXPECT_TRUE(MenuBarMoreItem::entry(MenuBarCommand::exportAppList, facts)->enabled);
    EXPECT_TRUE(MenuBarMoreItem::entry(MenuBarCommand::updateQuellmark, facts)->enabled);
    facts.anythingActive = true;
    facts.hold = SelfUpdateHold{SelfUpdateHold::Wait::password, false};
    EXPECT_EQ(MenuBarMoreItem::entry(MenuBarCommand::updateQuellmark, facts),
              (MenuBarControl{"Update Quellmark\u2026", false,
                              "You can update Quellmark when the updates in progress finish. "
                              "They are waiting for your password"}));
    EXPECT_EQ(MenuBarMoreItem::entry(MenuBarCommand::reportProblem, facts)->title,
              "Report a Problem\u2026");
    EXPECT_FALSE(MenuBarMoreItem::entry(MenuBarCommand::quit, facts));
    for (const MenuBarCommand command : MenuBarCommands::moreCommands) {
        EXPECT_TRUE(MenuBarMoreItem::entry(command, facts));
    }
}

TEST(MenuBarMoreItemTest, SelfUpdateHoldSentences) {
    using Wait = SelfUpdateHold::Wait;
    EXPECT_EQ((SelfUpdateHold{Wait::updates, false}.sentence()),
              "You can update Quellmark when the updates in progress finish");
    EXPECT_EQ((SelfUpdateHold{Wait::updates, true}.sentence()),
              "Quellmark's own update continues when the updates in progress finish");
    EXPECT_EQ((SelfUpdateHold{Wait::answer, true}.sentence()),
              "Quellmark's own update continues when the updates in progress finish. They are "
              "waiting for your answer");
}

TEST(MenuBarLabelTest, SpokenLabelNamesTheCountOnlyWhenSomethingWaits) {
    EXPECT_EQ(MenuBarLabel::spoken(0), "Quellmark");
    EXPECT_EQ(MenuBarLabel::spoken(-2), "Quellmark");
    EXPECT_EQ(MenuBarLabel::spoken(1), "Quellmark, 1 update");
    EXPECT_EQ(MenuBarLabel::spoken(3), "Quellmark, 3 updates");
}

}  // namespace
}  // namespace quellmark::testing
