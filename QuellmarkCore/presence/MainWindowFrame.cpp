#include "QuellmarkCore/presence/MainWindowFrame.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "QuellmarkCore/platform/UserDefaults.hpp"

namespace quellmark {

namespace {

struct Overlap {
    double width = 0;
    double height = 0;
};

Overlap overlap(const ScreenRect& a, const ScreenRect& b) {
    return {std::max(0.0, std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX())),
            std::max(0.0, std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY()))};
}

// Keeps the frame and says it is no longer in full screen.
void keepWindow(const ScreenRect& frame, UserDefaults& defaults) {
    if (frame.isUsable()) {
        defaults.setValue(main_window_frame::storageKey,
                          json::Json::array({frame.x, frame.y, frame.width, frame.height}));
    }
    defaults.setBool(main_window_frame::fullScreenKey, false);
}

}  // namespace

bool ScreenRect::isUsable() const noexcept {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) &&
           std::isfinite(height) && width > 0 && height > 0;
}

std::optional<ScreenRect> main_window_frame::stored(const UserDefaults& defaults) {
    const json::Json value = defaults.value(storageKey);
    if (!value.is_array() || value.size() != 4 ||
        !std::ranges::all_of(value, [](const json::Json& v) { return v.is_number(); })) {
        return std::nullopt;
    }
    const ScreenRect frame{value[0].get<double>(), value[1].get<double>(),
                           value[2].get<double>(), value[3].get<double>()};
    if (!frame.isUsable()) {
        return std::nullopt;
    }
    return frame;
}

void main_window_frame::record(const ScreenRect& frame, bool isFullScreen,
                               UserDefaults& defaults) {
    if (!isFullScreen && frame.isUsable()) {
        defaults.setValue(storageKey,
                          json::Json::array({frame.x, frame.y, frame.width, frame.height}));
    }
}

bool main_window_frame::reopensInFullScreen(const UserDefaults& defaults) {
    return defaults.boolValue(fullScreenKey, false);
}

bool main_window_frame::entersFullScreen(bool kept, bool isFullScreen, bool transitionSeen) {
    return kept && !isFullScreen && !transitionSeen;
}

std::optional<ScreenRect> main_window_frame::placement(const std::optional<ScreenRect>& stored,
                                                       ScreenSize minimumSize,
                                                       std::span<const ScreenRect> visibleScreens) {
    if (!stored || !stored->isUsable() || visibleScreens.empty()) {
        return std::nullopt;
    }
    const ScreenRect* chosen = nullptr;
    double largest = 0;
    for (const ScreenRect& screen : visibleScreens) {
        const Overlap o = overlap(*stored, screen);
        const double area = o.width * o.height;
        if (area > largest) {  // strictly larger: the earlier screen wins a tie
            largest = area;
            chosen = &screen;
        }
    }
    const bool centres = chosen == nullptr;
    const ScreenRect& screen = centres ? visibleScreens.front() : *chosen;

    const double width = std::max(minimumSize.width, std::min(screen.width, stored->width));
    const double height = std::max(minimumSize.height, std::min(screen.height, stored->height));
    double x = centres ? screen.midX() - width / 2 : stored->minX();
    double top = centres ? screen.midY() + height / 2 : stored->maxY();
    // Into the screen: a window wider than it sits on its left edge, a taller one on its top.
    x = std::max(screen.minX(), std::min(screen.maxX() - width, x));
    top = std::min(std::max(screen.minY() + height, top), screen.maxY());
    return ScreenRect{x, top - height, width, height};
}

std::optional<ScreenRect> main_window_frame::broughtOnScreen(
    const ScreenRect& current, ScreenSize minimumSize, std::span<const ScreenRect> visibleScreens) {
    if (!current.isUsable() || visibleScreens.empty()) {
        return std::nullopt;
    }
    const double stripHeight = std::min(current.height, titleStripHeight);
    const ScreenRect strip{current.x, current.maxY() - stripHeight, current.width, stripHeight};
    double visibleWidth = 0;
    for (const ScreenRect& screen : visibleScreens) {
        const Overlap o = overlap(strip, screen);
        // A screen showing only part of the strip's height cannot be used to grab it.
        if (o.width > 0 && o.height >= stripHeight - 0.5) {
            visibleWidth += o.width;
        }
    }
    if (visibleWidth >= std::min(reachableWidth, current.width)) {
        return std::nullopt;
    }
    const auto placed = placement(current, minimumSize, visibleScreens);
    if (!placed || *placed == current) {
        return std::nullopt;
    }
    return placed;
}

void main_window_frame::Recorder::frameChanged(const ScreenRect& frame, bool isFullScreen,
                                               UserDefaults& defaults) {
    if (closed || isFullScreen || inTransition) {
        return;
    }
    keepWindow(frame, defaults);
}

void main_window_frame::Recorder::fullScreenWillChange() {
    if (!closed) {
        inTransition = true;
    }
}

void main_window_frame::Recorder::fullScreenDidEnter(UserDefaults& defaults) {
    if (closed) {
        return;
    }
    inTransition = false;
    defaults.setBool(fullScreenKey, true);
}

void main_window_frame::Recorder::fullScreenDidExit(const ScreenRect& frame,
                                                    UserDefaults& defaults) {
    if (closed) {
        return;
    }
    inTransition = false;
    keepWindow(frame, defaults);
}

void main_window_frame::Recorder::closing(const ScreenRect& frame, bool isFullScreen,
                                          UserDefaults& defaults) {
    if (closed) {
        return;
    }
    closed = true;
    if (isFullScreen) {
        defaults.setBool(fullScreenKey, true);
    } else if (inTransition) {
        defaults.setBool(fullScreenKey, false);
    } else {
        keepWindow(frame, defaults);
    }
}

}  // namespace quellmark
