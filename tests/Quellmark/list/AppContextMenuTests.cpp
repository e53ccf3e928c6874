// The application's context menu as a QMenu: its actions, shortcuts and help, what choosing each
// calls, and the same menu over a real controller, a real preferences file and the Opener.
#include "Quellmark/list/AppContextMenu.hpp"

// The kit's helpers for other controller tests go unused here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "tests/QuellmarkCore/controller/ControllerTestKit.hpp"
#pragma GCC diagnostic pop

#include <QAction>
#include <QMenu>

#include "Quellmark/platform/Opener.hpp"
#include "tests/Quellmark/harness/LaunchRecorder.hpp"

namespace quellmark {
namespace {

/// Every call the menu made, as short words.
struct ContextMenuLog {
    std::vector<std::string> calls;
    bool routeStillThere = true;

    AppContextMenuActions actions() {
        AppContextMenuActions a;
        auto note = [this](std::string call) { calls.push_back(std::move(call)); };
        a.openApp = [note](const InstalledApp& app) { note("open " + app.id); };
        a.reveal = [note](const InstalledApp& app) { note("reveal " + app.id); };
        a.appStoreAlternative = [this](const AvailableUpdate&) { return routeStillThere; };
        a.continueAppStoreUpdate = [note](const AvailableUpdate& u) { note("terminal " + u.app.id); };
        a.openAddress = [note](const Url& url) { note("address " + url.string()); };
        a.promptCoverageRequest = [note](const CoverageRequestMenu::Item& item) {
            note("coverage " + item.ids.front());
        };
        a.snooze = [note](const InstalledApp& app, int days) {
            note("snooze " + app.id + " " + std::to_string(days));
        };
        a.ignore = [note](const InstalledApp& app) { note("ignore " + app.id); };
        a.unignore = [note](const InstalledApp& app) { note("unignore " + app.id); };
        a.clearHold = [note](const InstalledApp& app) { note("clear " + app.id); };
        a.refreshCounts = [note] { note("recount"); };
        a.pinItems = [](QMenu& menu, const InstalledApp&, const std::optional<AvailableUpdate>&) {
            menu.addAction(QStringLiteral("Pin…"));
        };
        return a;
    }
};

AppContextMenu::Facts contextFacts() {
    AppContextMenu::Facts facts;
    facts.app.id = "com.example.editor";
    facts.app.bundleID = facts.app.id;
    facts.app.name = "Editor";
    facts.app.shortVersion = "1.5";
    facts.app.path = Url::fileUrl("/Applications/Editor.app");
    RemoteRelease release;
    release.latestVersion = "1.6";
    facts.update = AvailableUpdate(facts.app, UpdateChannel::appStore, release);
    facts.vendorPage = Url::parse("https://example.com/download");
    facts.appStoreAlternative = true;
    facts.coverageItem = CoverageRequestMenu::Item{"Request Coverage\u2026", true, {"x"}};
    facts.ignoredTargets = 2;
    facts.actionTargets = 2;
    facts.heldTargets = 1;
    return facts;
}

/// The menu's actions by text, submenus included (their actions after their own title).
std::map<QString, QAction*> contextActions(QMenu& menu) {
    std::map<QString, QAction*> byText;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        byText[action->text()] = action;
        if (action->menu()) {
            for (QAction* inner : action->menu()->actions()) {
                byText[inner->text()] = inner;
            }
        }
    }
    return byText;
}

TEST(AppContextMenuView, ChoosingEachItemCallsItsActionOnce) {
    ContextMenuLog log;
    QMenu menu;
    fillAppContextMenu(menu, contextFacts(), log.actions());
    auto actions = contextActions(menu);

    QStringList texts;
    for (QAction* action : menu.actions()) {
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    }
    EXPECT_EQ(texts, (QStringList{"Open App", "Update via Terminal\u2026", "Open Download Page",
                                  "Request Coverage\u2026", "Rescan This App", "Show in Finder",
                                  "Report a Problem\u2026", "---", "Mark 2 as Installed",
                                  "Skip These 2 Versions", "Pin…", "Snooze 2 Apps", "Clear Hold",
                                  "Stop Ignoring 2 Apps"}));

    for (const char* text : {"Open App", "Open Download Page", "Request Coverage\u2026",
                             "For Two Weeks", "Clear Hold", "Stop Ignoring 2 Apps",
                             "Update via Terminal\u2026", "Show in Finder"}) {
        ASSERT_TRUE(actions.contains(QString::fromUtf8(text))) << text;
        actions.at(QString::fromUtf8(text))->trigger();
    }
    // The Terminal route is asked again when chosen: gone by then, nothing starts.
    log.routeStillThere = false;
    actions.at(QStringLiteral("Update via Terminal\u2026"))->trigger();

    EXPECT_EQ(log.calls,
              (std::vector<std::string>{
                  "open com.example.editor", "address https://example.com/download",
                  "coverage x", "snooze com.example.editor 14", "clear com.example.editor",
                  "recount", "unignore com.example.editor", "recount",
                  "terminal com.example.editor", "reveal com.example.editor"}));

    // Items without a wired action are shown, disabled.
    EXPECT_FALSE(actions.at(QStringLiteral("Rescan This App"))->isEnabled());
    EXPECT_FALSE(actions.at(QStringLiteral("Mark 2 as Installed"))->isEnabled());
    EXPECT_TRUE(actions.at(QStringLiteral("Open App"))->isEnabled());
    EXPECT_EQ(actions.at(QStringLiteral("Open App"))->toolTip(),
              QStringLiteral("Open the copy at /Applications/Editor.app"));
}

TEST(AppContextMenuView, ShortcutsInTheRowMenuOnlyAndTheInspectorPairsShowInFinder) {
    ContextMenuLog log;
    QMenu row;
    fillAppContextMenu(row, contextFacts(), log.actions());
    auto rowActions = contextActions(row);
    EXPECT_EQ(rowActions.at(QStringLiteral("Open App"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_L));
    EXPECT_EQ(rowActions.at(QStringLiteral("Skip These 2 Versions"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::META | Qt::Key_U));

    auto facts = contextFacts();
    facts.placement = AppContextMenu::Placement::inspector;
    QMenu inspector;
    fillAppContextMenu(inspector, facts, log.actions());
    const auto items = inspector.actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[1]->text(), QStringLiteral("Show in Finder"));
    EXPECT_TRUE(items[1]->property(kPairsWithPreviousAction).toBool());
    for (QAction* action : items) {
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
        EXPECT_FALSE(action->isSeparator());
    }
}

TEST(AppContextMenuView, OverTheControllerTheDecisionsLandInThePreferences) {
    ScanResult scan = controllerScan(1, {"a", "b", "c"});
    for (auto& row : scan.statuses) {
        AvailableUpdate update = *row.update;
        update.release.latestVersion = "2.0";
        update.release.releaseNotesURL = Url::parse("https://example.com/" + row.app.id);
        row.update = update;
    }
    ControllerKit kit(scan);
    kit.build();
    auto& controller = *kit.controller;
    controller.setSelection({"a", "b", "c"});
    auto launcher = std::make_shared<testing::LaunchRecorder>();
    Opener opener(launcher);

    AppContextMenuQueries queries;
    queries.coverageRequestMenuItem = [](const InstalledApp& app) {
        return std::optional(CoverageRequestMenu::Item{"Request Coverage\u2026", true, {app.id}});
    };
    const auto row = *controller.status("b");
    const auto facts = appContextMenuFacts(controller, queries, row.app, *row.update, std::nullopt,
                                           row, AppContextMenu::Placement::rowMenu);
    QMenu menu;
    fillAppContextMenu(menu, facts, appContextMenuActions(kit.controller, opener, {}));
    auto actions = contextActions(menu);

    actions.at(QStringLiteral("Skip These 3 Versions"))->trigger();
    EXPECT_EQ(controller.prefs().skippedVersions.size(), 3u);
    kit.settleWrites();  // written off the GUI thread
    EXPECT_EQ(UpdatePreferences::load(kit.dir.path() / UpdatePreferences::fileName),
              controller.prefs());
    actions.at(QStringLiteral("Ignore 3 Apps"))->trigger();
    EXPECT_EQ(controller.prefs().ignoredBundleIDs, (UpdatePreferences::TextSet{"a", "b", "c"}));
    actions.at(QStringLiteral("Open Release Notes"))->trigger();
    EXPECT_EQ(launcher->launched, std::vector<std::string>{"https://example.com/b"});
    actions.at(QStringLiteral("Request Coverage\u2026"))->trigger();
    ASSERT_TRUE(controller.coverageRequestPrompt());
    EXPECT_EQ(controller.coverageRequestPrompt()->apps.front().id, "b");

    // Rebuilt after the ignore: the same click now offers to stop ignoring all three.
    const auto again = appContextMenuFacts(controller, queries, row.app, *row.update,
                                           std::nullopt, row, AppContextMenu::Placement::rowMenu);
    QMenu next;
    fillAppContextMenu(next, again, appContextMenuActions(kit.controller, opener, {}));
    contextActions(next).at(QStringLiteral("Stop Ignoring 3 Apps"))->trigger();
    EXPECT_TRUE(controller.prefs().ignoredBundleIDs.empty());
}

}  // namespace
}  // namespace quellmark
