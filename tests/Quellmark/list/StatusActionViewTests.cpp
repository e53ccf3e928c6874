#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "Quellmark/list/RowActionView.hpp"
#include "Quellmark/list/StatusActionView.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "tests/Quellmark/harness/ScriptedPrompter.hpp"

namespace quellmark {
namespace {

struct StatusViewRig {
    std::vector<std::string> done;
    std::shared_ptr<testing::ScriptedPrompter> prompter =
        std::make_shared<testing::ScriptedPrompter>();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    RowActionView* rowAction = new RowActionView(RowActionView::Actions{});
    StatusActionView view{StatusActionView::Actions{
                              [this] { done.push_back("stop ignoring"); },
                              [this] { done.push_back("open app"); },
                              [this] { done.push_back("app store"); },
                              [this](const Url& url) { done.push_back("open " + url.string()); },
                              [this](const ManagedUpdater& u) { done.push_back("updater " + u.name); },
                              [this] { done.push_back("request coverage"); },
                              SettingsOpening{defaults, [this] { done.push_back("forward"); },
                                              [this] {
                                                  done.push_back("settings");
                                                  return true;
                                              }}},
                          rowAction, prompter};

    InstalledApp app() const {
        InstalledApp editor;
        editor.id = "com.example.editor";
        editor.bundleID = editor.id;
        editor.name = "Editor";
        editor.finderName = "Editor";
        return editor;
    }
    void show(const StatusAction& action) {
        view.show(action, app());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QToolButton* menuButton() const {
        const auto found = view.findChildren<QToolButton*>();
        return found.size() == 1 ? found.front() : nullptr;
    }
    QAction* item(const char* title) const {
        for (auto* action : menuButton()->menu()->actions()) {
            if (action->text() == QString::fromUtf8(title)) return action;
        }
        return nullptr;
    }
};

StatusAction uncoveredAction(CoverageRequestStanding standing) {
    StatusActionFacts facts;
    facts.status.app.id = "com.example.editor";
    facts.status.app.name = "Editor";
    facts.status.kind = ScanResult::StoredStatus::Kind::uncovered;
    facts.status.vendorPage = Url::parse("https://example.com/download");
    facts.coverage = standing;
    return StatusAction::choose(facts);
}

TEST(StatusActionView, OfferedUpdateShowsTheRowActionAndOtherStatusesTheirOwn) {
    StatusViewRig rig;
    StatusAction rowAction;
    rowAction.kind = StatusAction::Kind::rowAction;
    rig.show(rowAction);
    EXPECT_TRUE(rig.rowAction->isVisibleTo(&rig.view));
    EXPECT_EQ(rig.rowAction->parentWidget(), &rig.view);

    StatusAction stop;
    stop.kind = StatusAction::Kind::stopIgnoring;
    stop.title = "Stop Ignoring";
    rig.show(stop);
    EXPECT_FALSE(rig.rowAction->isVisibleTo(&rig.view));
    rig.view.findChild<QPushButton*>()->click();

    StatusAction busy;
    busy.kind = StatusAction::Kind::openApp;
    busy.title = "Open App";
    busy.enabled = false;
    rig.show(busy);
    EXPECT_FALSE(rig.view.findChild<QPushButton*>()->isEnabled());

    StatusAction page;
    page.kind = StatusAction::Kind::downloadPage;
    page.title = "Download Page";
    page.address = Url::parse("https://example.com/download");
    rig.show(page);
    rig.menuButton()->click();
    rig.item("Open App")->trigger();

    // The row action survives being swapped out and back in.
    rig.show(rowAction);
    EXPECT_TRUE(rig.rowAction->isVisibleTo(&rig.view));
    EXPECT_EQ(rig.done, (std::vector<std::string>{"stop ignoring", "open https://example.com/download",
                                                  "open app"}));
}

TEST(StatusActionView, CoverageIsSentOnlyAfterTheConfirmation) {
    StatusViewRig rig;
    rig.show(uncoveredAction(CoverageRequestStanding::none));
    ASSERT_NE(rig.menuButton(), nullptr);
    EXPECT_EQ(rig.menuButton()->text(), "Open App");

    rig.prompter->press("Cancel");
    rig.item("Request Coverage…")->trigger();
    EXPECT_TRUE(rig.done.empty());

    rig.prompter->press("Send Name, Bundle ID and Version");
    rig.item("Request Coverage…")->trigger();
    EXPECT_EQ(rig.done, std::vector<std::string>{"request coverage"});
    ASSERT_EQ(rig.prompter->asked().size(), 2u);
    EXPECT_EQ(rig.prompter->asked()[1].message, "Send a coverage request for Editor?");

    rig.show(uncoveredAction(CoverageRequestStanding::sending));
    EXPECT_FALSE(rig.item("Sending…")->isEnabled());
    rig.show(uncoveredAction(CoverageRequestStanding::failed));
    EXPECT_TRUE(rig.item("Try Again…")->isEnabled());
}

TEST(StatusActionView, ManualSourceItemStagesSettingsBeforeOpeningThem) {
    StatusViewRig rig;
    rig.show(uncoveredAction(CoverageRequestStanding::none));
    rig.item("Download Page")->trigger();
    rig.item("Add a Manual Source…")->trigger();
    EXPECT_EQ(rig.defaults->stringValue("settingsTab"), "updates");
    EXPECT_EQ(rig.defaults->stringValue("pendingManualSourceBundleID"), "com.example.editor");
    EXPECT_EQ(rig.done, (std::vector<std::string>{"open https://example.com/download", "forward",
                                                  "settings"}));
}

}  // namespace
}  // namespace quellmark
