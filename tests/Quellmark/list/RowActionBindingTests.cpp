// The row action read from a real controller and acting through it: the App Store group's titled
// button reaching the store page, progress once the row has a state, a feed's page through the
// Opener's gate, and the terminal confirmation before a store command runs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>

#include "Quellmark/list/ExternalPage.hpp"
#include "Quellmark/list/RowActionView.hpp"
#include "Quellmark/platform/Opener.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"
#include "tests/Quellmark/harness/ScriptedPrompter.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/Quellmark/harness/LaunchRecorder.hpp"

namespace quellmark {
namespace {

struct BindingRig {
    quellmark::testing::TempDir dir;
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<testing::LaunchRecorder> launcher = std::make_shared<testing::LaunchRecorder>();
    Opener opener{launcher};
    std::shared_ptr<UpdateController> controller;
    std::vector<std::string> storePages;

    BindingRig() {
        AppEnvironment::Shell shell;
        shell.mainQueue = queue;
        shell.clock = clock;
        auto env = AppEnvironment::make(dir.path(), {}, shell);
        UpdateController::Dependencies deps;
        deps.mainQueue = queue;
        deps.clock = clock;
        deps.listRunning = [] { return std::vector<RunningApplication>{}; };
        deps.userDefaults = UserDefaults::inMemory();
        controller = UpdateController::make(env, deps);
        StoreRowServices services;
        services.openAppStorePage = [this](std::optional<std::int64_t> id) {
            storePages.push_back(std::to_string(id.value_or(0)));
            return true;
        };
        controller->setStoreRowServices(services);
    }

    /// The view as the row builds it, shown for the update.
    void show(RowActionView& view, const AvailableUpdate& update) {
        view.show(RowActionView::read(*controller, update, {}));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    RowActionView::Desk desk() {
        RowActionView::Desk d;
        d.opener = &opener;
        return d;
    }
};

AvailableUpdate bindingUpdate(const std::string& id) {
    AvailableUpdate update;
    update.app.id = update.app.bundleID = id;
    update.app.name = "Editor";
    update.app.path = Url::fileUrl("/Applications/Editor.app");
    update.app.shortVersion = "1.0";
    update.channel = UpdateChannel::sparkle;
    update.release.latestVersion = "2.0";
    return update;
}

QAbstractButton* bindingButton(QWidget& view, const char* title) {
    for (auto* button : view.findChildren<QAbstractButton*>()) {
        if (button->text() == QString::fromUtf8(title)) return button;
    }
    return nullptr;
}

TEST(RowActionBinding, AppStoreRowOpensTheStorePageThroughTheController) {
    BindingRig rig;
    auto update = bindingUpdate("com.example.store");
    update.app.hasMASReceipt = true;
    update.channel = UpdateChannel::appStore;
    update.release.storeID = 4242;
    update.release.storeOffer = StoreOfferVerdict::offeredHere;
    RowActionView view(RowActionView::actionsFor(rig.controller, update, rig.desk()));
    rig.show(view, update);
    auto* button = bindingButton(view, "Update in App Store");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), "Opens the App Store, which installs this app's updates");
    button->click();
    EXPECT_EQ(rig.storePages, std::vector<std::string>{"4242"});
}

TEST(RowActionBinding, AFeedRowUpdatesThenShowsProgressAndCancels) {
    BindingRig rig;
    auto update = bindingUpdate("com.example.editor");
    update.release.downloadURL = Url::parse("https://downloads.example.com/editor.zip");
    RowActionView view(RowActionView::actionsFor(rig.controller, update, rig.desk()));
    rig.show(view, update);
    ASSERT_NE(bindingButton(view, "Update"), nullptr);
    EXPECT_EQ(bindingButton(view, "Update")->toolTip(), "Download and install 2.0");

    rig.controller->setLocal(update.app.id, AppUpdateState::queued(1));
    rig.show(view, update);
    EXPECT_EQ(bindingButton(view, "Update"), nullptr);
    ASSERT_NE(bindingButton(view, "Cancel"), nullptr);
}

TEST(RowActionBinding, AFeedsReleasePageGoesThroughTheOpenersGate) {
    BindingRig rig;
    auto update = bindingUpdate("com.example.page");
    update.release.releaseNotesURL = Url::parse("https://example.com/notes");
    RowActionView view(RowActionView::actionsFor(rig.controller, update, rig.desk()));
    rig.show(view, update);
    auto* page = bindingButton(view, "View Release");
    ASSERT_NE(page, nullptr);
    page->click();
    EXPECT_EQ(rig.launcher->launched, std::vector<std::string>{"https://example.com/notes"});

    // A feed that names a local file gets nothing opened.
    update.release.releaseNotesURL = Url::parse("file:///etc/passwd");
    RowActionView unsafe(RowActionView::actionsFor(rig.controller, update, rig.desk()));
    rig.show(unsafe, update);
    ASSERT_NE(bindingButton(unsafe, "View Release"), nullptr);
    bindingButton(unsafe, "View Release")->click();
    EXPECT_EQ(rig.launcher->launched.size(), 1U);
}

TEST(RowActionBinding, TerminalCommandRunsOnlyWhenThePersonOpensIt) {
    const AppStoreUpdateRoute::Route route =
        AppStoreUpdateRoute::Terminal{"/opt/homebrew/bin/mas", {"update", "4242"}};
    const StoreRowServices::Terminal terminal = TerminalHandoff::Terminal{"/usr/bin/xterm", "XTerm"};
    int activated = 0;
    const auto activate = [&activated] { ++activated; };
    {
        testing::ScriptedPrompter prompter;
        prompter.press("Open XTerm");
        EXPECT_TRUE(confirmTerminalStoreUpdate(prompter, route, terminal, activate));
        ASSERT_EQ(prompter.asked().size(), 1U);
        EXPECT_EQ(prompter.asked()[0].message, "Update through XTerm?");
        EXPECT_EQ(prompter.asked()[0].informativeText,
                  "XTerm will run:\n\n'sudo' '/opt/homebrew/bin/mas' 'update' '4242'\n\nHomebrew's "
                  "mas will ask for administrator permission. Quellmark never receives or stores "
                  "your password.");
        EXPECT_EQ(prompter.asked()[0].options, (std::vector<std::string>{"Open XTerm", "Cancel"}));
    }
    {
        testing::ScriptedPrompter prompter;
        prompter.pressReturn();  // the first button is the default
        EXPECT_TRUE(confirmTerminalStoreUpdate(prompter, route, std::nullopt, activate));
        EXPECT_EQ(prompter.asked()[0].message, "Update through Terminal?");
    }
    {
        testing::ScriptedPrompter prompter;
        prompter.pressEscape();
        EXPECT_FALSE(confirmTerminalStoreUpdate(prompter, route, terminal, activate));
    }
    {
        // A route the launcher would not run asks nothing.
        testing::ScriptedPrompter prompter;
        const AppStoreUpdateRoute::Route odd =
            AppStoreUpdateRoute::Terminal{"/tmp/mas", {"update", "4242"}};
        EXPECT_FALSE(confirmTerminalStoreUpdate(prompter, odd, terminal, activate));
        EXPECT_TRUE(prompter.asked().empty());
    }
    EXPECT_EQ(activated, 3);
}

}  // namespace
}  // namespace quellmark
