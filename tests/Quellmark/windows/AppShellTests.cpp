// The main window's shell over a real controller on a real environment: every section routed to
// its page, the sidebar and the shell agreeing on the section, the search narrowing the page on
// the next turn, the shortcuts' rules, the minimum size and the coverage confirmation.
#include "Quellmark/windows/AppShell.hpp"

// The kit's helpers for other controller tests go unused here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "tests/QuellmarkCore/controller/ControllerTestKit.hpp"
#pragma GCC diagnostic pop

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QPointer>
#include <QShortcut>
#include <QToolBar>
#include <QMenu>
#include <QApplication>
#include <QAction>
#include <QTreeWidget>

#include "Quellmark/list/AppRow.hpp"
#include "Quellmark/platform/Opener.hpp"
#include "Quellmark/sidebar/SidebarView.hpp"
#include "Quellmark/windows/AppScenes.hpp"
#include "Quellmark/windows/ShellWindows.hpp"
#include "QuellmarkCore/models/IdentifierChange.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "tests/Quellmark/harness/LaunchRecorder.hpp"
#include "tests/Quellmark/harness/ScriptedPrompter.hpp"
#include "tests/Quellmark/harness/WidgetFixture.hpp"

namespace quellmark {
namespace {

using ShellSection = LibrarySection::Page;

QStringList shellPageRows(QWidget& page) {
    QStringList names;
    auto* list = page.findChild<AppRowList*>(QStringLiteral("pageRows"));
    if (!list) {
        return names;
    }
    for (const QModelIndex& row : list->items().rowIndexes()) {
        names << row.data().toString();
    }
    return names;
}

// A controller over a scan of three applications, the shell in a main window of its own.
struct ShellKit {
    ControllerKit kit{controllerScan(1, {"com.alpha.app", "com.beta.app", "org.gamma.tool"})};
    std::unique_ptr<ShellWindows> shells;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    QPointer<QMainWindow> window;
    AppShell* shell = nullptr;

    explicit ShellKit(AppShell::Seams seams = {}, std::shared_ptr<Prompter> prompter = nullptr,
                      std::optional<std::string> initial = std::nullopt) {
        kit.build();
        ShellWindows::Hooks hooks;
        hooks.mainQueue = kit.queue;
        shells = std::make_unique<ShellWindows>(std::move(hooks));
        if (initial) {
            defaults->setString("initialSection", *initial);
        }
        window = new QMainWindow();
        shell = new AppShell({kit.controller, defaults, shells.get(), std::move(prompter),
                              std::move(seams)},
                             window);
        window->setCentralWidget(shell);
        window->addToolBar(&shell->toolBar());
    }
    ~ShellKit() { delete window.data(); }

