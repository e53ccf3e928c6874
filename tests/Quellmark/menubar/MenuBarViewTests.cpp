// The menu-bar panel drawn offscreen from given facts: its lines, rows, buttons and menus, and
// what its controls call.
#include "Quellmark/menubar/MenuBarView.hpp"

#include "Quellmark/menubar/MenuBarPanelWindows.hpp"
#include "tests/Quellmark/harness/WidgetFixture.hpp"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

namespace quellmark {
namespace {

using quellmark::testing::buttonWithText;
using quellmark::testing::child;

AvailableUpdate panelUpdate(const std::string& id, std::optional<std::string> notes = {}) {
    InstalledApp app;
    app.id = "com.example." + id;
    app.bundleID = app.id;
    app.name = id;
    app.finderName = id;
    app.path = Url::fileUrl("/Applications/" + id + ".app");
    app.shortVersion = "1.0";
    RemoteRelease release;
    release.latestVersion = "2.0";
    if (notes) {
        release.releaseNotesURL = Url::parse(*notes);
    }
    return AvailableUpdate(std::move(app), UpdateChannel::sparkle, std::move(release));
}

// Facts the panel reads, and what its controls were asked to do.
struct PanelRig {
    MenuBarPanel::Facts facts;
    std::map<std::string, MenuBarRow::Facts> rows;
    MenuBarCommands::Facts commands;
    MenuBarMoreItem::Facts more;
    std::vector<std::string> calls;

    MenuBarView::Source source() {
        MenuBarView::Source source;
        source.panel = [this] { return facts; };
        source.row = [this](const AvailableUpdate& update) {
            const auto found = rows.find(update.app.id);
            return found == rows.end() ? MenuBarRow::Facts{} : found->second;
        };
        source.commands = [this] { return commands; };
        source.more = [this] { return more; };
        return source;
    }

