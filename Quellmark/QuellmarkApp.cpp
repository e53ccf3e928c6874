#include "Quellmark/QuellmarkApp.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include "Quellmark/list/ExternalPage.hpp"
#include "Quellmark/list/RowActionView.hpp"
#include "Quellmark/look/LookApplication.hpp"
#include "Quellmark/menubar/MenuBarItem.hpp"
#include "Quellmark/platform/DesktopNotificationCenter.hpp"
#include "Quellmark/platform/Opener.hpp"
#include "Quellmark/platform/QtPrompter.hpp"
#include "Quellmark/presence/TrayPresence.hpp"
#include "Quellmark/support/QtMainQueue.hpp"
#include "Quellmark/windows/AppScenes.hpp"
#include "Quellmark/windows/ShellWindows.hpp"
#include "Quellmark/windows/WindowPresenter.hpp"
#include "QuellmarkCore/controller/RelaunchGate.hpp"
#include "QuellmarkCore/environment/AppMigration.hpp"
#include "QuellmarkCore/environment/AppPaths.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/presence/DisplayMode.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {
namespace {

Log& appLog() {
    return Log::category("app");
}

}  // namespace

QuellmarkApp::QuellmarkApp(Parts parts) : parts_(std::move(parts)) {
    if (!parts_.defaults) {
        parts_.defaults = UserDefaults::standard();
    }
    if (!parts_.mainQueue) {
        parts_.mainQueue = std::make_shared<QtMainQueue>();
    }
    if (!parts_.clock) {
        parts_.clock = Clock::system();
    }
    if (!parts_.makeEnvironment) {
        parts_.makeEnvironment = [](AppEnvironment::Shell shell) {
            return AppEnvironment::live(std::move(shell));
        };
    }
    if (!parts_.makeController) {
        parts_.makeController = [](std::shared_ptr<AppEnvironment> env,
                                   UpdateController::Dependencies dependencies) {
            return UpdateController::make(std::move(env), std::move(dependencies));
        };
    }
    if (!parts_.prompter) {
        parts_.prompter = std::make_shared<QtPrompter>();
    }
    if (!parts_.returningInstall) {
        parts_.returningInstall = [] { return AppMigration::returningInstall().value_or(false); };
    }
    const bool welcomeSuppressed = parts_.suppressesWelcome && parts_.suppressesWelcome();

    // The tray item carries the Dock label, so it exists before the environment first sets it.
    tray_ = std::make_unique<TrayPresence>();

    // 1. The composition root.
    AppEnvironment::Shell shell;
    shell.setDockLabel = [tray = tray_.get()](const std::optional<std::string>& label) {
        tray->setBadgeLabel(label);
    };
    shell.mainQueue = parts_.mainQueue;
    shell.clock = parts_.clock;
    environment_ = parts_.makeEnvironment(std::move(shell));
    steps_.emplace_back("environment");
    if (!parts_.notifier) {
        parts_.notifier = Notifier::make(
            {std::make_shared<DesktopNotificationCenter>(parts_.busAddress),
             environment_->supportFolder() / AppPaths::preferences().filename(), parts_.mainQueue});
    }

    // 2. The display mode, carried over from older settings, before anything reads it.
    display_mode::migrate(*parts_.defaults);
    steps_.emplace_back("displayMode");

    // 3. The look, settled once; it repaints every window on each change (steps 5 and 6 of the
    // start-up live in LookApplication).
    LookApplication::Launch launch;
    launch.returningInstall = parts_.returningInstall();
    launch.welcomeSuppressed = welcomeSuppressed;
    launch.desktopPalette = parts_.desktopPalette;
    launch.busAddress = parts_.busAddress;
    look_ = LookApplication::install(parts_.defaults, launch);
    steps_.emplace_back("look");

    // 4. The controller.
    relaunchGate_ = std::make_shared<RelaunchGate>();
    UpdateController::Dependencies dependencies;
    dependencies.mainQueue = parts_.mainQueue;
    dependencies.clock = parts_.clock;
    dependencies.relaunchGate = relaunchGate_;
    dependencies.checkForOwnUpdates = parts_.checkForOwnUpdates;
    // The system's own updates are asked by the environment on the pool; the count comes back
    // on the main queue.
    dependencies.session.refreshSystemUpdates =
        [environment = std::weak_ptr<AppEnvironment>(environment_)](bool force) {
            if (const auto held = environment.lock()) {
                held->refreshSystemUpdates(force);
            }
        };
    controller_ = parts_.makeController(environment_, std::move(dependencies));
    steps_.emplace_back("controller");

    // Outside addresses reach the desktop only through the Opener's checks. The outside pages
    // know an installed application by the stored scan's rows (GUI thread, like every caller).
    opener_ = std::make_shared<Opener>(
        parts_.urlLauncher ? parts_.urlLauncher : UrlLauncher::desktop(), parts_.busAddress);
    std::weak_ptr<UpdateController> scanned = controller_;
    auto* external = new ExternalPage(
        *opener_,
        [scanned](std::string_view bundleID) -> std::optional<Url> {
            if (const auto controller = scanned.lock()) {
                for (const auto& row : controller->allStatuses()) {
                    if (row.app.bundleID == bundleID) {
                        return row.app.path;
                    }
                }
            }
            return std::nullopt;
        },
        parts_.clock);
    // The pages hold the Opener by reference: it goes only after them.
    external_ = std::shared_ptr<ExternalPage>(
        external, [opener = opener_](ExternalPage* page) { delete page; });
    controller_->setStoreRowServices(
        storeRowServices(*external_, *parts_.prompter, [this] { bringFrontShellForward(); }));

    // 7. A change of look makes the controller announce a change, so its views read again.
    std::weak_ptr<UpdateController> weakController = controller_;
    republish_ = look_->store().changed().connect([weakController] {
        if (const auto controller = weakController.lock()) {
            controller->willChange().emit();
        }
    });
    steps_.emplace_back("republish");

    // The windows: the registry of shell windows, with the frame keeper and the presenter.
    ShellWindows::Hooks hooks;
    hooks.mainQueue = parts_.mainQueue;
    MainWindowFrameKeeper::Setup keeping;
    keeping.defaults = parts_.defaults;
    keeping.mainQueue = parts_.mainQueue;
    if (parts_.screens) {
        keeping.screens = parts_.screens;
    }
    keeping.after = parts_.after;
    hooks.windowArrived = [keeping](QWidget& window) {
        MainWindowFrameKeeper::windowArrived(window, keeping);
    };
    hooks.bringForward = [tray = tray_.get()](QWidget* window, WindowOpening opening) {
        window_presenter::bringForward(window, opening,
                                       tray->presence() == DesktopPresence::trayOnly);
    };
    shells_ = std::make_unique<ShellWindows>(std::move(hooks));
    AppScenes::Context context;
    context.defaults = parts_.defaults;
    context.shells = shells_.get();
    context.controller = controller_;
    context.suppressesWelcome = parts_.suppressesWelcome;
    context.prompter = parts_.prompter;
    context.shellSeams.rows = rowDesk();
    context.notice = parts_.notice;
    if (parts_.startsSession) {
        context.shellSeams.startSession = AppShell::controllerSession(controller_);
    }
    scenes_ = std::make_unique<AppScenes>(std::move(context));
    becameActive_ = QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged,
                                     [this](Qt::ApplicationState state) {
                                         if (state == Qt::ApplicationActive) {
                                             scenes_->applicationBecameActive();
                                         }
                                     });
    // The menu-bar item: in the tray per its scene bindings, drawn from the count, opening the
    // panel.
    menuBarItem_ = std::make_unique<MenuBarItem>(menuBarContext());

    // 9 and 10. Answers to notifications, one that launched the program first.
    parts_.notifier->setOnRequest([this](const Notifier::Request& request) { handle(request); });
    steps_.emplace_back("notifications");
    // The categories and their buttons, once per launch; from here on responses come in.
    parts_.notifier->registerCategories();
    steps_.emplace_back("notificationCategories");
}

