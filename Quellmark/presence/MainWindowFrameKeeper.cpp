#include "Quellmark/presence/MainWindowFrameKeeper.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <map>
#include <stdexcept>

#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"

namespace quellmark {
namespace {

// Keepers by window identity; the registry alone keeps them alive.
std::map<const QWidget*, std::unique_ptr<MainWindowFrameKeeper>>& frameKeepers() {
    static std::map<const QWidget*, std::unique_ptr<MainWindowFrameKeeper>> keepers;
    return keepers;
}

void afterOnQtTimer(std::chrono::milliseconds delay, std::function<void()> job) {
    QTimer::singleShot(delay, QCoreApplication::instance(), std::move(job));
}

}  // namespace

void MainWindowFrameKeeper::windowArrived(QWidget& window, const Setup& setup) {
    if (!setup.defaults || !setup.mainQueue) {
        throw std::invalid_argument("MainWindowFrameKeeper needs the defaults and the main queue");
    }
    auto& keepers = frameKeepers();
    for (auto it = keepers.begin(); it != keepers.end();) {
        if (it->second->window_.isNull()) {
            it->second->stop();  // removes it from the registry
            it = keepers.begin();
        } else {
            ++it;
        }
    }
    if (keepers.contains(&window)) {
        return;
    }
    auto* keeper = new MainWindowFrameKeeper(window, setup);
    keepers.emplace(&window, std::unique_ptr<MainWindowFrameKeeper>(keeper));
    keeper->putBack();
    // Recording starts once the frame has been put back, so putting it back is not recorded.
    QPointer<MainWindowFrameKeeper> weak(keeper);
    setup.mainQueue->post([weak] {
        if (weak) {
            weak->putBack();
            weak->startRecording();
            weak->goBackIntoFullScreenWhenOnScreen();
        }
    });
}

void MainWindowFrameKeeper::comingForward(QWidget& window) {
    if (auto* keeper = keeperOf(window)) {
        keeper->bringOnScreen();
    }
}

MainWindowFrameKeeper* MainWindowFrameKeeper::keeperOf(const QWidget& window) {
    auto& keepers = frameKeepers();
    const auto found = keepers.find(&window);
    return found == keepers.end() ? nullptr : found->second.get();
}

MainWindowFrameKeeper::MainWindowFrameKeeper(QWidget& window, Setup setup)
    : window_(&window), id_(&window), setup_(std::move(setup)) {
    if (!setup_.after) {
        setup_.after = afterOnQtTimer;
    }
    if (!setup_.screens) {
        setup_.screens = currentScreenLayout;
    }
    // Full-screen changes are heard from the start; the rest once recording starts.
    window.installEventFilter(this);
}

MainWindowFrameKeeper::~MainWindowFrameKeeper() {
    for (const auto& connection : connections_) {
        QObject::disconnect(connection);
    }
}

bool MainWindowFrameKeeper::isRegistered() const {
    return keeperOf(*id_) == this;
}

ScreenRect MainWindowFrameKeeper::frame() const {
    return ScreenSpace(setup_.screens().mainGeometry).toSystem(window_->geometry());
}

ScreenSize MainWindowFrameKeeper::minimumSize() const {
    const QSize minimum = window_->minimumSize().expandedTo(window_->minimumSizeHint());
    return ScreenSize{static_cast<double>(minimum.width()), static_cast<double>(minimum.height())};
}

void MainWindowFrameKeeper::setFrame(const ScreenRect& frame) {
    const QRect target = ScreenSpace(setup_.screens().mainGeometry).toQt(frame);
    if (target != window_->geometry()) {
        window_->setGeometry(target);  // a hidden window is drawn when it is shown
    }
}

void MainWindowFrameKeeper::putBack() {
    if (!window_ || window_->isFullScreen()) {
        return;
    }
    const ScreenLayout layout = setup_.screens();
    const ScreenSpace space(layout.mainGeometry);
    const auto placed =
        main_window_frame::placement(main_window_frame::stored(*setup_.defaults), minimumSize(),
                                     space.toSystem(layout.availableAreas));
    if (placed) {
        setFrame(*placed);
    }
}

void MainWindowFrameKeeper::startRecording() {
    if (!window_ || !isRegistered() || recording_) {
        return;
    }
    recording_ = true;
    // The window's own events come through the event filter; the application's are here.
    connections_.push_back(
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            if (window_) {
                recorder_.closing(frame(), window_->isFullScreen(), *setup_.defaults);
            }
        }));
    const auto changed = [this] { screensChanged(); };
    connections_.push_back(
        QObject::connect(qGuiApp, &QGuiApplication::screenAdded, this, changed));
    connections_.push_back(
        QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, this, changed));
    connections_.push_back(
        QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, changed));
}