    MenuBarView::Actions actions() {
        MenuBarView::Actions actions;
        const auto note = [this](std::string what) {
            return [this, what] { calls.push_back(what); };
        };
        actions.mainWindow = note("mainWindow");
        actions.openScene = [this](std::string_view id) {
            calls.push_back("scene " + std::string(id));
        };
        actions.openAddress = [this](const std::string& address) {
            calls.push_back("open " + address);
        };
        actions.checkForUpdates = note("check");
        actions.quit = note("quit");
        actions.updateQuellmark = note("updateQuellmark");
        actions.stopAll = note("stopAll");
        actions.update = [this](const AvailableUpdate& u) {
            calls.push_back("update " + u.app.id);
        };
        actions.proceed = [this](const AvailableUpdate& u) {
            calls.push_back("proceed " + u.app.id);
        };
        actions.showFailure = note("showFailure");
        actions.showHomebrewUpdates = note("homebrew");
        actions.dismissSummary = note("dismiss");
        actions.reportProblem = note("reportProblem");
        actions.importFromMacUpdater = note("import");
        actions.exportAppList = note("export");
        return actions;
    }
};

QString labelText(QWidget& root, const char* name) {
    return child<QLabel>(root, QString::fromLatin1(name)).text();
}

TEST(MenuBarViewTests, NotCheckedYetStillShowsTheNavigation) {
    PanelRig rig;
    MenuBarView panel(rig.source(), rig.actions());
    EXPECT_EQ(labelText(panel, "headline"), QStringLiteral("Not checked yet"));
    EXPECT_TRUE(panel.findChildren<QWidget*>(QStringLiteral("rowIcon")).isEmpty());
    EXPECT_EQ(panel.findChildren<QWidget*>(QStringLiteral("divider")).size(), 1);
    for (const char* title : {"Check for Updates", "Open Quellmark", "Settings\u2026",
                              "Report a Problem\u2026", "More", "Quit"}) {
        EXPECT_NO_THROW(buttonWithText(panel, QString::fromUtf8(title))) << title;
    }
    // Update All has no action here: it is left out rather than shown dead.
    rig.facts.hasRunnableUpdates = true;
    panel.refresh();
    EXPECT_THROW(buttonWithText(panel, QStringLiteral("Update All")), std::runtime_error);

    buttonWithText(panel, QStringLiteral("Settings\u2026")).click();
    buttonWithText(panel, QStringLiteral("Report a Problem\u2026")).click();
    buttonWithText(panel, QStringLiteral("Quit")).click();
    EXPECT_EQ(rig.calls,
              (std::vector<std::string>{"scene settings", "mainWindow", "reportProblem", "quit"}));
    quellmark::testing::screenshot(panel, "menu-bar-panel-empty");
}

TEST(MenuBarViewTests, RowsButtonsAndTheCountOfTheRest) {
    PanelRig rig;
    rig.facts.hasResult = true;
    rig.facts.updateCount = 7;
    rig.facts.waiting = {panelUpdate("busy"),
                         panelUpdate("plain"),
                         panelUpdate("notes", "https://example.com/notes"),
                         panelUpdate("waiting"),
                         panelUpdate("none"),
                         panelUpdate("sixth"),
                         panelUpdate("seventh")};
    rig.rows["com.example.busy"].engineState = AppUpdateState::downloading();
    rig.rows["com.example.busy"].state = AppUpdateState::downloading();
    rig.rows["com.example.busy"].installable = true;
    rig.rows["com.example.plain"].installable = true;
    rig.rows["com.example.waiting"].state = AppUpdateState::queuedForReview(1);
    rig.rows["com.example.waiting"].installable = true;
    MenuBarView panel(rig.source(), rig.actions());
    EXPECT_EQ(labelText(panel, "headline"), QStringLiteral("7 updates available"));

    // A divider over the rows and one over the commands; five rows, then the link to the rest.
    EXPECT_EQ(panel.findChildren<QWidget*>(QStringLiteral("divider")).size(), 2);
    EXPECT_EQ(panel.findChildren<QWidget*>(QStringLiteral("rowIcon")).size(), 5);
    EXPECT_THROW(child(panel, QStringLiteral("row:com.example.sixth")), std::runtime_error);
    buttonWithText(panel, QStringLiteral("and 2 more\u2026")).click();

    QWidget& busy = child(panel, QStringLiteral("row:com.example.busy"));
    EXPECT_TRUE(busy.findChildren<QPushButton*>().isEmpty()) << "a busy row has no button";
    EXPECT_EQ(labelText(busy, "rowStatus"),
              QString::fromStdString(AppUpdateState::downloading().label()));
    QWidget& plain = child(panel, QStringLiteral("row:com.example.plain"));
    EXPECT_NO_THROW(child(plain, QStringLiteral("rowVersions")));
    buttonWithText(plain, QStringLiteral("Update")).click();
    QWidget& waiting = child(panel, QStringLiteral("row:com.example.waiting"));
    buttonWithText(waiting, QStringLiteral("Update")).click();
    buttonWithText(child(panel, QStringLiteral("row:com.example.notes")),
                   QStringLiteral("View Release"))
        .click();
    EXPECT_TRUE(child(panel, QStringLiteral("row:com.example.none"))
                    .findChildren<QPushButton*>()
                    .isEmpty());
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"mainWindow", "update com.example.plain",
                                                   "mainWindow", "proceed com.example.waiting",
                                                   "open https://example.com/notes"}));
    ASSERT_TRUE(quellmark::testing::showAndWait(panel));
    quellmark::testing::screenshot(panel, "menu-bar-panel-rows");
}

