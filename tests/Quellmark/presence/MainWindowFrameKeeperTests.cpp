// Frames cross once between Qt's y-down space and the system's y-up space: a remembered frame
// comes back on the screen it was on, with two screens side by side and stacked. The keeper
// records over a real settings file, brings a window back after a burst of screen changes and
// goes back into full screen; its delays run from a list the test holds, never a wait.
#include "Quellmark/presence/MainWindowFrameKeeper.hpp"

#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/Quellmark/harness/WidgetFixture.hpp"

#include <QWidget>

#include <chrono>
#include <functional>
#include <vector>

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

// The keeper's surroundings: a main queue the test turns and delays the test fires.
struct FrameKeeperRig {
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    ScreenLayout screens = sideBySideScreens();
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;

    MainWindowFrameKeeper::Setup setup() {
        MainWindowFrameKeeper::Setup setup;
        setup.defaults = defaults;
        setup.mainQueue = queue;
        setup.screens = [this] { return screens; };
        setup.after = [this](std::chrono::milliseconds delay, std::function<void()> job) {
            delayed.emplace_back(delay, std::move(job));
        };
        return setup;
    }
    void storeFrame(const ScreenRect& frame) {
        defaults->setValue(main_window_frame::storageKey,
                           json::Json::array({frame.x, frame.y, frame.width, frame.height}));
    }
};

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
        {"larger than the screen: its free area, never below the minimum", sideBySideScreens(),
         ScreenRect{0, 0, 5000, 5000}, QRect(0, 0, 1920, 1040)},
    };
    for (const Case& c : cases) {
        FrameKeeperRig rig;
        rig.screens = c.screens;
        rig.storeFrame(c.stored);
        QWidget window;
        window.setMinimumSize(400, 300);
        MainWindowFrameKeeper::windowArrived(window, rig.setup());
        EXPECT_EQ(window.geometry(), c.expected) << c.name;
        // Inside one screen's free area, which a literal copy of the y-up value would miss.
        bool inside = false;
        for (const QRect& area : c.screens.availableAreas) {
            inside = inside || area.contains(window.geometry());
        }
        EXPECT_TRUE(inside) << c.name;
        rig.queue->runUntilIdle();
        EXPECT_EQ(main_window_frame::stored(*rig.defaults), c.stored)
            << c.name << ": putting the frame back is not recorded";
    }
}

TEST(MainWindowFrameKeeperTests, RecordsOverTheSettingsFileForTheNextLaunch) {
    quellmark::testing::TempDir dir;
    const auto file = dir / "user-defaults.json";
    {
        FrameKeeperRig rig;
        rig.defaults = UserDefaults::atFile(file);
        auto* window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setMinimumSize(400, 300);
        window->setGeometry(QRect(100, 100, 640, 480));
        MainWindowFrameKeeper::windowArrived(*window, rig.setup());
        // A second arrival of the same window keeps its keeper.
        auto* keeper = MainWindowFrameKeeper::keeperOf(*window);
        MainWindowFrameKeeper::windowArrived(*window, rig.setup());
        EXPECT_EQ(MainWindowFrameKeeper::keeperOf(*window), keeper);
        rig.queue->runUntilIdle();
        ASSERT_TRUE(quellmark::testing::showAndWait(*window));
        window->setGeometry(QRect(200, 150, 700, 500));
        QApplication::processEvents();
        EXPECT_EQ(main_window_frame::stored(*rig.defaults), (ScreenRect{200, 430, 700, 500}));
        window->close();
        EXPECT_FALSE(main_window_frame::reopensInFullScreen(*rig.defaults));
    }
    FrameKeeperRig next;
    next.defaults = UserDefaults::atFile(file);  // read afresh, as at the next launch
    QWidget window;
    window.setMinimumSize(400, 300);
    MainWindowFrameKeeper::windowArrived(window, next.setup());
    EXPECT_EQ(window.geometry(), QRect(200, 150, 700, 500));
}

TEST(MainWindowFrameKeeperTests, BringsAWindowLeftOffScreenBackOnceAfterABurstOfScreenChanges) {
    FrameKeeperRig rig;
    QWidget window;
    window.setMinimumSize(100, 100);
    MainWindowFrameKeeper::windowArrived(window, rig.setup());
    rig.queue->runUntilIdle();
    // Only 100 px of its top edge over the right screen's right edge: brought back when it
    // comes forward.
    window.setGeometry(QRect(3100, 200, 800, 600));
    MainWindowFrameKeeper::comingForward(window);
    EXPECT_EQ(window.geometry(), QRect(2400, 200, 800, 600));
    // 70 px on each side of the boundary between the screens is reachable: left alone.
    window.setGeometry(QRect(1850, 200, 140, 600));
    MainWindowFrameKeeper::comingForward(window);
    EXPECT_EQ(window.geometry(), QRect(1850, 200, 140, 600));

    window.setGeometry(QRect(3100, 200, 800, 600));
    auto* keeper = MainWindowFrameKeeper::keeperOf(window);
    ASSERT_NE(keeper, nullptr);
    for (int change = 0; change < 3; ++change) {
        keeper->screensChanged();
    }
    ASSERT_EQ(rig.delayed.size(), 3U);
    for (const auto& [delay, job] : rig.delayed) {
        EXPECT_EQ(delay, std::chrono::milliseconds(1500));
    }
    rig.delayed[0].second();
    rig.delayed[1].second();
    EXPECT_EQ(window.geometry(), QRect(3100, 200, 800, 600)) << "only the last of a burst acts";
    rig.delayed[2].second();
    EXPECT_EQ(window.geometry(), QRect(2400, 200, 800, 600));
}

TEST(MainWindowFrameKeeperTests, GoesBackIntoFullScreenOnceShownUnlessTheUserMovedFirst) {
    for (const bool userToggled : {false, true}) {
        FrameKeeperRig rig;
        rig.defaults->setBool(main_window_frame::fullScreenKey, true);
        QWidget window;
        window.resize(640, 480);
        MainWindowFrameKeeper::windowArrived(window, rig.setup());
        rig.queue->runUntilIdle();
        if (userToggled) {
            window.setWindowState(Qt::WindowFullScreen);
            window.setWindowState(Qt::WindowNoState);
        }
        EXPECT_FALSE(window.isFullScreen());
        ASSERT_TRUE(quellmark::testing::showAndWait(window));
        rig.queue->runUntilIdle();
        EXPECT_EQ(window.isFullScreen(), !userToggled) << "user toggled: " << userToggled;
    }
    // Closed in full screen: the next launch goes back into it.
    FrameKeeperRig rig;
    QWidget window;
    MainWindowFrameKeeper::windowArrived(window, rig.setup());
    rig.queue->runUntilIdle();
    ASSERT_TRUE(quellmark::testing::showAndWait(window));
    window.setWindowState(Qt::WindowFullScreen);
    window.close();
    EXPECT_TRUE(main_window_frame::reopensInFullScreen(*rig.defaults));
}

}  // namespace
}  // namespace quellmark
