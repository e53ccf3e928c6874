#pragma once
// The main window remembers where it was and whether it was in full screen, and comes back
// there, moved and shrunk as little as needed to fit the screens that exist now; a window left
// almost entirely off screen is brought back when it comes forward.
//
// Every rectangle here is in the system's screen space: origin at the bottom left of the main
// (first) screen, y growing upwards, so a frame's top is `maxY()`. The application converts its
// toolkit's frames into this space once, where it reads and sets them, and back once.
// Thread contract: pure functions apart from the reads and writes of the defaults (safe from any
// thread); a `Recorder` serves one window from the main thread.

#include <optional>
#include <span>
#include <string_view>

namespace quellmark {

class UserDefaults;

struct ScreenRect {
    double x = 0;
    double y = 0;  // the bottom edge
    double width = 0;
    double height = 0;

    double minX() const noexcept { return x; }
    double minY() const noexcept { return y; }
    double maxX() const noexcept { return x + width; }
    double maxY() const noexcept { return y + height; }
    double midX() const noexcept { return x + width / 2; }
    double midY() const noexcept { return y + height / 2; }
    /// All four values finite, width and height above 0.
    bool isUsable() const noexcept;

    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct ScreenSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

namespace main_window_frame {

/// [minimum x, minimum y, width, height] of the last usable frame outside full screen.
inline constexpr std::string_view storageKey = "mainWindowFrame";
/// The window was in full screen when last recorded (false when absent).
inline constexpr std::string_view fullScreenKey = "mainWindowFullScreen";
/// The height of the top part of a window that must be visible to grab it.
inline constexpr double titleStripHeight = 28;
/// How much of the title strip's width must be visible for the window to count as reachable.
inline constexpr double reachableWidth = 120;

/// The remembered frame; nothing for a value of another shape or an unusable rectangle.
std::optional<ScreenRect> stored(const UserDefaults& defaults);
/// Remembers a usable frame outside full screen; leaves the full-screen flag alone.
void record(const ScreenRect& frame, bool isFullScreen, UserDefaults& defaults);
bool reopensInFullScreen(const UserDefaults& defaults);
/// Put the window back into full screen now: it was kept so, it is not already, and no
/// full-screen transition has been seen since it appeared.
bool entersFullScreen(bool kept, bool isFullScreen, bool transitionSeen);

/// The frame to give the window at launch (nothing: leave it where the system put it). It goes
/// to the screen holding the largest part of it (the earlier screen on a tie), or is centred on
/// the first screen when none holds any; it shrinks to fit that screen but never below its
/// minimum size, and is pushed inside the screen, top edge first.
std::optional<ScreenRect> placement(const std::optional<ScreenRect>& stored,
                                    ScreenSize minimumSize,
                                    std::span<const ScreenRect> visibleScreens);
/// A new frame when the window cannot be grabbed: less than 120 points of its title strip
/// (summed over the screens that show the strip's whole height) visible, or less than its own
/// width for a narrower window. Nothing when reachable or when placing changes nothing.
std::optional<ScreenRect> broughtOnScreen(const ScreenRect& current, ScreenSize minimumSize,
                                          std::span<const ScreenRect> visibleScreens);

/// Decides when to store the frame and the full-screen flag from one window's events.
struct Recorder {
    bool inTransition = false;  // a full-screen transition has begun and not ended
    bool closed = false;        // once true nothing more is recorded

    void frameChanged(const ScreenRect& frame, bool isFullScreen, UserDefaults& defaults);
    void fullScreenWillChange();
    void fullScreenDidEnter(UserDefaults& defaults);
    void fullScreenDidExit(const ScreenRect& frame, UserDefaults& defaults);
    void closing(const ScreenRect& frame, bool isFullScreen, UserDefaults& defaults);

    friend bool operator==(const Recorder&, const Recorder&) = default;
};

}  // namespace main_window_frame

}  // namespace quellmark