    QWidget& page() const { return *shell->page(); }
    QString pageTitle() const {
        // A table page carries its title; a page still to be built shows it.
        if (const QVariant title = page().property("pageTitle"); title.isValid()) {
            return title.toString();
        }
        return testing::child<QLabel>(page(), QStringLiteral("pageTitle")).text();
    }
};

TEST(AppShell, RoutesEverySectionToItsPage) {
    ShellKit shellKit;
    auto& shell = *shellKit.shell;
    ASSERT_EQ(shell.section(), LibrarySection(ShellSection::updates));

    std::vector<LibrarySection> sections(kPlainLibraryPages.begin(), kPlainLibraryPages.end());
    sections.push_back(LibrarySection::source(UpdateChannel::appStore));
    ASSERT_EQ(sections.size(), 22U);
    for (const auto& section : sections) {
        // From another section, so the page is made afresh each time.
        shell.setSection(section == LibrarySection(ShellSection::history)
                             ? LibrarySection(ShellSection::updates)
                             : LibrarySection(ShellSection::history));
        shell.setSection(section);
        const QString key = QString::fromStdString(section.key());
        EXPECT_EQ(shellKit.page().property("section").toString(), key);
        EXPECT_EQ(shellKit.page().property("pageKind").toString().toStdString(),
                  page_routing::name(shell.route().kind))
            << section.key();
        EXPECT_EQ(shell.sidebar().selection(), section) << section.key();
        if (section == LibrarySection(ShellSection::updates)) {
            EXPECT_NE(dynamic_cast<DigestView*>(&shellKit.page()), nullptr);
            continue;
        }
        // The page names its section (a table page by the title it is given).
        const std::string title =
            shell.route().table ? shell.route().table->title : section.title();
        EXPECT_EQ(shellKit.pageTitle().toStdString(), title) << section.key();
    }

    // The source page lists the channel's rows; All Apps the scan's.
    shell.setSection(LibrarySection::source(UpdateChannel::appStore));
    EXPECT_EQ(shellPageRows(shellKit.page()).size(), 3);
    shell.setSection(ShellSection::allApps);
    EXPECT_EQ(shellPageRows(shellKit.page()).size(), 3);
    // The ignored page is empty and says so.
    shell.setSection(ShellSection::ignored);
    EXPECT_EQ(testing::child<QLabel>(shellKit.page(), QStringLiteral("emptyStateMessage")).text(),
              QStringLiteral("Nothing ignored. Right click any app to keep it off the list."));
}

TEST(AppShell, TheSidebarAndTheInitialSectionChooseThePage) {
    ShellKit opened({}, nullptr, "uncovered");
    EXPECT_EQ(opened.shell->section(), LibrarySection(ShellSection::uncovered));
    EXPECT_EQ(opened.page().property("section").toString(), QStringLiteral("uncovered"));
    ShellKit github({}, nullptr, "github");
    EXPECT_EQ(github.shell->section(), LibrarySection::source(UpdateChannel::github));

    // A click in the sidebar routes the shell.
    auto& sidebar = opened.shell->sidebar();
    QTreeWidgetItem* allApps = sidebar.item(ShellSection::allApps);
    ASSERT_NE(allApps, nullptr);
    int changes = 0;
    QObject::connect(opened.shell, &AppShell::sectionChanged, [&changes] { ++changes; });
    sidebar.list().setCurrentItem(allApps);
    EXPECT_EQ(opened.shell->section(), LibrarySection(ShellSection::allApps));
    EXPECT_EQ(opened.page().property("section").toString(), QStringLiteral("allApps"));
    EXPECT_EQ(changes, 1);
}

TEST(AppShell, TheSearchNarrowsThePageOnTheNextTurn) {
    ShellKit shellKit;
    shellKit.shell->setSection(ShellSection::allApps);
    ASSERT_EQ(shellPageRows(shellKit.page()).size(), 3);
    shellKit.shell->searchField().setText(QStringLiteral("  ALPHA "));
    QCoreApplication::processEvents();
    EXPECT_EQ(shellPageRows(shellKit.page()), QStringList{QStringLiteral("com.alpha.app")});

    // Table pages trim and fold case alike; an identifier's part keeps its row.
    shellKit.shell->setSection(LibrarySection::source(UpdateChannel::appStore));
    shellKit.shell->searchField().setText(QStringLiteral("gamma.TOOL"));
    QCoreApplication::processEvents();
    EXPECT_EQ(shellPageRows(shellKit.page()), QStringList{QStringLiteral("org.gamma.tool")});
}

TEST(AppShell, FirstVisibleRowFollowsThePageAndTheSearch) {
    ShellKit shellKit;
    auto& shell = *shellKit.shell;
    EXPECT_EQ(shell.firstVisibleAppID(), "com.alpha.app");  // the digest, by name
    shell.searchField().setText(QStringLiteral("beta"));
    EXPECT_EQ(shell.firstVisibleAppID(), "com.beta.app");
    shell.setSection(ShellSection::allApps);
    EXPECT_EQ(shell.firstVisibleAppID(), "com.beta.app");
    shell.setSourceFilter(UpdateChannel::github);
    EXPECT_FALSE(shell.firstVisibleAppID());
    shell.setSection(ShellSection::history);
    EXPECT_FALSE(shell.firstVisibleAppID());
}

TEST(AppShell, ShortcutsActOnlyWhenTheirRulesAllow) {
    bool inspected = false;
    int packagesCleared = 0;
    bool proceedable = false;
    int proceeded = 0;
    AppShell::Seams seams;
    seams.hasInspectedPackage = [&inspected] { return inspected; };
    seams.clearInspectedPackage = [&] {
        ++packagesCleared;
        inspected = false;
    };
    seams.canProceedWithInspected = [&proceedable] { return proceedable; };
    seams.proceedWithInspected = [&proceeded] { ++proceeded; };
    ShellKit shellKit(std::move(seams));
    auto& shell = *shellKit.shell;
    auto& controller = *shellKit.kit.controller;

    // Escape clears the selection and the inspected package, unless there is neither or the
    // search holds more than spaces and tabs.
    EXPECT_FALSE(shell.escapeEnabled());
    controller.setSelection({"com.alpha.app"});
    EXPECT_TRUE(shell.escapeEnabled());
    shell.searchField().setText(QStringLiteral(" x\t"));
    EXPECT_FALSE(shell.escapeEnabled());
    shell.searchField().setText(QStringLiteral(" \t "));
    EXPECT_TRUE(shell.escapeEnabled());
    inspected = true;
    Q_EMIT testing::child<QShortcut>(shell, QStringLiteral("escapeShortcut")).activated();
    EXPECT_TRUE(controller.selection().empty());
    EXPECT_EQ(packagesCleared, 1);
    EXPECT_FALSE(shell.escapeEnabled());
    inspected = true;  // a package alone is enough
    EXPECT_TRUE(shell.escapeEnabled());

    EXPECT_FALSE(shell.proceedEnabled());
    Q_EMIT testing::child<QShortcut>(shell, QStringLiteral("proceedShortcut")).activated();
    EXPECT_EQ(proceeded, 0);
    proceedable = true;
    Q_EMIT testing::child<QShortcut>(shell, QStringLiteral("proceedShortcut")).activated();
    EXPECT_EQ(proceeded, 1);
}

TEST(AppShell, LargerTextStepsUpToThreeAndGrowsTheMinimumSize) {
    ShellKit shellKit;
    auto& shell = *shellKit.shell;
    ASSERT_TRUE(testing::showAndWait(*shellKit.window));
    EXPECT_EQ(shellKit.window->minimumSize(), QSize(720, 480));

    for (int press = 0; press < 4; ++press) {
        shell.raiseTextSize();
    }
    EXPECT_EQ(shellKit.defaults->integerValue("textSize"), 3);
    EXPECT_FALSE(shell.raiseTextSizeEnabled());
    EXPECT_EQ(shellKit.window->minimumSize(), QSize(1080, 720));  // scale 1.5

    shellKit.defaults->setInteger("textSize", -2);
    EXPECT_TRUE(shell.raiseTextSizeEnabled());
    shell.raiseTextSize();
    EXPECT_EQ(shellKit.defaults->integerValue("textSize"), 0);
    EXPECT_EQ(shellKit.window->minimumSize(), QSize(720, 480));
}

TEST(AppShell, FirstShowingStartsTheSessionAndFindFocusesTheSearchField) {
    int sessions = 0;
    AppShell::Seams seams;
    seams.startSession = [&sessions] { ++sessions; };
    ShellKit shellKit(std::move(seams));
    shellKit.shells->record(shellKit.window);
    ASSERT_TRUE(testing::showAndWait(*shellKit.window));
    shellKit.window->hide();
    ASSERT_TRUE(testing::showAndWait(*shellKit.window));
    EXPECT_EQ(sessions, 1);
    shellKit.window->activateWindow();
    auto& field = shellKit.shell->searchField();
    EXPECT_EQ(field.placeholderText(), QStringLiteral("Search"));
    EXPECT_EQ(field.parentWidget(), &shellKit.shell->toolBar());
    Q_EMIT testing::child<QShortcut>(*shellKit.shell, QStringLiteral("findShortcut")).activated();
    EXPECT_EQ(shellKit.window->focusWidget(), &field);
}

// Changes the candidates while the confirmation is up, as a scan finishing then would.
class ShellCoveragePrompter final : public Prompter {
  public:
    ShellCoveragePrompter(testing::ScriptedPrompter& script, std::vector<InstalledApp>& candidates)
        : script_(script), candidates_(candidates) {}
    std::size_t alert(const Alert& alert) override {
        candidates_.pop_back();
        return script_.alert(alert);
    }
    std::optional<std::size_t> choose(const ChoiceRequest& request) override {
        return script_.choose(request);
    }
    std::optional<std::string> text(const TextRequest& request) override {
        return script_.text(request);
    }
    std::optional<std::string> password(const TextRequest& request) override {
        return script_.password(request);
    }

