#pragma once
// The application's start-up: builds the one environment, settles the display mode and the look,
// builds the one controller, ties a change of look to the controller's observers, installs the
// handler of the person's answers to notifications (delivering one that launched the program),
// registers the notification categories, and then holds the windows: the shell registry, the
// scenes, the tray item and each main window's frame keeper. `open()` opens the first main window.
//
// The environment and the controller are built once, in the constructor, and live as long as
// this object. `startupSteps()` names the steps in the order they ran.
// Main thread only; make it after the QApplication and keep it until the event loop has ended.

#include <QMetaObject>
#include <QPalette>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quellmark/list/AppRow.hpp"
#include "Quellmark/menubar/MenuBarItem.hpp"
#include "Quellmark/presence/MainWindowFrameKeeper.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/notifications/Notifier.hpp"
#include "QuellmarkCore/support/Signal.hpp"

class QWidget;

namespace quellmark {

class AppScenes;
class Clock;
class ExternalPage;
class Opener;
class Prompter;
class LookApplication;
class MainQueue;
class ShellWindows;
class TrayPresence;
class UrlLauncher;
class UserDefaults;
struct RelaunchGate;

class QuellmarkApp {
  public:
    /// What the start-up is built from. Absent members take the program's own.
    struct Parts {
        /// The user defaults. Default: `UserDefaults::standard()`.
        std::shared_ptr<UserDefaults> defaults;
        /// Default: a `QtMainQueue`.
        std::shared_ptr<MainQueue> mainQueue;
        /// Default: the system's.
        std::shared_ptr<Clock> clock;
        /// Builds the environment. Default: `AppEnvironment::live`.
        std::function<std::shared_ptr<AppEnvironment>(AppEnvironment::Shell)> makeEnvironment;
        /// Builds the controller. Default: `UpdateController::make`.
        std::function<std::shared_ptr<UpdateController>(std::shared_ptr<AppEnvironment>,
                                                        UpdateController::Dependencies)>
            makeController;
        /// Whether this launch follows an earlier one. Default: the one-time migration's
        /// answer (unset counts as false).
        std::function<bool()> returningInstall;
        /// Device management skips the welcome. Absent: it does not.
        std::function<bool()> suppressesWelcome;
        /// The notifier, where answers to notifications arrive, also before this object exists.
        /// Default: one over the desktop notification service on `busAddress`'s bus (the
        /// session bus when absent), reading the environment's preferences file.
        std::shared_ptr<Notifier> notifier;
        /// The own updater's user-initiated check. Absent: there is none.
        std::function<void()> checkForOwnUpdates;
        /// The palette the desktop gave the program, read before the baseline replaced it.
        QPalette desktopPalette;
        /// What hands checked addresses to the desktop. Default: the desktop's handler.
        std::shared_ptr<UrlLauncher> urlLauncher;
        /// How the program asks the person (the rows' confirmations, the shell's prompts).
        /// Default: modal dialogs (`QtPrompter`).
        std::shared_ptr<Prompter> prompter;
        /// The bus the desktop portal is asked on; the session bus when absent.
        std::optional<std::string> busAddress;
        /// Whether the main window starts the session when it is first shown (the stored scan,
        /// then a check when it is stale). The program sets it; tests that only open windows
        /// leave it off, so nothing scans.
        bool startsSession = false;
        /// The screens and the timer the frame keepers use. Default: Qt's.
        MainWindowFrameKeeper::LayoutSource screens;
        MainWindowFrameKeeper::Delay after;
        /// One line every main window shows at its foot (the demonstration tree says so);
        /// empty shows none.
        std::string notice;
    };

    /// Runs the start-up sequence (see the header comment).
    explicit QuellmarkApp(Parts parts);
    ~QuellmarkApp();
    QuellmarkApp(const QuellmarkApp&) = delete;
    QuellmarkApp& operator=(const QuellmarkApp&) = delete;

    /// Opens the first main window, as the window group does at launch.
    QWidget* open();

    /// Acts on one answer to a notification (what is built of it, see the source).
    void handle(const Notifier::Request& request);
    /// Starts the program's own update, or lets it wait while other work runs.
    void ownUpdateStep();

    const std::vector<std::string>& startupSteps() const noexcept { return steps_; }
    const std::shared_ptr<AppEnvironment>& environment() const noexcept { return environment_; }
    const std::shared_ptr<UpdateController>& controller() const noexcept { return controller_; }
    const std::shared_ptr<RelaunchGate>& relaunchGate() const noexcept { return relaunchGate_; }
    Notifier& notifier() noexcept { return *parts_.notifier; }
    ShellWindows& shells() noexcept { return *shells_; }
    AppScenes& scenes() noexcept { return *scenes_; }
    TrayPresence& tray() noexcept { return *tray_; }
    MenuBarItem& menuBarItem() noexcept { return *menuBarItem_; }
    const std::shared_ptr<UserDefaults>& defaults() const noexcept { return parts_.defaults; }

  private:
    void bringFrontShellForward();
    /// The main-window action: the front shell window comes forward, else a new one opens.
    void bringMainWindowForward();
    MenuBarItem::Context menuBarContext();
    /// What every list's rows reach: the Opener, the outside pages, the prompter, Settings.
    AppRowDesk rowDesk();

    Parts parts_;
    /// The one gate for outside addresses, and the outside pages over it.
    std::shared_ptr<Opener> opener_;
    std::shared_ptr<ExternalPage> external_;
    std::vector<std::string> steps_;
    std::unique_ptr<TrayPresence> tray_;
    std::shared_ptr<AppEnvironment> environment_;
    std::unique_ptr<LookApplication> look_;
    std::shared_ptr<RelaunchGate> relaunchGate_;
    std::shared_ptr<UpdateController> controller_;
    Connection republish_;
    std::unique_ptr<ShellWindows> shells_;
    std::unique_ptr<AppScenes> scenes_;
    std::unique_ptr<MenuBarItem> menuBarItem_;
    QMetaObject::Connection becameActive_;
};

}  // namespace quellmark
