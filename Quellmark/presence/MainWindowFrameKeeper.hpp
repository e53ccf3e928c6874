#pragma once
// Keeps the main window's frame: puts the window back where it was at launch (moved and shrunk
// as little as the screens attached now need), brings it back when it was left where it cannot
// be grabbed, and records its frame and full-screen state from its events. The decisions are the
// core's `main_window_frame` rules; this class converts frames once between Qt's space and
// theirs (`ScreenSpace`) and applies the results. Frames are the window's geometry without the
// window manager's decorations, read and set alike.
// Main thread only; it lives as a child of the window it keeps.

#include <QObject>

#include <functional>
#include <memory>

#include "Quellmark/presence/ScreenSpace.hpp"
#include "QuellmarkCore/presence/MainWindowFrame.hpp"

class QWidget;

namespace quellmark {

class UserDefaults;

class MainWindowFrameKeeper : public QObject {
    Q_OBJECT

  public:
    using LayoutSource = std::function<ScreenLayout()>;

    /// Watches `window` from now on; `screens` tells the attached screens (tests pass their own).
    MainWindowFrameKeeper(QWidget& window, std::shared_ptr<UserDefaults> defaults,
                          LayoutSource screens = currentScreenLayout);

    /// At the window's arrival, before it is shown: gives it the remembered frame placed on the
    /// screens of now. Nothing remembered leaves it where it is.
    void restore();
    /// Whether to put the window back into full screen now that it is on screen.
    bool entersFullScreenNow() const;
    /// Moves the window back onto a screen when its title strip cannot be grabbed.
    void bringOnScreen();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ScreenRect frame() const;
    ScreenSize minimumSize() const;

    QWidget& window_;
    std::shared_ptr<UserDefaults> defaults_;
    LayoutSource screens_;
    main_window_frame::Recorder recorder_;
    bool recording_ = false;       // from the first showing on
    bool transitionSeen_ = false;  // a full-screen change since the window appeared
};

}  // namespace quellmark
