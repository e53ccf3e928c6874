#pragma once
// How the application's windows come forward and when a window counts for the Dock icon: which
// main window to reuse, what a reopen (a click on the Dock icon) brings back, whether opening a
// window activates the application and makes the window key, whether a window opens under the
// accessory policy, and whether a window that keeps the Dock icon is open. The application fills
// the values from its windows; `menu_bar_presence_policy::dockIconChange` consumes the watch's
// `hasWindowOpen`.
// Thread contract: pure functions; the one `DockWindowWatch` is read and changed on the main
// thread only.

#include <optional>
#include <span>

#include "QuellmarkCore/presence/DisplayMode.hpp"

namespace quellmark {

/// One window, as the application reads it.
struct WindowTraits {
    bool isMenuBarPanel = false;
    bool hasTitleBar = false;
    bool isSheet = false;
    bool isMenuBarLevel = false;  // at the main-menu level (24) or above
    bool isVisible = false;
    bool isMiniaturized = false;
    bool hasClosed = false;  // the application has seen it close

    /// Not a menu-bar panel, titled, not a sheet, below the menu-bar level.
    bool isOrdinaryWindow() const noexcept;
    /// Ordinary and not closed, visible or not.
    bool isOpenOrdinaryWindow() const noexcept;
    /// Open, ordinary, and on screen or in the Dock.
    bool keepsDockIcon() const noexcept;

    friend bool operator==(const WindowTraits&, const WindowTraits&) = default;
};

/// The application keeps one for its lifetime. Times are seconds of system uptime.
struct DockWindowWatch {
    /// A window asked for counts as open for this long while it is on its way.
    static constexpr double arrivalGrace = 2;

    std::optional<double> expectingUntil;  // a window was asked for and is expected until then
    bool updatePending = false;            // a Dock-icon update is scheduled and has not run

    void windowRequested(double now);
    bool isExpectingWindow(double now) const;
    /// Coalesces update requests: true (and pending) only when none is pending already.
    bool needsUpdate();
    void updateRan();
    /// Whether a window that keeps the Dock icon counts as open. While a modal alert is up the
    /// Dock icon stays as it is and the expectation is neither read nor cleared; a Dock-keeping
    /// window or a passed expectation ends the expectation.
    bool hasWindowOpen(std::span<const WindowTraits> windows, bool appHidden,
                       bool modalAlertShown, bool showingDockIcon, double now);
};

/// One main (shell) window; lists of them run newest first.
struct MainWindowState {
    bool isVisible = false;
    bool isMiniaturized = false;
    friend bool operator==(const MainWindowState&, const MainWindowState&) = default;
};

/// Why a window is being brought forward.
enum class WindowOpening {
    command,
    notification,
    windowArrived,             // a main window has just arrived
    reopen,                    // a reopen, the window to show off screen or none at all
    reopenWithWindowOnScreen,  // a reopen while a window the system counts is on screen
    inPlaceOfSecondWindow,     // a second main window closed; the first comes forward instead
};

/// A main window arrived while others were open: close it in favour of the one at this index
/// (`closeInFavourOf`), or keep it.
struct MainWindowArrival {
    std::optional<int> closeInFavourOf;
    bool keeps() const noexcept { return !closeInFavourOf; }
    friend bool operator==(const MainWindowArrival&, const MainWindowArrival&) = default;
};

struct ReopenAnswer {
    std::optional<int> window;  // newest-first index of the main window to bring back
    WindowOpening opening = WindowOpening::reopen;
    bool showsAnyOtherWindow = false;  // bring forward another window that can become main
    bool systemOpensWindow = false;    // the answer to the system: it may open a new main window
    friend bool operator==(const ReopenAnswer&, const ReopenAnswer&) = default;
};

struct WindowBringForward {
    bool activatesApp = false;
    bool makesWindowKeyAndFront = false;
    friend bool operator==(const WindowBringForward&, const WindowBringForward&) = default;
};

namespace window_presentation_policy {
/// The newest visible window, else the newest miniaturized one, else the newest one.
std::optional<int> windowToReuse(std::span<const MainWindowState> newestFirst);
MainWindowArrival arrival(std::span<const MainWindowState> alreadyOpen);
ReopenAnswer reopen(std::span<const MainWindowState> newestFirst, bool systemCountsAWindow);
bool opensAsAccessory(bool policyIsAccessory, DisplayMode mode, bool foregroundOnly);
/// Under the accessory policy every opening activates and makes the window key.
WindowBringForward bringForward(WindowOpening opening, bool accessory);
}  // namespace window_presentation_policy

}  // namespace quellmark
