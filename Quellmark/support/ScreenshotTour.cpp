#include "Quellmark/support/ScreenshotTour.hpp"

#include "Quellmark/QuellmarkApp.hpp"
#include "Quellmark/menubar/MenuBarItem.hpp"
#include "Quellmark/support/Screenshot.hpp"
#include "Quellmark/windows/AppShell.hpp"
#include "Quellmark/windows/ShellWindows.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/support/Log.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QEvent>
#include <QWidget>

namespace quellmark {

namespace {

/// Polling is enough here: the tour is a review aid, and the program's own work never waits on it.
constexpr int kTurnMilliseconds = 250;
/// Four minutes without the run or the check ending: the pictures of that moment are taken.
constexpr int kLastTurn = 4 * 60 * 1000 / kTurnMilliseconds;

/// Lets posted work (the shell's redraw on a later turn, deferred deletes) run before a picture.
void settle() {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 400) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace

ScreenshotTour::ScreenshotTour(QuellmarkApp& app, std::filesystem::path folder, QObject* parent)
    : QObject(parent), app_(app), folder_(std::move(folder)) {
    timer_.setInterval(kTurnMilliseconds);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { step(); });
}

void ScreenshotTour::start() {
    timer_.start();
}

void ScreenshotTour::step() {
    UpdateController& controller = *app_.controller();
    const bool late = ++turns_ > kLastTurn;
    switch (phase_) {
        case Phase::checking:
            if (late ||
                (controller.sessionBegun() && controller.result() && !controller.scanning())) {
                shoot("before-");
                phase_ = Phase::updating;
                controller.updateAll();
            }
            return;
        case Phase::updating: {
            const bool active = controller.anythingActive();
            runSeen_ = runSeen_ || active;
            idleTurns_ = active ? 0 : idleTurns_ + 1;
            // A run that never started (nothing runnable) ends the wait after a few idle turns.
            if (late || (runSeen_ && !active) || (!runSeen_ && idleTurns_ > 8)) {
                phase_ = Phase::rechecking;
                controller.rescan(ScanTrigger::personAsked, [this] { recheckEnded_ = true; });
            }
            return;
        }
        case Phase::rechecking:
            if (late || (recheckEnded_ && !controller.scanning())) {
                shoot("after-");
                finish();
            }
            return;
        case Phase::done:
            return;
    }
}

void ScreenshotTour::shoot(const std::string& prefix) {
    QWidget* window = app_.shells().frontmost();
    auto* shell = window ? window->findChild<AppShell*>() : nullptr;
    if (!window || !shell) {
        Log::category("ui").error("no main window to picture");
        allSaved_ = false;
        return;
    }
    const auto save = [&](QWidget& widget, const std::string& name) {
        allSaved_ = saveScreenshot(widget, folder_ / (prefix + name + ".png")) && allSaved_;
    };
    shell->setSection(LibrarySection::Page::allApps);
    settle();
    save(*window, "main-window");
    shell->setSection(LibrarySection::Page::updates);
    settle();
    save(*window, "digest");
    // The panel as the tray icon's click opens it, beside the window's top right corner.
    MenuBarItem& item = app_.menuBarItem();
    MenuBarView& panel = item.panel();
    item.togglePanel(window->mapToGlobal(QPoint(window->width() - 20, 0)));
    settle();
    if (!panel.isVisible()) {
        panel.refresh();
        panel.adjustSize();
        settle();
    }
    save(panel, "menu-bar-panel");
    if (panel.isVisible()) {
        item.togglePanel(QPoint());
        settle();
    }
}

void ScreenshotTour::finish() {
    phase_ = Phase::done;
    timer_.stop();
    QApplication::exit(allSaved_ ? 0 : 1);
}

}  // namespace quellmark