  private:
    testing::ScriptedPrompter& script_;
    std::vector<InstalledApp>& candidates_;
};

TEST(AppShell, CoverageRequestConfirmsAndSendsTheSnapshot) {
    std::vector<InstalledApp> candidates;
    std::vector<std::vector<InstalledApp>> sent;
    for (const char* id : {"one", "two", "three"}) {
        InstalledApp app;
        app.id = id;
        candidates.push_back(app);
    }
    AppShell::Seams seams;
    seams.coverageRequestCandidates = [&candidates] { return candidates; };
    seams.requestCoverage = [&sent](const std::vector<InstalledApp>& apps) {
        sent.push_back(apps);
    };
    seams.coverageLeftOutNote = [] { return std::optional<std::string>("Two are left out."); };
    testing::ScriptedPrompter script;
    ShellKit shellKit(std::move(seams), std::make_shared<ShellCoveragePrompter>(script, candidates));
    auto& shell = *shellKit.shell;

    script.press("Send Names, Bundle IDs and Versions");
    shell.requestAllCoverage();
    ASSERT_EQ(script.asked().size(), 1U);
    EXPECT_EQ(script.asked()[0].message, "Request coverage for 3 apps?");
    EXPECT_TRUE(script.asked()[0].informativeText.ends_with(" Two are left out."));
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].size(), 3U);  // the snapshot, not the two left by then
    EXPECT_TRUE(shell.coverageRequestSnapshot().empty());

