#pragma once
// Keeps the main window's frame: puts the window back where it was at launch (moved and shrunk
// as little as the screens attached now need), goes back into full screen when it was closed in
// full screen, brings it back when it was left where it cannot be grabbed, and records its frame
// and full-screen state from its events. The decisions are the core's `main_window_frame` rules;
// this class converts frames once between Qt's space and theirs (`ScreenSpace`) and applies the
// results. Frames are the window's geometry without the window manager's decorations, read and
// set alike.
//
// One keeper per main window, made by `windowArrived` and held by a registry of all keepers; it
// acts only while the registry maps its window to it. It ends when its window closes (after the
// closing is recorded), when a later arrival finds its window gone, or with the process.
// Main thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

#include "Quellmark/presence/ScreenSpace.hpp"
#include "QuellmarkCore/presence/MainWindowFrame.hpp"

namespace quellmark {

class MainQueue;
class UserDefaults;

class MainWindowFrameKeeper : public QObject {
    Q_OBJECT

  public:
    using LayoutSource = std::function<ScreenLayout()>;
    /// Runs a job once `delay` has passed on the main thread (the program: a Qt timer).
    using Delay = std::function<void(std::chrono::milliseconds delay, std::function<void()> job)>;

    /// What every keeper works with.
    struct Setup {
        std::shared_ptr<UserDefaults> defaults;
        /// The next turn of the main queue. Required.
        std::shared_ptr<MainQueue> mainQueue;
        /// The screens attached now; tests lay out their own.
        LayoutSource screens = currentScreenLayout;
        /// Default: a single-shot Qt timer.
        Delay after;
    };

    /// A burst of screen changes is acted on once, this long after its last change.
    static constexpr std::chrono::milliseconds kScreenSettleDelay{1500};

    /// A main window arrived: makes and starts its keeper unless it has one. Drops the keepers
    /// of windows that are gone first.
    static void windowArrived(QWidget& window, const Setup& setup);
    /// The window comes forward: brings it on screen when it has a keeper.
    static void comingForward(QWidget& window);
    /// The window's keeper, or none.
    static MainWindowFrameKeeper* keeperOf(const QWidget& window);

    ~MainWindowFrameKeeper() override;

    /// The screens changed: a check of the window 1.5 s after the last of a burst of changes.
    void screensChanged();
    /// Moves the window back onto a screen when its title strip cannot be grabbed.
    void bringOnScreen();

    const main_window_frame::Recorder& recorder() const noexcept { return recorder_; }
    bool transitionSeen() const noexcept { return transitionSeen_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    MainWindowFrameKeeper(QWidget& window, Setup setup);

    bool isRegistered() const;
    void putBack();
    void startRecording();
    void recordClosing();
    void goBackIntoFullScreenWhenOnScreen();
    void goBackIntoFullScreen();
    void stop();
    ScreenRect frame() const;
    ScreenSize minimumSize() const;
    void setFrame(const ScreenRect& frame);

    QPointer<QWidget> window_;
    const QWidget* id_;
    Setup setup_;
    main_window_frame::Recorder recorder_;
    bool recording_ = false;
    bool transitionSeen_ = false;       // a full-screen change since the keeper was made
    bool waitingForVisibility_ = false;  // to go back into full screen once shown
    int screenChanges_ = 0;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace quellmark
