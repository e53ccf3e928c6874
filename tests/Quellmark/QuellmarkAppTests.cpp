// The start-up over a small environment: one environment and one controller, built in order; one
// main window, a second closed; the text size, onboarding and single windows of the scenes; the
// answers to notifications and the own-update step.
#include "Quellmark/QuellmarkApp.hpp"

#include "Quellmark/look/LookReading.hpp"
#include "Quellmark/platform/Opener.hpp"
#include "Quellmark/windows/AppScenes.hpp"
#include "Quellmark/windows/ShellWindows.hpp"
#include "QuellmarkCore/controller/RelaunchGate.hpp"
#include "QuellmarkCore/look/LookStore.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/presence/DisplayMode.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"
#include "tests/Quellmark/harness/ScriptedPrompter.hpp"
#include "tests/Quellmark/harness/WidgetFixture.hpp"
#include "tests/Quellmark/harness/dbus/DesktopBus.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/Quellmark/harness/LaunchRecorder.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace quellmark {
namespace {

// A start-up over an environment with no services, counting what it builds.
struct AppStartRig {
    quellmark::testing::DesktopBus bus;
    quellmark::testing::TempDir dir;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<Notifier> notifier = Notifier::make({nullptr, dir / "preferences.json", queue});
    int environments = 0;
    int controllers = 0;
    int ownChecks = 0;
    bool welcomeSuppressed = false;

