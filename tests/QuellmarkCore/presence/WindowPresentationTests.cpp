// When a window keeps the Dock icon, and how windows are reused, reopened and brought forward.
#include "QuellmarkCore/presence/WindowPresentation.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quellmark {
namespace {

WindowTraits ordinaryWindow(bool visible, bool miniaturized = false) {
    WindowTraits w;
    w.hasTitleBar = true;
    w.isVisible = visible;
    w.isMiniaturized = miniaturized;
    return w;
}

TEST(WindowPresentationTests, WhichWindowsKeepTheDockIcon) {
    WindowTraits sheet = ordinaryWindow(true);
    sheet.isSheet = true;
    WindowTraits panel = ordinaryWindow(true);
    panel.isMenuBarPanel = true;
    WindowTraits borderless = ordinaryWindow(true);
    borderless.hasTitleBar = false;
    WindowTraits menuLevel = ordinaryWindow(true);
    menuLevel.isMenuBarLevel = true;
    WindowTraits closed = ordinaryWindow(true);
    closed.hasClosed = true;
    for (const WindowTraits& w : {sheet, panel, borderless, menuLevel, closed}) {
        EXPECT_FALSE(w.keepsDockIcon());
        EXPECT_FALSE(w.isOpenOrdinaryWindow());
    }
    EXPECT_TRUE(ordinaryWindow(true).keepsDockIcon());
    EXPECT_TRUE(ordinaryWindow(false, true).keepsDockIcon());
    EXPECT_FALSE(ordinaryWindow(false).keepsDockIcon());
    EXPECT_TRUE(ordinaryWindow(false).isOpenOrdinaryWindow());
}

TEST(WindowPresentationTests, HasWindowOpenFollowsWindowsHiddenAppAndExpectation) {
    const std::vector<WindowTraits> none;
    const std::vector<WindowTraits> minimised{ordinaryWindow(false, true)};
    const std::vector<WindowTraits> hiddenOpen{ordinaryWindow(false)};

    DockWindowWatch watch;
    EXPECT_TRUE(watch.hasWindowOpen(minimised, false, false, false, 10));
    EXPECT_FALSE(watch.hasWindowOpen(none, false, false, true, 10));
    // A hidden-but-open window keeps the icon only while the application is hidden and the
    // icon already shows.
    EXPECT_TRUE(watch.hasWindowOpen(hiddenOpen, true, false, true, 10));
    EXPECT_FALSE(watch.hasWindowOpen(hiddenOpen, true, false, false, 10));
    EXPECT_FALSE(watch.hasWindowOpen(hiddenOpen, false, false, true, 10));

    // A window asked for at 100 s counts as open until 102 s.
    watch.windowRequested(100);
    EXPECT_TRUE(watch.isExpectingWindow(101.9));
    EXPECT_FALSE(watch.isExpectingWindow(102));
    EXPECT_TRUE(watch.hasWindowOpen(none, false, false, false, 101));
    EXPECT_TRUE(watch.expectingUntil.has_value());

    // A modal alert keeps the icon as it is and neither reads nor clears the expectation.
    EXPECT_FALSE(watch.hasWindowOpen(minimised, false, true, false, 101));
    EXPECT_TRUE(watch.hasWindowOpen(none, false, true, true, 103));
    EXPECT_EQ(watch.expectingUntil, 102.0);

    // The expectation ends once it has passed...
    EXPECT_FALSE(watch.hasWindowOpen(none, false, false, true, 102));
    EXPECT_EQ(watch.expectingUntil, std::nullopt);
    // ...or when the window has come.
    watch.windowRequested(200);
    EXPECT_TRUE(watch.hasWindowOpen(minimised, false, false, false, 200.5));
    EXPECT_EQ(watch.expectingUntil, std::nullopt);
}

TEST(WindowPresentationTests, UpdateRequestsCoalesce) {
    DockWindowWatch watch;
    EXPECT_TRUE(watch.needsUpdate());
    EXPECT_FALSE(watch.needsUpdate());
    watch.updateRan();
    EXPECT_TRUE(watch.needsUpdate());
}

TEST(WindowPresentationTests, ReuseArrivalAndReopen) {
    namespace policy = window_presentation_policy;
    const MainWindowState hidden{false, false};
    const MainWindowState visible{true, false};
    const MainWindowState minimised{false, true};

    EXPECT_EQ(policy::windowToReuse({}), std::nullopt);
    const std::vector<MainWindowState> neither{hidden, hidden};
    EXPECT_EQ(policy::windowToReuse(neither), 0);
    const std::vector<MainWindowState> mixed{hidden, minimised, visible, minimised};
    EXPECT_EQ(policy::windowToReuse(mixed), 2);
    const std::vector<MainWindowState> minimisedOnly{hidden, minimised};
    EXPECT_EQ(policy::windowToReuse(minimisedOnly), 1);

    EXPECT_EQ(policy::arrival({}), MainWindowArrival{});
    EXPECT_TRUE(policy::arrival({}).keeps());
    EXPECT_EQ(policy::arrival(mixed), MainWindowArrival{2});

    // No main window, a visible Settings window: the system opens a new main window.
    EXPECT_EQ(policy::reopen({}, true),
              (ReopenAnswer{std::nullopt, WindowOpening::reopenWithWindowOnScreen, false, true}));
    EXPECT_EQ(policy::reopen({}, false),
              (ReopenAnswer{std::nullopt, WindowOpening::reopen, true, true}));
    EXPECT_EQ(policy::reopen(mixed, false),
              (ReopenAnswer{2, WindowOpening::reopenWithWindowOnScreen, false, false}));
    EXPECT_EQ(policy::reopen(minimisedOnly, true),
              (ReopenAnswer{1, WindowOpening::reopen, false, false}));
}

TEST(WindowPresentationTests, AccessoryOpeningAndBringForward) {
    namespace policy = window_presentation_policy;
    EXPECT_TRUE(policy::opensAsAccessory(true, DisplayMode::dockAndMenuBar, true));
    EXPECT_TRUE(policy::opensAsAccessory(false, DisplayMode::menuBarOnly, false));
    EXPECT_FALSE(policy::opensAsAccessory(false, DisplayMode::menuBarOnly, true));
    EXPECT_FALSE(policy::opensAsAccessory(false, DisplayMode::dockOnly, false));

    struct Case {
        WindowOpening opening;
        WindowBringForward expected;
    } cases[] = {
        {WindowOpening::command, {true, true}},
        {WindowOpening::notification, {true, true}},
        {WindowOpening::windowArrived, {false, false}},
        {WindowOpening::reopen, {false, true}},
        {WindowOpening::reopenWithWindowOnScreen, {false, false}},
        {WindowOpening::inPlaceOfSecondWindow, {false, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(policy::bringForward(c.opening, false), c.expected)
            << static_cast<int>(c.opening);
        EXPECT_EQ(policy::bringForward(c.opening, true), (WindowBringForward{true, true}))
            << static_cast<int>(c.opening);
    }
}

}  // namespace
}  // namespace quellmark