QuellmarkApp::~QuellmarkApp() {
    menuBarItem_.reset();
    QObject::disconnect(becameActive_);
    parts_.notifier->setOnRequest(nullptr);
    republish_.disconnect();
    // Main windows belong to no parent; those still open go with the application.
    for (QWidget* window : shells_->openNewestFirst()) {
        delete window;
    }
    scenes_.reset();
    // The controller stops its threads before the environment it reads goes.
    controller_.reset();
    look_.reset();
    shells_.reset();
    environment_.reset();
    tray_.reset();
}

QWidget* QuellmarkApp::open() {
    return scenes_->openWindow(scene_id::main);
}

void QuellmarkApp::bringMainWindowForward() {
    if (QWidget* front = shells_->frontmost()) {
        window_presenter::bringForward(front, WindowOpening::command,
                                       tray_->presence() == DesktopPresence::trayOnly);
    } else {
        scenes_->openWindow(scene_id::main);
    }
}

MenuBarItem::Context QuellmarkApp::menuBarContext() {
    MenuBarItem::Context context;
    context.controller = controller_;
    context.environment = environment_;
    context.defaults = parts_.defaults;
    context.tray = tray_.get();
    context.selfUpdaterConfigured = [this] {
        return static_cast<bool>(parts_.checkForOwnUpdates) ||
               static_cast<bool>(relaunchGate_->silentInstall);
    };
    MenuBarView::Actions& actions = context.actions;
    actions.mainWindow = [this] { bringMainWindowForward(); };
    actions.openScene = [this](std::string_view id) { scenes_->openWindow(id); };
    // Addresses from feeds reach the desktop only through the Opener's checks.
    auto opener = opener_;
    actions.openAddress = [opener](const std::string& address) { opener->open(address); };
    actions.checkForUpdates = [weak = std::weak_ptr<UpdateController>(controller_)] {
        if (const auto controller = weak.lock()) {
            controller->rescan(ScanTrigger::personAsked);
        }
    };
    const std::weak_ptr<UpdateController> weak = controller_;
    actions.stopAll = [weak] {
        if (const auto controller = weak.lock()) {
            controller->stopAll();
        }
    };
    actions.updateAll = [weak] {
        if (const auto controller = weak.lock()) {
            controller->updateAll();
        }
    };
    actions.update = [weak](const AvailableUpdate& update) {
        if (const auto controller = weak.lock()) {
            controller->update(update);
        }
    };
    actions.proceed = [weak](const AvailableUpdate& update) {
        if (const auto controller = weak.lock()) {
            controller->proceed(update);
        }
    };
    context.installable = [](const AvailableUpdate& update) {
        return UpdateController::installable(update);
    };
    actions.quit = [] { QCoreApplication::quit(); };
    actions.updateQuellmark = [this] {
        // The program comes forward (its front window, if any) before the own update's step.
        if (QWidget* front = shells_->frontmost()) {
            window_presenter::bringForward(front, WindowOpening::command,
                                           tray_->presence() == DesktopPresence::trayOnly);
        }
        ownUpdateStep();
    };
    return context;
}