    // Cancel sends nothing and empties the snapshot.
    script.press("Cancel");
    shell.requestAllCoverage();
    EXPECT_EQ(script.asked().back().message, "Request coverage for 2 apps?");
    EXPECT_EQ(sent.size(), 1U);
    EXPECT_TRUE(shell.coverageRequestSnapshot().empty());

    // Without candidates nothing is asked.
    candidates.clear();
    shell.requestAllCoverage();
    EXPECT_EQ(script.asked().size(), 2U);
}

TEST(AppShell, TheRequestAllButtonAndTheControllersCoveragePromptGoThroughTheShell) {
    std::vector<std::vector<std::string>> sent;
    AppShell::Seams seams;
    seams.coverageRequestCandidates = [] {
        InstalledApp app;
        app.id = "com.beta.app";
        return std::vector<InstalledApp>{app};
    };
    seams.requestCoverage = [&sent](const std::vector<InstalledApp>& apps) {
        std::vector<std::string> ids;
        for (const auto& app : apps) ids.push_back(app.id);
        sent.push_back(ids);
    };
    auto script = std::make_shared<testing::ScriptedPrompter>();
    ShellKit shellKit(std::move(seams), script);
    auto& shell = *shellKit.shell;

    // The uncovered page's bar holds the request-all button, titled by the candidates.
    shell.setSection(ShellSection::uncovered);
    auto& requestAll = testing::child<QPushButton>(shellKit.page(), QStringLiteral("uncoveredRequestAll"));
    EXPECT_TRUE(requestAll.isEnabled());
    EXPECT_FALSE(requestAll.text().isEmpty());
    script->press("Cancel");
    requestAll.click();
    ASSERT_EQ(script->asked().size(), 1U);
    EXPECT_EQ(script->asked()[0].message, "Request coverage for 1 app?");
    EXPECT_TRUE(sent.empty());

    // A row menu's coverage entry: the controller holds the prompt, the shell shows it on the
    // next turn and only the confirmation sends.
    shellKit.kit.controller->promptCoverageRequest({"", true, {"com.alpha.app"}, false, 0});
    ASSERT_TRUE(shellKit.kit.controller->coverageRequestPrompt());
    script->press(shellKit.kit.controller->coverageRequestPrompt()->confirmTitle());
    QCoreApplication::processEvents();
    ASSERT_EQ(script->asked().size(), 2U);
    EXPECT_EQ(sent, (std::vector<std::vector<std::string>>{{"com.alpha.app"}}));
    EXPECT_FALSE(shellKit.kit.controller->coverageRequestPrompt());
}

TEST(AppShell, UpdatesPageRowsGetTheShellsRowDeskAndOpenTheirMenu) {
    AppShell::Seams seams;
    seams.rows.opener = std::make_shared<Opener>(std::make_shared<testing::LaunchRecorder>());
    ShellKit shellKit(std::move(seams));
    auto& shell = *shellKit.shell;
    shell.setSection(ShellSection::updates);
    ASSERT_TRUE(testing::showAndWait(*shellKit.window));
    auto* rows = shellKit.page().findChild<AppRowList*>(QStringLiteral("pageRows"));
    ASSERT_NE(rows, nullptr);
    AppRowList& list = *rows;
    const QModelIndex row = list.items().indexOf("com.alpha.app");
    ASSERT_TRUE(row.isValid());
    QMenu* menu = testing::openContextMenu(list, row, QStringLiteral("appContextMenu"));
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* action : menu->actions()) titles << action->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("Ignore This App"))) << titles.join(u'|').toStdString();
    menu->close();
}

