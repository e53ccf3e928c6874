#include "QuellmarkCore/presence/WindowPresentation.hpp"

#include <algorithm>

namespace quellmark {

bool WindowTraits::isOrdinaryWindow() const noexcept {
    return !isMenuBarPanel && hasTitleBar && !isSheet && !isMenuBarLevel;
}

bool WindowTraits::isOpenOrdinaryWindow() const noexcept {
    return isOrdinaryWindow() && !hasClosed;
}

bool WindowTraits::keepsDockIcon() const noexcept {
    return isOpenOrdinaryWindow() && (isVisible || isMiniaturized);
}

void DockWindowWatch::windowRequested(double now) { expectingUntil = now + arrivalGrace; }

bool DockWindowWatch::isExpectingWindow(double now) const {
    return expectingUntil && *expectingUntil > now;
}

bool DockWindowWatch::needsUpdate() {
    if (updatePending) {
        return false;
    }
    updatePending = true;
    return true;
}

void DockWindowWatch::updateRan() { updatePending = false; }

bool DockWindowWatch::hasWindowOpen(std::span<const WindowTraits> windows, bool appHidden,
                                    bool modalAlertShown, bool showingDockIcon, double now) {
    if (modalAlertShown) {
        return showingDockIcon;
    }
    if (std::ranges::any_of(windows, &WindowTraits::keepsDockIcon)) {
        expectingUntil.reset();
        return true;
    }
    if (isExpectingWindow(now)) {
        return true;
    }
    expectingUntil.reset();
    if (appHidden && showingDockIcon) {
        return std::ranges::any_of(windows, &WindowTraits::isOpenOrdinaryWindow);
    }
    return false;
}

std::optional<int> window_presentation_policy::windowToReuse(
    std::span<const MainWindowState> newestFirst) {
    const auto index = [&](auto it) { return static_cast<int>(it - newestFirst.begin()); };
    if (const auto it = std::ranges::find_if(newestFirst, &MainWindowState::isVisible);
        it != newestFirst.end()) {
        return index(it);
    }
    if (const auto it = std::ranges::find_if(newestFirst, &MainWindowState::isMiniaturized);
        it != newestFirst.end()) {
        return index(it);
    }
    if (!newestFirst.empty()) {
        return 0;
    }
    return std::nullopt;
}

MainWindowArrival window_presentation_policy::arrival(
    std::span<const MainWindowState> alreadyOpen) {
    return MainWindowArrival{windowToReuse(alreadyOpen)};
}

ReopenAnswer window_presentation_policy::reopen(std::span<const MainWindowState> newestFirst,
                                                bool systemCountsAWindow) {
    if (newestFirst.empty()) {
        return ReopenAnswer{
            std::nullopt,
            systemCountsAWindow ? WindowOpening::reopenWithWindowOnScreen : WindowOpening::reopen,
            !systemCountsAWindow, true};
    }
    const int window = *windowToReuse(newestFirst);
    const bool onScreen = newestFirst[static_cast<std::size_t>(window)].isVisible;
    return ReopenAnswer{
        window, onScreen ? WindowOpening::reopenWithWindowOnScreen : WindowOpening::reopen, false,
        false};
}

bool window_presentation_policy::opensAsAccessory(bool policyIsAccessory, DisplayMode mode,
                                                  bool foregroundOnly) {
    return policyIsAccessory || (mode == DisplayMode::menuBarOnly && !foregroundOnly);
}

WindowBringForward window_presentation_policy::bringForward(WindowOpening opening,
                                                            bool accessory) {
    if (accessory) {
        return {true, true};
    }
    switch (opening) {
        case WindowOpening::command:
        case WindowOpening::notification:
            return {true, true};
        case WindowOpening::windowArrived:
        case WindowOpening::reopenWithWindowOnScreen:
            return {false, false};
        case WindowOpening::reopen:
        case WindowOpening::inPlaceOfSecondWindow:
            return {false, true};
    }
    return {false, false};
}

}  // namespace quellmark