    QuellmarkApp::Parts parts() {
        QuellmarkApp::Parts parts;
        parts.defaults = defaults;
        parts.mainQueue = queue;
        parts.clock = clock;
        parts.notifier = notifier;
        parts.busAddress = bus.address().toStdString();
        parts.returningInstall = [] { return false; };
        parts.suppressesWelcome = [this] { return welcomeSuppressed; };
        parts.checkForOwnUpdates = [this] { ++ownChecks; };
        parts.makeEnvironment = [this](AppEnvironment::Shell shell) {
            ++environments;
            return AppEnvironment::make(dir.path(), {}, std::move(shell));
        };
        parts.makeController = [this](std::shared_ptr<AppEnvironment> env,
                                      UpdateController::Dependencies dependencies) {
            ++controllers;
            EXPECT_EQ(environments, 1) << "the controller is built from the environment";
            dependencies.listRunning = [] { return std::vector<RunningApplication>{}; };
            return UpdateController::make(std::move(env), std::move(dependencies));
        };
        parts.screens = [] {
            return ScreenLayout{QRect(0, 0, 1920, 1080), {QRect(0, 0, 1920, 1040)}};
        };
        return parts;
    }
};

TEST(QuellmarkAppTests, StartsOnceInOrderAndKeepsOneMainWindow) {
    AppStartRig rig;
    rig.defaults->setBool(display_mode::legacyMenuBarKey, false);
    auto parts = rig.parts();
    parts.startsSession = true;
    QuellmarkApp app(std::move(parts));
    EXPECT_FALSE(app.controller()->sessionBegun()) << "the session waits for the main window";
    EXPECT_EQ(app.startupSteps(),
              (std::vector<std::string>{"environment", "displayMode", "look", "controller",
                                        "republish", "notifications", "notificationCategories"}));
    EXPECT_EQ(rig.defaults->stringValue(display_mode::storageKey), "dockOnly")
        << "the display mode is carried over before anything reads it";
    EXPECT_EQ(app.controller()->environment(), app.environment());

    QWidget* window = app.open();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(quellmark::testing::showAndWait(*window));
    // Titled after the section it shows.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Updates"));
    EXPECT_EQ(window->size(), QSize(AppScenes::kMainWidth, AppScenes::kMainHeight));
    EXPECT_TRUE(app.shells().contains(window));
    EXPECT_NE(MainWindowFrameKeeper::keeperOf(*window), nullptr);
    rig.queue->runUntilIdle();
    EXPECT_TRUE(app.controller()->sessionBegun()) << "the main window's first showing starts it";

    QWidget* second = app.open();
    ASSERT_NE(second, nullptr);
    QPointer<QWidget> secondAlive(second);
    rig.queue->runUntilIdle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(secondAlive.isNull()) << "a second main window is closed and freed";
    EXPECT_EQ(app.shells().openNewestFirst(), std::vector<QWidget*>{window});
    const int runsBefore = app.scenes().becomingActiveRuns();
    app.scenes().applicationBecameActive();
    EXPECT_EQ(app.scenes().becomingActiveRuns(), runsBefore + 1) << "in the one main window";
    EXPECT_EQ(rig.environments, 1);
    EXPECT_EQ(rig.controllers, 1);

    // A change of look makes the controller announce a change.
    int announced = 0;
    auto counting = app.controller()->willChange().connect([&announced] { ++announced; });
    LookStore::shared().changed().emit();
    EXPECT_EQ(announced, 1);
}

TEST(QuellmarkAppTests, TheControllerTakesTheStoreRowServicesOverTheOpenerAndThePrompter) {
    AppStartRig rig;
    auto parts = rig.parts();
    auto launcher = std::make_shared<testing::LaunchRecorder>();
    parts.urlLauncher = launcher;
    parts.prompter = std::make_shared<testing::ScriptedPrompter>();
    QuellmarkApp app(std::move(parts));
    const StoreRowServices& services = app.controller()->storeRows();
    ASSERT_TRUE(services.openAppStorePage && services.openAppStoreUpdates &&
                services.confirmTerminal && services.beep);
    // A store page has no handler here: the Opener refuses it quietly, nothing is launched.
    EXPECT_FALSE(services.openAppStorePage(42));
    EXPECT_FALSE(services.openAppStoreUpdates());
    EXPECT_TRUE(launcher->launched.empty());
}

TEST(QuellmarkAppTests, EveryRootTakesTheClampedTextSizeAndSingleWindowsOpenOnce) {
    struct Case {
        std::int64_t stored;
        double scale;
    } cases[] = {{-7, 0.9}, {12, 1.5}, {0, 1.0}, {2, 1.3}};
    for (const Case& c : cases) {
        AppStartRig rig;
        rig.defaults->setInteger(scene_text::textSizeKey, c.stored);
        QuellmarkApp app(rig.parts());
        QWidget* main = app.open();
        QWidget* about = app.scenes().openWindow(scene_id::about);
        ASSERT_NE(about, nullptr);
        EXPECT_DOUBLE_EQ(LookReading::of(*main).textScale, c.scale) << c.stored;
        EXPECT_DOUBLE_EQ(LookReading::of(*about).textScale, c.scale) << c.stored;
    }
    AppStartRig rig;
    QuellmarkApp app(rig.parts());
    struct Single {
        std::string_view id;
        const char* title;
    } singles[] = {{scene_id::about, "About Quellmark"},
                   {scene_id::diagnostics, "Quellmark Diagnostics"},
                   {scene_id::acknowledgements, "Acknowledgements"}};
    for (const Single& single : singles) {
        QWidget* first = app.scenes().openWindow(single.id);
        ASSERT_NE(first, nullptr) << single.id;
        EXPECT_EQ(first->windowTitle(), QString::fromUtf8(single.title));
        first->close();
        EXPECT_EQ(app.scenes().openWindow(single.id), first) << single.id << ": one window";
        EXPECT_TRUE(first->isVisible());
    }
    EXPECT_NE(app.scenes().openSettings(), nullptr);
    EXPECT_EQ(app.scenes().openWindow("nowhere"), nullptr);
}

TEST(QuellmarkAppTests, AsksForOnboardingUntilItIsCompletedUnlessSuppressed) {
    struct Case {
        const char* name;
        bool hasOnboarded;
        bool suppressed;
        bool asks;
    } cases[] = {{"first launch", false, false, true},
                 {"completed", true, false, false},
                 {"suppressed by device management", false, true, false}};
    for (const Case& c : cases) {
        AppStartRig rig;
        rig.defaults->setBool(scene_text::hasOnboardedKey, c.hasOnboarded);
        rig.welcomeSuppressed = c.suppressed;
        QuellmarkApp app(rig.parts());
        EXPECT_FALSE(app.scenes().showOnboarding()) << c.name << ": not before a window shows";
        app.open();
        EXPECT_EQ(app.scenes().showOnboarding(), c.asks) << c.name;
        EXPECT_EQ(rig.defaults->boolValue(scene_text::hasOnboardedKey), c.hasOnboarded) << c.name;
    }
}

TEST(QuellmarkAppTests, AnswerThatLaunchedTheProgramIsDeliveredOnceAndBringsTheWindowBack) {
    AppStartRig rig;
    rig.notifier->deliver(Notifier::Request::openUpdates());
    rig.notifier->deliver(Notifier::Request::showFailure("com.example.app"));
    ASSERT_TRUE(rig.notifier->pending().has_value());
    QuellmarkApp app(rig.parts());
    EXPECT_FALSE(rig.notifier->pending().has_value()) << "taken out by the start-up";

    QWidget* window = app.open();
    rig.queue->runUntilIdle();
    window->showMinimized();
    rig.notifier->deliver(Notifier::Request::showFailure("com.example.unknown"));
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(rig.notifier->pending().has_value());
}

TEST(QuellmarkAppTests, OwnUpdateStepStartsTheSilentInstallElseTheCheck) {
    AppStartRig rig;
    QuellmarkApp app(rig.parts());
    app.controller()->setOwnUpdateTurn(OwnUpdateTurn{true, true});
    app.ownUpdateStep();
    EXPECT_EQ(app.controller()->ownUpdateTurn(), OwnUpdateTurn{});
    EXPECT_EQ(rig.ownChecks, 1) << "no silent install: the user-initiated check";

    int installs = 0;
    app.relaunchGate()->silentInstall = [&installs] { ++installs; };
    app.ownUpdateStep();
    EXPECT_EQ(installs, 1);
    EXPECT_TRUE(app.relaunchGate()->silentInstallStarted);
    EXPECT_EQ(rig.ownChecks, 1);
}

}  // namespace
}  // namespace quellmark