void MainWindowFrameKeeper::recordClosing() {
    if (window_) {
        recorder_.closing(frame(), window_->isFullScreen(), *setup_.defaults);
    }
}

void MainWindowFrameKeeper::screensChanged() {
    const int change = ++screenChanges_;
    QPointer<MainWindowFrameKeeper> weak(this);
    setup_.after(kScreenSettleDelay, [weak, change] {
        if (weak && weak->screenChanges_ == change) {
            weak->bringOnScreen();
        }
    });
}

void MainWindowFrameKeeper::bringOnScreen() {
    if (!window_ || !isRegistered() || window_->isFullScreen() || window_->isMinimized()) {
        return;
    }
    const ScreenLayout layout = setup_.screens();
    const ScreenSpace space(layout.mainGeometry);
    const auto moved = main_window_frame::broughtOnScreen(
        space.toSystem(window_->geometry()), minimumSize(), space.toSystem(layout.availableAreas));
    if (moved) {
        setFrame(*moved);
    }
}

void MainWindowFrameKeeper::goBackIntoFullScreenWhenOnScreen() {
    if (!window_ || !isRegistered() ||
        !main_window_frame::reopensInFullScreen(*setup_.defaults)) {
        return;
    }
    if (window_->isVisible()) {
        QPointer<MainWindowFrameKeeper> weak(this);
        setup_.mainQueue->post([weak] {
            if (weak) {
                weak->goBackIntoFullScreen();
            }
        });
    } else {
        waitingForVisibility_ = true;  // the window's next Show
    }
}

void MainWindowFrameKeeper::goBackIntoFullScreen() {
    if (!window_ || !isRegistered() || !window_->isVisible()) {
        return;
    }
    if (main_window_frame::entersFullScreen(main_window_frame::reopensInFullScreen(*setup_.defaults),
                                            window_->isFullScreen(), transitionSeen_)) {
        window_->setWindowState(window_->windowState() | Qt::WindowFullScreen);
    }
}

void MainWindowFrameKeeper::stop() {
    for (const auto& connection : connections_) {
        QObject::disconnect(connection);
    }
    connections_.clear();
    waitingForVisibility_ = false;
    if (window_) {
        window_->removeEventFilter(this);
    }
    auto& keepers = frameKeepers();
    const auto found = keepers.find(id_);
    if (found != keepers.end() && found->second.get() == this) {
        // It may be inside its own event filter: it goes once that has returned.
        found->second.release()->deleteLater();
        keepers.erase(found);
    }
}

bool MainWindowFrameKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_.data()) {
        return false;
    }
    switch (event->type()) {
        case QEvent::Show:
            if (waitingForVisibility_) {
                waitingForVisibility_ = false;
                QPointer<MainWindowFrameKeeper> weak(this);
                // Once the show itself is over.
                setup_.mainQueue->post([weak] {
                    if (weak) {
                        weak->goBackIntoFullScreen();
                    }
                });
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // Qt delivers a hidden window's geometry changes when it shows: they are not moves.
            if (recording_ && window_->isVisible()) {
                recorder_.frameChanged(frame(), window_->isFullScreen(), *setup_.defaults);
            }
            break;
        case QEvent::WindowStateChange: {
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            const bool was = change->oldState().testFlag(Qt::WindowFullScreen);
            const bool is = window_->isFullScreen();
            if (was != is) {
                // Qt tells the change once it is made: the transition begins and ends here.
                transitionSeen_ = true;
                recorder_.fullScreenWillChange();
                if (is) {
                    recorder_.fullScreenDidEnter(*setup_.defaults);
                } else {
                    recorder_.fullScreenDidExit(frame(), *setup_.defaults);
                }
            }
            if (recording_ && change->oldState().testFlag(Qt::WindowMinimized) &&
                !window_->isMinimized()) {
                bringOnScreen();
            }
            break;
        }
        case QEvent::Close:
            if (recording_) {
                recordClosing();
                stop();
            }
            break;
        default:
            break;
    }
    return false;
}

}  // namespace quellmark
