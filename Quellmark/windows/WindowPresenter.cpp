#include "Quellmark/windows/WindowPresenter.hpp"

#include "Quellmark/presence/MainWindowFrameKeeper.hpp"

#include <QWidget>

namespace quellmark::window_presenter {

void bringForward(QWidget* window, WindowOpening opening, bool accessory) {
    if (!window) {
        return;
    }
    const WindowBringForward how = window_presentation_policy::bringForward(opening, accessory);
    if (window->isMinimized()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    window->show();
    MainWindowFrameKeeper::comingForward(*window);
    if (how.makesWindowKeyAndFront) {
        window->raise();
        window->activateWindow();
    } else if (how.activatesApp) {
        window->activateWindow();
    }
}

}  // namespace quellmark::window_presenter
