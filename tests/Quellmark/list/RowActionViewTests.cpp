#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <string>
#include <vector>

#include "Quellmark/list/RowActionView.hpp"
#include "tests/Quellmark/harness/WidgetFixture.hpp"

namespace quellmark {
namespace {

struct RowViewRig {
    std::vector<std::string> done;
    RowActionView view{RowActionView::Actions{
        [this] { done.push_back("proceed"); }, [this] { done.push_back("own update"); },
        [this] { done.push_back("open app"); }, [this] { done.push_back("setapp"); },
        [this] { done.push_back("force quit"); }, [this] { done.push_back("cancel"); },
        [this] { done.push_back("check now"); }, [this] { done.push_back("decide"); },
        [this](const Url& url) { done.push_back("open " + url.string()); },
        [this](const ManagedUpdater& updater) { done.push_back("updater " + updater.name); }}};

    std::vector<std::string> titles() const {
        std::vector<std::string> found;
        for (auto* button : view.findChildren<QAbstractButton*>()) {
            found.push_back(button->text().toStdString());
        }
        return found;
    }
    QAbstractButton* button(const char* title) const {
        for (auto* b : view.findChildren<QAbstractButton*>()) {
            if (b->text() == QString::fromUtf8(title)) return b;
        }
        return nullptr;
    }
    void show(const RowActionView::Inputs& inputs) {
        view.show(inputs);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

RowActionView::Inputs rowInputs(RowActionChoice::Kind kind) {
    RowActionView::Inputs inputs;
    inputs.choice.kind = kind;
    inputs.update = {"Quit and Update", "Quits Editor, then updates it"};
    return inputs;
}

TEST(RowActionView, ShowsTheChosenActionAndRunsIt) {
    RowViewRig rig;
    rig.show(rowInputs(RowActionChoice::Kind::update));
    EXPECT_EQ(rig.titles(), std::vector<std::string>{"Quit and Update"});
    rig.button("Quit and Update")->click();

    auto page = rowInputs(RowActionChoice::Kind::unverifiedPage);
    page.choice.address = Url::parse("https://example.com/editor.zip");
    rig.show(page);
    EXPECT_EQ(rig.titles(), std::vector<std::string>{"Open Download Page"});
    rig.button("Open Download Page")->click();

    auto busy = rowInputs(RowActionChoice::Kind::openApp);
    busy.openBeingUpdated = true;
    rig.show(busy);
    EXPECT_FALSE(rig.button("Open App")->isEnabled());
    EXPECT_EQ(rig.button("Open App")->toolTip(),
              "Available once Quellmark has finished updating this app");

    rig.show(rowInputs(RowActionChoice::Kind::nothing));
    EXPECT_TRUE(rig.titles().empty());
    EXPECT_EQ(rig.done,
              (std::vector<std::string>{"proceed", "open https://example.com/editor.zip"}));
}

TEST(RowActionView, ForceQuitMenuProceedsOnClickAndConfirmsFromItsItem) {
    RowViewRig rig;
    rig.show(rowInputs(RowActionChoice::Kind::forceQuitMenu));
    auto* menuButton = qobject_cast<QToolButton*>(rig.button("Quit and Update"));
    ASSERT_NE(menuButton, nullptr);
    menuButton->click();
    ASSERT_EQ(menuButton->menu()->actions().size(), 1);
    EXPECT_EQ(menuButton->menu()->actions().front()->text(), "Force Quit and Update…");
    menuButton->menu()->actions().front()->trigger();
    EXPECT_EQ(rig.done, (std::vector<std::string>{"proceed", "force quit"}));
}

TEST(RowActionView, ProgressOffersCancelAndCheckNowAsTheStateAllows) {
    RowViewRig rig;
    auto downloading = rowInputs(RowActionChoice::Kind::progress);
    downloading.state = AppUpdateState::downloading();
    rig.show(downloading);
    EXPECT_EQ(rig.titles(), std::vector<std::string>{"Cancel"});
    downloading.homebrewRunning = true;
    rig.show(downloading);
    EXPECT_TRUE(rig.titles().empty());

    auto waiting = rowInputs(RowActionChoice::Kind::progress);
    waiting.state = AppUpdateState::plain(AppUpdateState::Kind::waitingOnInstaller);
    waiting.runningInStore = true;
    rig.show(waiting);
    EXPECT_EQ(qobject_cast<QToolButton*>(rig.button("Check Now")), nullptr);
    waiting.runningInStore = false;
    rig.show(waiting);
    auto* check = qobject_cast<QToolButton*>(rig.button("Check Now"));
    ASSERT_NE(check, nullptr);
    check->menu()->actions().front()->trigger();
    EXPECT_EQ(check->menu()->actions().front()->text(), "Stop Waiting");
    EXPECT_EQ(rig.done, std::vector<std::string>{"cancel"});
}

}  // namespace
}  // namespace quellmark
