// The main window's remembered frame, its placement on the screens that exist now, whether it
// can still be grabbed, and when the recorder stores the frame and the full-screen flag. All in
// the system's y-up screen space.
#include "QuellmarkCore/presence/MainWindowFrame.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <vector>

#include "QuellmarkCore/platform/UserDefaults.hpp"

namespace quellmark {

void PrintTo(const ScreenRect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}

namespace {

using json::Json;
using main_window_frame::broughtOnScreen;
using main_window_frame::placement;

// Two screens side by side: the main one (menu bar and Dock taken off) and one to its right.
const ScreenRect frameMainScreen{0, 80, 1440, 795};
const ScreenRect frameRightScreen{1440, 0, 1920, 1055};
const std::vector<ScreenRect> frameTwoScreens{frameMainScreen, frameRightScreen};
constexpr ScreenSize frameMinimum{700, 450};

TEST(MainWindowFrameTests, StoredValueMustBeFourNumbersOfAUsableRectangle) {
    auto defaults = UserDefaults::inMemory();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Json stored;
        std::optional<ScreenRect> expected;
    } cases[] = {
        {"nothing", nullptr, std::nullopt},
        {"four numbers", Json::array({10, 20.5, 800, 600}), ScreenRect{10, 20.5, 800, 600}},
        {"five numbers", Json::array({10, 20, 800, 600, 1}), std::nullopt},
        {"three numbers", Json::array({10, 20, 800}), std::nullopt},
        {"a text among them", Json::array({10, "20", 800, 600}), std::nullopt},
        {"no width", Json::array({10, 20, 0, 600}), std::nullopt},
        {"a negative height", Json::array({10, 20, 800, -1}), std::nullopt},
        {"not a number", Json::array({nan, 20, 800, 600}), std::nullopt},
        {"an object", Json{{"x", 1}}, std::nullopt},
    };
    for (const Case& c : cases) {
        defaults->setValue(main_window_frame::storageKey, c.stored);
        EXPECT_EQ(main_window_frame::stored(*defaults), c.expected) << c.name;
    }

