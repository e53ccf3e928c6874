#pragma once
// The registry of the windows that show the main window's shell. The application keeps to one:
// a second one that reports itself is closed on the next turn of the main queue and the one kept
// comes forward in its place. The registry tells the rest of the program whether a shell window
// is open, visible or active, which one to bring forward, and puts the focus in the toolbar's
// search field. Windows join it through a `ShellWindowReporter` placed in the shell.
//
// Lists hold windows weakly: a window that was destroyed leaves an empty entry, which every
// operation skips and drops when it rewrites a list.
// Main thread only; the delayed steps run on the main queue and re-check their windows.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "QuellmarkCore/presence/WindowPresentation.hpp"

namespace quellmark {

class MainQueue;

class ShellWindows : public QObject {
    Q_OBJECT

  public:
    /// What the registry tells and asks of the rest of the application.
    struct Hooks {
        /// The next turn of the main queue. Required.
        std::shared_ptr<MainQueue> mainQueue;
        /// A new shell window was requested: the Dock-window watch expects it, and the Dock
        /// icon's policy is brought up to date.
        std::function<void()> windowRequested;
        /// A new shell window arrived (the frame keeper takes it).
        std::function<void(QWidget& window)> windowArrived;
        /// Brings a window (or, with none, the application) forward.
        std::function<void(QWidget* window, WindowOpening opening)> bringForward;
        /// The active window of the application; default: QApplication::activeWindow.
        std::function<QWidget*()> activeWindow;
    };

    /// The object name the toolbar's search field carries.
    static constexpr const char* kSearchFieldName = "toolbarSearchField";

    explicit ShellWindows(Hooks hooks, QObject* parent = nullptr);
    ~ShellWindows() override;

    /// A window that shows a shell reported itself (again).
    void record(QWidget* window);
    /// Whether the window is a registered live shell window; none gives false.
    bool contains(const QWidget* window) const;
    bool hasVisibleWindow() const;
    /// The shell window to bring forward: the newest visible, else the newest minimised, else
    /// the newest; none only without a registered window.
    QWidget* frontmost() const;
    /// The live registered windows, newest first.
    std::vector<QWidget*> openNewestFirst() const;
    /// Focuses the toolbar's search field of the active shell window, or of the oldest one when
    /// none is active; whether the field took the focus.
    bool focusSearchField();
    /// Whether the application's active window is a registered shell window (as last worked out).
    bool shellWindowIsKey() const noexcept { return shellWindowIsKey_; }

    const std::vector<QPointer<QWidget>>& entries() const noexcept { return entries_; }
    const std::vector<QPointer<QWidget>>& closing() const noexcept { return closing_; }
    const std::vector<QPointer<QWidget>>& closed() const noexcept { return closed_; }

  Q_SIGNALS:
    /// `shellWindowIsKey` changed.
    void shellWindowIsKeyChanged(bool isKey);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void closeSecondWindow(QWidget* window, QWidget* kept);
    void windowWillClose(QWidget* window);
    void refreshKeyWindow();
    void watch(QWidget* window);

    Hooks hooks_;
    std::vector<QPointer<QWidget>> entries_;  // oldest first
    std::vector<QPointer<QWidget>> closing_;
    std::vector<QPointer<QWidget>> closed_;
    bool shellWindowIsKey_ = false;
};

/// Placed in the shell: each time it is shown in a window it reports that window to the
/// registry. It has no size and draws nothing.
class ShellWindowReporter : public QWidget {
    Q_OBJECT

  public:
    ShellWindowReporter(ShellWindows& registry, QWidget& shell);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QPointer<ShellWindows> registry_;
};

}  // namespace quellmark
