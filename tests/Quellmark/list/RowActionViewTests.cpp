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
    RowActionView view{actions()};

    RowActionView::Actions actions() {
        RowActionView::Actions a;
        a.proceed = [this] { done.push_back("proceed"); };
        a.ownUpdate = [this] { done.push_back("own update"); };
        a.openApp = [this] { done.push_back("open app"); };
        a.openSetapp = [this] { done.push_back("setapp"); };
        a.forceQuit = [this] { done.push_back("force quit"); };
        a.cancel = [this] { done.push_back("cancel"); };
        a.checkNow = [this] { done.push_back("check now"); };
        a.decide = [this] { done.push_back("decide"); };
        a.openAddress = [this](const Url& url) { done.push_back("open " + url.string()); };
        a.openUpdater = [this](const ManagedUpdater& updater) {
            done.push_back("updater " + updater.name);
        };
        a.continueAppStore = [this] { done.push_back("app store"); };
        a.openAppStorePage = [this](std::optional<std::int64_t> id) {
            done.push_back("store page " + std::to_string(id.value_or(0)));
        };
        a.openAppStoreUpdates = [this] { done.push_back("store updates"); };
        a.continueMicrosoft = [this] { done.push_back("microsoft"); };
        a.letQuellmarkAsk = [this](const std::string& id) { done.push_back("relay " + id); };
        a.continueInTerminal = [this](const std::string& id) { done.push_back("terminal " + id); };
        a.trustPackage = [this](const std::string& id) { done.push_back("trust " + id); };
        a.trustSource = [this](const std::string& id) { done.push_back("trust source " + id); };
        return a;
    }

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

TEST(RowActionView, AppStoreGroupOffersTheStorePageFirstOnlyForAnInPlaceFollowUp) {
    RowViewRig rig;
    auto store = rowInputs(RowActionChoice::Kind::appStore);
    store.appStore = {std::nullopt, 4242, "Update in App Store",
                      "Opens the App Store, which installs this app's updates"};
    rig.show(store);
    EXPECT_EQ(rig.titles(), std::vector<std::string>{"Update in App Store"});
    rig.button("Update in App Store")->click();

    store.appStore.inPlaceFollowUp = StoreFollowUp::appPage;
    store.appStore.title = "Update";
    rig.show(store);
    EXPECT_EQ(rig.titles(), (std::vector<std::string>{"Open App Store", "Update"}));
    EXPECT_EQ(rig.button("Open App Store")->toolTip(), "Opens this app's page in the App Store");
    rig.button("Open App Store")->click();

    store.appStore.inPlaceFollowUp = StoreFollowUp::updatesPage;
    rig.show(store);
    EXPECT_TRUE(rig.button("Open App Store")->toolTip().startsWith("Opens the App Store's Updates"));
    rig.button("Open App Store")->click();
    EXPECT_EQ(rig.done,
              (std::vector<std::string>{"app store", "store page 4242", "store updates"}));
}

TEST(RowActionView, HomebrewPasswordGroupAlwaysOffersTerminalAndHoldsTryAgainWhileBusy) {
    RowViewRig rig;
    auto password = rowInputs(RowActionChoice::Kind::homebrewPassword);
    password.choice.packageID = "cask:editor";
    rig.show(password);
    EXPECT_EQ(rig.titles(), std::vector<std::string>{"Open in Terminal"});
    EXPECT_EQ(rig.button("Open in Terminal")->toolTip(),
              "Homebrew needs your administrator password for this update, and Terminal is where "
              "it can ask");

    password.homebrewPassword = {true, "Try the update again", false, true, "Opens Terminal"};
    rig.show(password);
    EXPECT_EQ(rig.titles(), (std::vector<std::string>{"Try Again", "Let Quellmark Ask…",
                                                      "Open in Terminal"}));
    EXPECT_FALSE(rig.button("Try Again")->isEnabled());
    EXPECT_EQ(rig.button("Open in Terminal")->toolTip(), "Opens Terminal");
    rig.button("Let Quellmark Ask…")->click();
    rig.button("Open in Terminal")->click();

    password.homebrewPassword.changeAllowed = true;
    rig.show(password);
    rig.button("Try Again")->click();
    EXPECT_EQ(rig.done, (std::vector<std::string>{"relay cask:editor", "terminal cask:editor",
                                                  "proceed"}));
}

TEST(RowActionView, TrustMenuAndMicrosoftButtonCallTheirSteps) {
    RowViewRig rig;
    auto trust = rowInputs(RowActionChoice::Kind::homebrewTrust);
    trust.choice.packageID = "cask:editor";
    trust.trustReason = "This tap is not one Quellmark trusts yet";
    rig.show(trust);
    auto* menuButton = qobject_cast<QToolButton*>(rig.button("Trust This Package…"));
    ASSERT_NE(menuButton, nullptr);
    EXPECT_EQ(menuButton->toolTip(), "This tap is not one Quellmark trusts yet");
    menuButton->click();
    ASSERT_EQ(menuButton->menu()->actions().size(), 1);
    EXPECT_EQ(menuButton->menu()->actions().front()->text(), "Trust Source…");
    menuButton->menu()->actions().front()->trigger();

    auto microsoft = rowInputs(RowActionChoice::Kind::microsoft);
    microsoft.microsoft = {"Open Microsoft AutoUpdate",
                           "Opens Microsoft AutoUpdate, which installs this app's updates"};
    rig.show(microsoft);
    rig.button("Open Microsoft AutoUpdate")->click();
    EXPECT_EQ(rig.done, (std::vector<std::string>{"trust cask:editor", "trust source cask:editor",
                                                  "microsoft"}));
}

TEST(RowActionView, LandedVersionAndNotesAreCaptionTextWithoutButtons) {
    RowViewRig rig;
    auto landed = rowInputs(RowActionChoice::Kind::landedVersion);
    landed.choice.text = "2.4.1";
    rig.show(landed);
    EXPECT_TRUE(rig.titles().empty());
    auto& version = testing::child<QLabel>(rig.view, QStringLiteral("landedVersion"));
    EXPECT_EQ(version.text(), "2.4.1");
    EXPECT_FALSE(version.wordWrap());

    auto note = rowInputs(RowActionChoice::Kind::noDownload);
    note.noDownload = NoDownloadShown::of(NoDownloadOffer{NoDownloadOffer::ReportedOnly{}});
    rig.show(note);
    EXPECT_TRUE(rig.titles().empty());
    auto& text = testing::child<QLabel>(rig.view, QStringLiteral("rowNote"));
    EXPECT_EQ(text.text(), "Reported only");
    EXPECT_LT(text.font().pointSizeF(), QApplication::font().pointSizeF());
}

}  // namespace
}  // namespace quellmark