TEST(AppShell, PendingReviewsArePresentedOnceAndAnsweredThroughTheSeams) {
    std::vector<std::pair<std::string, bool>> identifierAnswers;
    std::vector<std::pair<std::string, bool>> identityAnswers;
    AppShell::Seams seams;
    seams.confirmIdentifierChange = [&](const std::string& id, bool install) {
        identifierAnswers.emplace_back(id, install);
    };
    seams.confirmIdentity = [&](const std::string& id, bool install) {
        identityAnswers.emplace_back(id, install);
    };
    auto script = std::make_shared<testing::ScriptedPrompter>();
    ShellKit shellKit(std::move(seams), script);
    script->press(IdentifierChange::reviewKeep()).press("Install Anyway");
    shellKit.kit.engineTakes(
        {{"com.beta.app", AppUpdateState::waitingOnIdentifierDecision("com.beta.app",
                                                                      "com.other.app", "TEAM")},
         {"com.alpha.app", AppUpdateState::waitingOnDecision("OLD1", "NEW2")}});
    QCoreApplication::processEvents();

    ASSERT_EQ(script->asked().size(), 2U);
    EXPECT_EQ(script->asked()[0].message, IdentifierChange::reviewTitle("com.beta.app"));
    EXPECT_EQ(script->asked()[0].informativeText,
              IdentifierChange::reviewBody("com.beta.app", "com.beta.app", "com.other.app",
                                           "TEAM"));
    EXPECT_EQ(script->asked()[1].message, "This update is signed by a different developer");
    EXPECT_TRUE(script->asked()[1].informativeText.starts_with(
        "com.alpha.app on your Mac is signed by team OLD1, and the new build is signed by NEW2."));
    EXPECT_EQ(identifierAnswers,
              (std::vector<std::pair<std::string, bool>>{{"com.beta.app", false}}));
    EXPECT_EQ(identityAnswers,
              (std::vector<std::pair<std::string, bool>>{{"com.alpha.app", true}}));

    // The same pending reviews are not put again on the next change.
    shellKit.kit.controller->willChange().emit();
    QCoreApplication::processEvents();
    EXPECT_EQ(script->asked().size(), 2U);
}

TEST(AppShell, TheControllerSessionStartsThenShowsTheCacheThenRescansAStaleResult) {
    // No stored scan and no result: the session ends in a rescan.
    ControllerKit kit;
    kit.scanning->answer(datedScan(7, kit.clock->now(), {"a"}));
    kit.build();
    bool done = false;
    AppShell::controllerSession(kit.controller, [&done] { done = true; })();
    runControllerUntil(kit, [&done] { return done; });
    EXPECT_TRUE(kit.controller->sessionBegun());
    ASSERT_EQ(kit.scanning->triggers().size(), 1U);
    ASSERT_NE(kit.controller->result(), nullptr);
    EXPECT_EQ(kit.controller->result()->revision, 7);

    // A later window's start: the session is not begun again, but a result five minutes old
    // is scanned afresh.
    kit.clock->advance(std::chrono::seconds(299));
    done = false;
    AppShell::controllerSession(kit.controller, [&done] { done = true; })();
    runControllerUntil(kit, [&done] { return done; });
    EXPECT_EQ(kit.scanning->triggers().size(), 1U);
    kit.clock->advance(std::chrono::seconds(1));
    kit.scanning->answer(datedScan(8, kit.clock->now(), {"a"}));
    done = false;
    AppShell::controllerSession(kit.controller, [&done] { done = true; })();
    runControllerUntil(kit, [&done] { return done; });
    EXPECT_EQ(kit.scanning->triggers().size(), 2U);
    EXPECT_EQ(kit.controller->result()->revision, 8);
}

TEST(AppShell, TheMainWindowHoldsTheShellAndItsToolBar) {
    ControllerKit kit(controllerScan(1, {"a"}));
    kit.build();
    ShellWindows::Hooks hooks;
    hooks.mainQueue = kit.queue;
    ShellWindows shells(std::move(hooks));
    AppScenes scenes({UserDefaults::inMemory(), &shells, kit.controller, {}, {}, {}});
    QPointer<QWidget> window = scenes.openWindow(scene_id::main);
    ASSERT_TRUE(window);
    auto& shell = testing::child<AppShell>(*window, QStringLiteral("appShell"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Updates"));
    EXPECT_NO_THROW(testing::child<QToolBar>(*window, QStringLiteral("shellToolBar")));
    shell.setSection(ShellSection::allApps);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("All Apps"));
    ASSERT_TRUE(testing::showAndWait(*window));
    testing::screenshot(*window, "main-window-shell");
    delete window.data();
}

}  // namespace
}  // namespace quellmark