AppRowDesk QuellmarkApp::rowDesk() {
    AppRowDesk desk;
    desk.opener = opener_;
    desk.external = external_;
    desk.prompter = parts_.prompter;
    desk.activate = [this] { bringFrontShellForward(); };
    desk.settings.defaults = parts_.defaults;
    desk.settings.bringForward = [this] { bringFrontShellForward(); };
    desk.settings.openSettings = [this] { return scenes_ && scenes_->openSettings() != nullptr; };
    return desk;
}

void QuellmarkApp::bringFrontShellForward() {
    window_presenter::bringForward(shells_->frontmost(), WindowOpening::notification,
                                   tray_->presence() == DesktopPresence::trayOnly);
}

void QuellmarkApp::handle(const Notifier::Request& request) {
    switch (request.kind) {
        case Notifier::Request::Kind::updateAll:
            // The unattended run from a notification is not built yet; it brings no window.
            appLog().notice(
                "an update-everything answer arrived; unattended runs from "
                "notifications are not available yet");
            return;
        case Notifier::Request::Kind::openUpdates:
        case Notifier::Request::Kind::showAutomaticHistory:
        case Notifier::Request::Kind::showFailure:
            // The pages these name are not built yet: the window comes forward as it is.
            bringFrontShellForward();
            return;
    }
}

void QuellmarkApp::ownUpdateStep() {
    if (controller_->ownUpdateWaits()) {
        controller_->setOwnUpdateTurn(OwnUpdateTurn{true, true});
        return;
    }
    controller_->setOwnUpdateTurn(OwnUpdateTurn{});
    if (controller_->anythingActive()) {
        return;
    }
    if (relaunchGate_->silentInstall) {
        relaunchGate_->silentInstallStarted = true;
        relaunchGate_->silentInstall();
    } else if (parts_.checkForOwnUpdates) {
        parts_.checkForOwnUpdates();
    }
}

}  // namespace quellmark
