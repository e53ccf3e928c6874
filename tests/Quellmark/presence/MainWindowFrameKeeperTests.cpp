// Frames cross once between Qt's y-down space and the system's y-up space: a remembered frame
// comes back on the screen it was on, with two screens side by side and stacked.
#include "Quellmark/presence/MainWindowFrameKeeper.hpp"

#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "tests/Quellmark/harness/WidgetFixture.hpp"

#include <QWidget>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// Failure messages show rectangles as numbers.
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

namespace quellmark {
namespace {

// The primary screen at the origin, and a second one to its right, shorter, top-aligned.
ScreenLayout sideBySideScreens() {
    return ScreenLayout{QRect(0, 0, 1920, 1080),
                        {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)}};
}

// A second screen above the primary, where Qt's y is negative.
ScreenLayout stackedScreens() {
    return ScreenLayout{QRect(0, 0, 1920, 1080),
                        {QRect(0, 40, 1920, 1040), QRect(0, -1200, 1920, 1200)}};
}

TEST(ScreenSpaceTests, ConvertsBetweenTheTwoSpacesAndBack) {
    const ScreenSpace space(QRect(0, 0, 1920, 1080));
    // A window 50 px below the top of the primary screen has its top 50 px below the system's
    // top edge of the main screen, 1080 px up.
    EXPECT_EQ(space.toSystem(QRect(100, 50, 800, 600)), (ScreenRect{100, 430, 800, 600}));
    EXPECT_EQ(space.toQt(ScreenRect{100, 430, 800, 600}), QRect(100, 50, 800, 600));

    const auto screens = space.toSystem(stackedScreens().availableAreas);
    // The available area below a 40 px top panel, and the screen above the primary.
    EXPECT_EQ(screens[0], (ScreenRect{0, 0, 1920, 1040}));
    EXPECT_EQ(screens[1], (ScreenRect{0, 1080, 1920, 1200}));
    for (const QRect& rect : {QRect(-300, -900, 640, 480), QRect(1920, 7, 1, 1)}) {
        EXPECT_EQ(space.toQt(space.toSystem(rect)), rect);
    }
    // A main screen that does not start at Qt's origin moves the flip line with it.
    EXPECT_EQ(ScreenSpace(QRect(0, 100, 1920, 1080)).toSystem(QRect(0, 1180, 10, 10)),
              (ScreenRect{0, -10, 10, 10}));
}

TEST(MainWindowFrameKeeperTests, RestoresOnTheScreenItWasOnWithTwoScreens) {
    struct Case {
        const char* name;
        ScreenLayout screens;
        ScreenRect stored;  // system space, as remembered
        QRect expected;     // Qt space
    } cases[] = {
        {"on the right screen, near its top", sideBySideScreens(),
         ScreenRect{2000, 356, 900, 600}, QRect(2000, 124, 900, 600)},
        {"straddling, mostly on the right screen", sideBySideScreens(),
         ScreenRect{1700, 300, 1000, 600}, QRect(1920, 180, 1000, 600)},
        {"on the screen above", stackedScreens(), ScreenRect{300, 1500, 1000, 600},
         QRect(300, -1020, 1000, 600)},
        {"on a screen gone: centred on the primary's free area", sideBySideScreens(),
         ScreenRect{9000, 9000, 1000, 600}, QRect(460, 220, 1000, 600)},
    };
    for (const Case& c : cases) {
        auto defaults = UserDefaults::inMemory();
        defaults->setValue(main_window_frame::storageKey,
                           json::Json::array({c.stored.x, c.stored.y, c.stored.width,
                                              c.stored.height}));
        QWidget window;
        window.setMinimumSize(400, 300);
        auto* keeper = new MainWindowFrameKeeper(window, defaults, [&c] { return c.screens; });
        keeper->restore();
        EXPECT_EQ(window.geometry(), c.expected) << c.name;
        // Inside one screen's free area, which a literal copy of the y-up value would miss.
        bool inside = false;
        for (const QRect& area : c.screens.availableAreas) {
            inside = inside || area.contains(window.geometry());
        }
        EXPECT_TRUE(inside) << c.name;
    }
}

TEST(MainWindowFrameKeeperTests, RecordsMovesAndClosingForTheNextLaunch) {
    auto defaults = UserDefaults::inMemory();
    const ScreenLayout screens = sideBySideScreens();
    {
        QWidget window;
        window.setMinimumSize(400, 300);
        new MainWindowFrameKeeper(window, defaults, [&screens] { return screens; });
        window.setGeometry(QRect(100, 100, 640, 480));
        ASSERT_TRUE(testing::showAndWait(window));
        window.setGeometry(QRect(200, 150, 700, 500));
        QApplication::processEvents();
        EXPECT_EQ(main_window_frame::stored(*defaults), (ScreenRect{200, 430, 700, 500}));
        window.close();
        EXPECT_FALSE(main_window_frame::reopensInFullScreen(*defaults));
    }
    QWidget next;
    next.setMinimumSize(400, 300);
    auto* keeper = new MainWindowFrameKeeper(next, defaults, [&screens] { return screens; });
    keeper->restore();
    EXPECT_EQ(next.geometry(), QRect(200, 150, 700, 500));
    EXPECT_FALSE(keeper->entersFullScreenNow());
}

TEST(MainWindowFrameKeeperTests, BringsAWindowLeftOffScreenBack) {
    auto defaults = UserDefaults::inMemory();
    const ScreenLayout screens = sideBySideScreens();
    QWidget window;
    window.setMinimumSize(100, 100);
    auto* keeper = new MainWindowFrameKeeper(window, defaults, [&screens] { return screens; });
    // Only 100 px of its top edge over the right screen's right edge.
    window.setGeometry(QRect(3100, 200, 800, 600));
    keeper->bringOnScreen();
    EXPECT_EQ(window.geometry(), QRect(2400, 200, 800, 600));
    // 70 px on each side of the boundary between the screens is reachable: left alone.
    window.setGeometry(QRect(1850, 200, 140, 600));
    keeper->bringOnScreen();
    EXPECT_EQ(window.geometry(), QRect(1850, 200, 140, 600));
}

}  // namespace
}  // namespace quellmark