    // Full-screen frames and unusable ones are never written.
    defaults->remove(main_window_frame::storageKey);
    main_window_frame::record({1, 2, 300, 200}, true, *defaults);
    main_window_frame::record({1, 2, 0, 200}, false, *defaults);
    EXPECT_FALSE(defaults->contains(main_window_frame::storageKey));
    main_window_frame::record({1, 2, 300, 200}, false, *defaults);
    EXPECT_EQ(main_window_frame::stored(*defaults), (ScreenRect{1, 2, 300, 200}));
    EXPECT_FALSE(defaults->contains(main_window_frame::fullScreenKey));
}

TEST(MainWindowFrameTests, PlacementOnTheScreensThatExistNow) {
    const std::vector<ScreenRect> twins{{0, 0, 1000, 800}, {1000, 0, 1000, 800}};
    struct Case {
        const char* name;
        std::optional<ScreenRect> stored;
        ScreenSize minimum;
        std::vector<ScreenRect> screens;
        std::optional<ScreenRect> expected;
    } cases[] = {
        {"fits where it was", ScreenRect{100, 200, 900, 600}, frameMinimum, frameTwoScreens,
         ScreenRect{100, 200, 900, 600}},
        {"straddling: to the screen with the larger part, pushed inside",
         ScreenRect{1200, 300, 1000, 500}, frameMinimum, frameTwoScreens,
         ScreenRect{1440, 300, 1000, 500}},
        {"straddling the other way", ScreenRect{800, 300, 1000, 500}, frameMinimum,
         frameTwoScreens, ScreenRect{440, 300, 1000, 500}},
        {"equal parts: the earlier screen wins", ScreenRect{500, 100, 1000, 400}, {100, 100},
         twins, ScreenRect{0, 100, 1000, 400}},
        {"on a screen no longer attached: centred on the first, shrunk to it",
         ScreenRect{5000, 5000, 1600, 700}, frameMinimum, frameTwoScreens,
         ScreenRect{0, 127.5, 1440, 700}},
        {"above every screen: top pulled down to the screen's top",
         ScreenRect{100, 700, 800, 500}, frameMinimum, frameTwoScreens,
         ScreenRect{100, 375, 800, 500}},
        {"below the screen: bottom pushed up", ScreenRect{100, 40, 800, 500}, frameMinimum,
         frameTwoScreens, ScreenRect{100, 80, 800, 500}},
        {"a minimum larger than the screen wins: left and top edges kept on it",
         ScreenRect{300, 100, 1000, 700}, {1600, 900}, frameTwoScreens,
         ScreenRect{0, -25, 1600, 900}},
        {"nothing stored", std::nullopt, frameMinimum, frameTwoScreens, std::nullopt},
        {"unusable", ScreenRect{0, 0, 0, 100}, frameMinimum, frameTwoScreens, std::nullopt},
        {"no screens", ScreenRect{0, 0, 800, 600}, frameMinimum, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(placement(c.stored, c.minimum, c.screens), c.expected) << c.name;
    }
}

TEST(MainWindowFrameTests, ReachableWhenEnoughOfTheTitleStripShowsSummedAcrossScreens) {
    const std::vector<ScreenRect> sideBySide{{0, 0, 1000, 800}, {1000, 0, 1000, 800}};
    const std::vector<ScreenRect> one{{0, 0, 1000, 800}};
    struct Case {
        const char* name;
        ScreenRect window;
        std::vector<ScreenRect> screens;
        bool reachable;
    } cases[] = {
        {"130 points on one screen", {870, 300, 600, 400}, one, true},
        {"70 points on each of two screens", {930, 300, 140, 400}, sideBySide, true},
        {"119 points", {881, 300, 600, 400}, one, false},
        {"a 100-point window fully visible", {400, 300, 100, 400}, one, true},
        {"99 points of a 100-point window", {901, 300, 100, 400}, one, false},
        {"strip visible only in its lower half at the top edge", {100, 414, 600, 400}, one,
         false},
        {"strip within half a point of whole", {100, 400.4, 600, 400}, one, true},
        {"above every screen", {100, 900, 600, 400}, sideBySide, false},
    };
    for (const Case& c : cases) {
        const auto moved = broughtOnScreen(c.window, {50, 50}, c.screens);
        EXPECT_EQ(!moved.has_value(), c.reachable) << c.name;
        if (moved) {
            // Brought back onto a screen where its whole title strip shows.
            EXPECT_FALSE(broughtOnScreen(*moved, {50, 50}, c.screens)) << c.name;
            EXPECT_EQ(moved->width, c.window.width) << c.name;
        }
    }
    EXPECT_EQ(broughtOnScreen({901, 300, 100, 400}, {50, 50}, one),
              (ScreenRect{900, 300, 100, 400}));
    EXPECT_EQ(broughtOnScreen({0, 0, -1, 10}, {50, 50}, one), std::nullopt);
    EXPECT_EQ(broughtOnScreen({5000, 0, 100, 10}, {50, 50}, {}), std::nullopt);
}

TEST(MainWindowFrameTests, RecorderThroughFullScreenAndClosing) {
    const ScreenRect windowed{10, 20, 900, 600};
    const ScreenRect fullScreen{0, 0, 1440, 900};

    {  // Closing in full screen keeps the last windowed frame and reopens in full screen.
        auto defaults = UserDefaults::inMemory();
        main_window_frame::Recorder recorder;
        recorder.frameChanged(windowed, false, *defaults);
        recorder.fullScreenWillChange();
        recorder.frameChanged(fullScreen, false, *defaults);  // during the transition: ignored
        recorder.fullScreenDidEnter(*defaults);
        recorder.frameChanged(fullScreen, true, *defaults);
        recorder.closing(fullScreen, true, *defaults);
        EXPECT_EQ(main_window_frame::stored(*defaults), windowed);
        EXPECT_TRUE(main_window_frame::reopensInFullScreen(*defaults));
        // Nothing is recorded after closing.
        recorder.frameChanged({1, 1, 300, 300}, false, *defaults);
        EXPECT_EQ(main_window_frame::stored(*defaults), windowed);
        EXPECT_TRUE(recorder.closed);
    }
    {  // Closing during the transition out of full screen: flag false, frame left alone.
        auto defaults = UserDefaults::inMemory();
        main_window_frame::Recorder recorder;
        recorder.frameChanged(windowed, false, *defaults);
        recorder.fullScreenWillChange();
        recorder.fullScreenDidEnter(*defaults);
        recorder.fullScreenWillChange();
        recorder.closing({5, 5, 400, 300}, false, *defaults);
        EXPECT_EQ(main_window_frame::stored(*defaults), windowed);
        EXPECT_FALSE(main_window_frame::reopensInFullScreen(*defaults));
        EXPECT_TRUE(defaults->contains(main_window_frame::fullScreenKey));
    }
    {  // Leaving full screen keeps the frame the window comes back with.
        auto defaults = UserDefaults::inMemory();
        main_window_frame::Recorder recorder;
        recorder.fullScreenWillChange();
        recorder.fullScreenDidEnter(*defaults);
        EXPECT_TRUE(main_window_frame::reopensInFullScreen(*defaults));
        recorder.fullScreenWillChange();
        recorder.fullScreenDidExit(windowed, *defaults);
        EXPECT_FALSE(recorder.inTransition);
        EXPECT_EQ(main_window_frame::stored(*defaults), windowed);
        EXPECT_FALSE(main_window_frame::reopensInFullScreen(*defaults));
        recorder.closing({30, 40, 800, 500}, false, *defaults);
        EXPECT_EQ(main_window_frame::stored(*defaults), (ScreenRect{30, 40, 800, 500}));
    }

    EXPECT_TRUE(main_window_frame::entersFullScreen(true, false, false));
    EXPECT_FALSE(main_window_frame::entersFullScreen(true, true, false));
    EXPECT_FALSE(main_window_frame::entersFullScreen(true, false, true));
    EXPECT_FALSE(main_window_frame::entersFullScreen(false, false, false));
}

}  // namespace
}  // namespace quellmark
