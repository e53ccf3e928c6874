// The menu-bar item as the start-up wires it: in the tray per its scene bindings, drawn from the
// preferences and the count, a removal that moves the program to the Dock alone, and a feed's
// page that reaches the desktop only through the Opener.
#include "Quellmark/menubar/MenuBarItem.hpp"

#include "Quellmark/QuellmarkApp.hpp"
#include "Quellmark/platform/Opener.hpp"
#include "Quellmark/presence/TrayPresence.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/presence/DisplayMode.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"
#include "tests/Quellmark/harness/dbus/DesktopBus.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/Quellmark/harness/LaunchRecorder.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

// A start-up over an environment with no services.
struct MenuBarAppRig {
    quellmark::testing::DesktopBus bus;
    quellmark::testing::TempDir dir;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<testing::LaunchRecorder> launcher =
        std::make_shared<testing::LaunchRecorder>();

    QuellmarkApp::Parts parts() {
        QuellmarkApp::Parts parts;
        parts.defaults = defaults;
        parts.mainQueue = queue;
        parts.clock = std::make_shared<ManualClock>();
        parts.notifier = Notifier::make({nullptr, dir / "preferences.json", queue});
        parts.busAddress = bus.address().toStdString();
        parts.urlLauncher = launcher;
        parts.returningInstall = [] { return false; };
        parts.makeEnvironment = [this](AppEnvironment::Shell shell) {
            return AppEnvironment::make(dir.path(), {}, std::move(shell));
        };
        parts.makeController = [](std::shared_ptr<AppEnvironment> env,
                                  UpdateController::Dependencies dependencies) {
            dependencies.listRunning = [] { return std::vector<RunningApplication>{}; };
            return UpdateController::make(std::move(env), std::move(dependencies));
        };
        parts.screens = [] {
            return ScreenLayout{QRect(0, 0, 1920, 1080), {QRect(0, 0, 1920, 1040)}};
        };
        return parts;
    }
};

TEST(MenuBarItemTests, ShownPerTheStoredSettingsAndDrawnFromTheCount) {
    struct Case {
        const char* mode;
        bool runOnlyWhileOpen;
        const char* opening;
        bool panelShown;
        bool menuShown;
    };
    const Case cases[] = {
        {"dockAndMenuBar", false, "panel", true, false},
        {"menuBarOnly", false, "menu", false, true},
        {"dockAndMenuBar", true, "panel", false, false},
        {"dockOnly", false, "panel", false, false},
    };
    MenuBarAppRig rig;
    QuellmarkApp app(rig.parts());
    MenuBarItem& item = app.menuBarItem();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        rig.defaults->setString(display_mode::storageKey, c.mode);
        rig.defaults->setBool("runOnlyWhileOpen", c.runOnlyWhileOpen);
        rig.defaults->setString(menu_bar_opening::storageKey, c.opening);
        item.refresh();
        EXPECT_EQ(item.binding(MenuBarOpening::panel).asked(), c.panelShown);
        EXPECT_EQ(item.binding(MenuBarOpening::menu).asked(), c.menuShown);
        EXPECT_EQ(item.isShown(), c.panelShown || c.menuShown);
        EXPECT_EQ(app.tray().isShown(), item.isShown());
    }
    // Nothing waits: the logo in the template ink, and the plain name for assistive technologies.
    EXPECT_EQ(app.tray().drawing(),
              MenuBarIconDrawing::forState(app.controller()->prefs().menuBarIconStyle,
                                           app.controller()->prefs().menuBarIconColour, 0));
    EXPECT_EQ(item.spokenLabel(), "Quellmark");
    EXPECT_EQ(item.panel().accessibleName(), QStringLiteral("Quellmark"));
}

TEST(MenuBarItemTests, TakingTheShownItemOutLeavesTheDockAlone) {
    MenuBarAppRig rig;
    rig.defaults->setString(display_mode::storageKey, "dockAndMenuBar");
    QuellmarkApp app(rig.parts());
    MenuBarItem& item = app.menuBarItem();
    ASSERT_TRUE(item.isShown());
    item.itemRemoved();
    EXPECT_EQ(rig.defaults->stringValue(display_mode::storageKey), "dockOnly");
    EXPECT_TRUE(rig.defaults->boolValue(display_mode::menuBarIconRemovedKey));
    EXPECT_FALSE(item.isShown());
}

TEST(MenuBarItemTests, AFeedsPageReachesTheDesktopOnlyThroughTheOpener) {
    MenuBarAppRig rig;
    QuellmarkApp app(rig.parts());
    const auto& open = app.menuBarItem().panel().actions().openAddress;
    ASSERT_TRUE(open);
    open("file:///etc/passwd");
    open("javascript:alert(1)");
    open("https://example.com/notes");
    EXPECT_EQ(rig.launcher->launched, std::vector<std::string>{"https://example.com/notes"});
}

}  // namespace
}  // namespace quellmark
