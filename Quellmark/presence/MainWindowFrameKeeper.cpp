#include "Quellmark/presence/MainWindowFrameKeeper.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include "QuellmarkCore/platform/UserDefaults.hpp"

namespace quellmark {

MainWindowFrameKeeper::MainWindowFrameKeeper(QWidget& window,
                                             std::shared_ptr<UserDefaults> defaults,
                                             LayoutSource screens)
    : QObject(&window), window_(window), defaults_(std::move(defaults)),
      screens_(std::move(screens)) {
    window_.installEventFilter(this);
    const auto screensChanged = [this] {
        if (recording_) {
            bringOnScreen();
        }
    };
    connect(qGuiApp, &QGuiApplication::screenAdded, this, screensChanged);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, screensChanged);
}

ScreenRect MainWindowFrameKeeper::frame() const {
    return ScreenSpace(screens_().mainGeometry).toSystem(window_.geometry());
}

ScreenSize MainWindowFrameKeeper::minimumSize() const {
    const QSize minimum = window_.minimumSize().expandedTo(window_.minimumSizeHint());
    return ScreenSize{static_cast<double>(minimum.width()), static_cast<double>(minimum.height())};
}

void MainWindowFrameKeeper::restore() {
    const ScreenLayout layout = screens_();
    const ScreenSpace space(layout.mainGeometry);
    const auto placed = main_window_frame::placement(main_window_frame::stored(*defaults_),
                                                     minimumSize(),
                                                     space.toSystem(layout.availableAreas));
    if (placed) {
        window_.setGeometry(space.toQt(*placed));
    }
}

bool MainWindowFrameKeeper::entersFullScreenNow() const {
    return main_window_frame::entersFullScreen(main_window_frame::reopensInFullScreen(*defaults_),
                                               window_.isFullScreen(), transitionSeen_);
}

void MainWindowFrameKeeper::bringOnScreen() {
    const ScreenLayout layout = screens_();
    const ScreenSpace space(layout.mainGeometry);
    const auto moved = main_window_frame::broughtOnScreen(
        space.toSystem(window_.geometry()), minimumSize(), space.toSystem(layout.availableAreas));
    if (moved) {
        window_.setGeometry(space.toQt(*moved));
    }
}

bool MainWindowFrameKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) {
        return false;
    }
    switch (event->type()) {
        case QEvent::Show:
            recording_ = true;
            bringOnScreen();
            break;
        case QEvent::WindowActivate:
            if (recording_) {
                bringOnScreen();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (recording_) {
                recorder_.frameChanged(frame(), window_.isFullScreen(), *defaults_);
            }
            break;
        case QEvent::WindowStateChange: {
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            const bool was = change->oldState().testFlag(Qt::WindowFullScreen);
            const bool is = window_.isFullScreen();
            if (was != is && recording_) {
                // Qt tells the change once it is made: the transition begins and ends here.
                transitionSeen_ = true;
                recorder_.fullScreenWillChange();
                if (is) {
                    recorder_.fullScreenDidEnter(*defaults_);
                } else {
                    recorder_.fullScreenDidExit(frame(), *defaults_);
                }
            }
            break;
        }
        case QEvent::Close:
            recorder_.closing(frame(), window_.isFullScreen(), *defaults_);
            break;
        default:
            break;
    }
    return false;
}

}  // namespace quellmark