TEST(MenuBarViewTests, RunSummaryWithItsFailureLinkAndDismiss) {
    PanelRig rig;
    rig.facts.hasResult = true;
    rig.facts.lastSummary = RunReconciliation::Summary{2, 1, 0, 0};
    rig.facts.firstFailureKnown = true;
    MenuBarView panel(rig.source(), rig.actions());
    QWidget& summary = child(panel, QStringLiteral("runSummary"));
    EXPECT_EQ(labelText(summary, "summaryText"), QStringLiteral("2 updated \u00B7 "));
    EXPECT_EQ(child(summary, QStringLiteral("summaryIcon")).property("symbol").toString(),
              QStringLiteral("exclamationmark.triangle.fill"));
    auto& link = child<QPushButton>(summary, QStringLiteral("failureLink"));
    EXPECT_EQ(link.text(), QStringLiteral("1 failed"));
    EXPECT_EQ(link.toolTip(), QStringLiteral("Show the first failed update and what went wrong"));
    link.click();
    auto& dismiss = child<QToolButton>(summary, QStringLiteral("dismissSummary"));
    EXPECT_EQ(dismiss.accessibleName(), QStringLiteral("Dismiss the run summary"));
    EXPECT_EQ(dismiss.size(), QSize(22, 22));
    dismiss.click();
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"showFailure", "mainWindow", "dismiss"}));

    // A run in progress takes the summary's place with its line and strip.
    RunProgress run;
    run.total = 4;
    run.finished = 1;
    run.fraction = 0.25;
    rig.facts.run = run;
    rig.commands.runInProgress = true;
    panel.refresh();
    EXPECT_TRUE(panel.findChildren<QWidget*>(QStringLiteral("runSummary")).isEmpty());
    EXPECT_EQ(labelText(panel, "headline"), QStringLiteral("Updating 4 apps"));
    EXPECT_EQ(labelText(panel, "runLine"), QString::fromStdString(run.line()));
    EXPECT_NO_THROW(child(panel, QStringLiteral("runStrip")));
    buttonWithText(panel, QStringLiteral("Stop All")).click();
    EXPECT_EQ(rig.calls.back(), "stopAll");
}

TEST(MenuBarViewTests, CommandsFollowTheStateAndMoreHoldsItsEntries) {
    PanelRig rig;
    rig.facts.homebrewPackages = 3;
    rig.commands.scanning = true;
    MenuBarView panel(rig.source(), rig.actions());
    QAbstractButton& checking = buttonWithText(panel, QStringLiteral("Checking\u2026"));
    EXPECT_FALSE(checking.isEnabled());
    // Homebrew without update rows brings its own divider.
    EXPECT_EQ(panel.findChildren<QWidget*>(QStringLiteral("divider")).size(), 2);
    buttonWithText(panel, QStringLiteral("3 packages waiting on the Homebrew page")).click();
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"homebrew", "mainWindow"}));

    QMenu* more = panel.moreMenu();
    ASSERT_NE(more, nullptr);
    QStringList titles;
    for (QAction* action : more->actions()) {
        titles << action->text();
    }
    // The help and community pages have no address in this build: those entries are left out.
    EXPECT_EQ(
        titles,
        (QStringList{QStringLiteral("About Quellmark"), QStringLiteral("Update Quellmark\u2026"),
                     QStringLiteral("Export Diagnostics\u2026"), QStringLiteral("Acknowledgements"),
                     QStringLiteral("Import from MacUpdater\u2026"),
                     QStringLiteral("Export App List\u2026")}));
    EXPECT_FALSE(more->actions().at(1)->isEnabled()) << "the own updater is not set up";
    EXPECT_FALSE(more->actions().at(5)->isEnabled()) << "no scan result yet";
    rig.calls.clear();
    more->actions().at(0)->trigger();
    more->actions().at(4)->trigger();
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"scene about", "mainWindow", "import"}));

    rig.more.hasResult = true;
    rig.more.selfUpdaterConfigured = true;
    panel.refresh();
    EXPECT_TRUE(panel.moreMenu()->actions().at(1)->isEnabled());
    EXPECT_TRUE(panel.moreMenu()->actions().at(5)->isEnabled());
}

TEST(MenuBarViewTests, ThePanelsWindowIsRecordedOnceAndOthersNever) {
    PanelRig rig;
    auto* panel = new MenuBarView(rig.source(), rig.actions());
    panel->setWindowFlags(Qt::Popup);
    panel->show();
    panel->hide();
    panel->show();
    EXPECT_TRUE(MenuBarPanelWindows::contains(panel));

    QWidget mainWindow;
    mainWindow.show();
    EXPECT_FALSE(MenuBarPanelWindows::contains(&mainWindow));

    // A second panel window joins after the first; the first goes once its window is deleted.
    QWidget host;
    new MenuBarPanelReporter(&host);
    EXPECT_TRUE(MenuBarPanelWindows::contains(&host));
    const QWidget* gone = panel;
    delete panel;
    EXPECT_FALSE(MenuBarPanelWindows::contains(gone));
    MenuBarPanelWindows::record(&host);
    EXPECT_EQ(MenuBarPanelWindows::entryCount(), 1U) << "only the live window is kept";
    EXPECT_TRUE(MenuBarPanelWindows::contains(&host));
}

}  // namespace
}  // namespace quellmark
