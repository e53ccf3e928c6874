// The display mode in the user defaults, the menu-bar item binding and the Dock-icon rules.
#include "QuellmarkCore/presence/DisplayMode.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "QuellmarkCore/platform/UserDefaults.hpp"

namespace quellmark {
namespace {

using json::Json;

TEST(DisplayModeTests, MigrateCarriesTheEarlierSwitchesOverAndWritesOnlyWhenNeeded) {
    struct Case {
        const char* name;
        Json stored;
        Json keepRunningInMenuBar;
        Json hideDockIconInBackground;
        DisplayMode expected;
        bool writes;
    } cases[] = {
        {"nothing stored", nullptr, nullptr, nullptr, DisplayMode::dockAndMenuBar, true},
        {"menu-bar switch off wins", nullptr, false, true, DisplayMode::dockOnly, true},
        {"Dock hidden in the background", nullptr, true, true, DisplayMode::menuBarOnly, true},
        {"Dock hidden, menu-bar switch absent", nullptr, nullptr, true, DisplayMode::menuBarOnly,
         true},
        {"both switches on the old defaults", nullptr, true, false, DisplayMode::dockAndMenuBar,
         true},
        {"a legacy text is no Boolean", nullptr, "no", "yes", DisplayMode::dockAndMenuBar, true},
        {"a stored mode wins over the legacy switches", "dockOnly", true, true,
         DisplayMode::dockOnly, false},
        {"a stored menu-bar-only mode", "menuBarOnly", nullptr, nullptr, DisplayMode::menuBarOnly,
         false},
        {"an unknown text falls back", "MenuBarOnly", nullptr, true, DisplayMode::menuBarOnly, true},
        {"a stored number falls back", 1, false, nullptr, DisplayMode::dockOnly, true},
    };
    for (const Case& c : cases) {
        auto defaults = UserDefaults::inMemory();
        defaults->setValue(display_mode::storageKey, c.stored);
        defaults->setValue(display_mode::legacyMenuBarKey, c.keepRunningInMenuBar);
        defaults->setValue(display_mode::legacyHideDockKey, c.hideDockIconInBackground);
        // A write of the mode clears this flag, so it shows whether migrate wrote.
        defaults->setBool(display_mode::menuBarIconRemovedKey, true);

        EXPECT_EQ(display_mode::current(*defaults), c.expected) << c.name;
        EXPECT_EQ(display_mode::migrate(*defaults), c.expected) << c.name;
        EXPECT_EQ(defaults->stringValue(display_mode::storageKey),
                  std::string(rawValue(c.expected)))
            << c.name;
        EXPECT_EQ(defaults->contains(display_mode::menuBarIconRemovedKey), !c.writes) << c.name;
        // The legacy keys stay where they were.
        EXPECT_EQ(defaults->value(display_mode::legacyHideDockKey), c.hideDockIconInBackground)
            << c.name;
        // A second launch finds nothing to do.
        defaults->setBool(display_mode::menuBarIconRemovedKey, true);
        EXPECT_EQ(display_mode::migrate(*defaults), c.expected) << c.name;
        EXPECT_TRUE(defaults->contains(display_mode::menuBarIconRemovedKey)) << c.name;
    }
}

TEST(DisplayModeTests, MenuBarItemBindingStoresDockOnlyWhenThePersonRemovesTheAskedItem) {
    auto defaults = UserDefaults::inMemory();
    display_mode::store(DisplayMode::dockAndMenuBar, *defaults);
    MenuBarItemBinding panel(defaults, MenuBarOpening::panel);
    MenuBarItemBinding menu(defaults, MenuBarOpening::menu);

    // Nothing asked yet: a report changes nothing.
    EXPECT_EQ(panel.report(false), std::nullopt);
    EXPECT_EQ(panel.asked(), std::nullopt);

    EXPECT_TRUE(panel.shown(DisplayMode::dockAndMenuBar, false, MenuBarOpening::panel));
    EXPECT_FALSE(menu.shown(DisplayMode::dockAndMenuBar, false, MenuBarOpening::panel));
    EXPECT_EQ(panel.asked(), true);
    EXPECT_EQ(menu.asked(), false);

    // The scene not in use reports its item hidden: nothing changes.
    EXPECT_EQ(menu.report(false), std::nullopt);
    EXPECT_EQ(display_mode::current(*defaults), DisplayMode::dockAndMenuBar);
    // The item is still there: nothing changes.
    EXPECT_EQ(panel.report(true), std::nullopt);

    // The person drags the item out of the menu bar.
    EXPECT_EQ(panel.report(false), DisplayMode::dockOnly);
    EXPECT_EQ(display_mode::current(*defaults), DisplayMode::dockOnly);
    EXPECT_TRUE(defaults->boolValue(display_mode::menuBarIconRemovedKey));
    EXPECT_EQ(panel.asked(), true);  // a report does not change what was asked

    // The same report again, now that the mode is dockOnly, leaves the flag alone.
    EXPECT_EQ(panel.report(false), std::nullopt);
    EXPECT_TRUE(defaults->boolValue(display_mode::menuBarIconRemovedKey));

    // Choosing a mode again clears the flag.
    display_mode::store(DisplayMode::menuBarOnly, *defaults);
    EXPECT_FALSE(defaults->contains(display_mode::menuBarIconRemovedKey));
}

TEST(DisplayModeTests, ReportsAfterAnAnswerOfHiddenOrFromTheMenuSceneInUse) {
    auto defaults = UserDefaults::inMemory();
    display_mode::store(DisplayMode::menuBarOnly, *defaults);
    MenuBarItemBinding panel(defaults, MenuBarOpening::panel);
    // Run only while open: the item was never wanted, so its absence is no removal.
    EXPECT_FALSE(panel.shown(DisplayMode::menuBarOnly, true, MenuBarOpening::panel));
    EXPECT_EQ(panel.report(false), std::nullopt);
    EXPECT_EQ(display_mode::current(*defaults), DisplayMode::menuBarOnly);

    // "menu" opens the menu scene; "Menu" is no stored opening and reads as the panel.
    defaults->setString(menu_bar_opening::storageKey, "menu");
    MenuBarItemBinding menu(defaults, MenuBarOpening::menu);
    EXPECT_TRUE(menu.shown(DisplayMode::menuBarOnly, false, menu_bar_opening::current(*defaults)));
    EXPECT_EQ(menu.report(false), DisplayMode::dockOnly);

    EXPECT_EQ(display_mode::afterMenuBarItemReport(false, std::nullopt, DisplayMode::menuBarOnly),
              std::nullopt);
    EXPECT_EQ(display_mode::afterMenuBarItemReport(false, true, DisplayMode::dockAndMenuBar),
              DisplayMode::dockOnly);
    EXPECT_EQ(display_mode::afterMenuBarItemReport(true, true, DisplayMode::dockAndMenuBar),
              std::nullopt);
}

TEST(DisplayModeTests, DockIconChangeRows) {
    using menu_bar_presence_policy::dockIconChange;
    constexpr auto menuBarOnly = DisplayMode::menuBarOnly;
    struct Case {
        const char* name;
        bool showing;
        DisplayMode mode;
        bool foregroundOnly, dockWhileWindowOpen, hasWindowOpen, windowRequested, isActive;
        std::optional<DockIconChange> expected;
    } cases[] = {
        {"run only while open shows the icon", false, menuBarOnly, true, false, false, false, true,
         DockIconChange{true, true}},
        {"run only while open, icon already there", true, menuBarOnly, true, true, false, false,
         true, std::nullopt},
        {"a window opens with the switch on", false, menuBarOnly, false, true, true, false, false,
         DockIconChange{true, false}},
        {"a requested window arrives while inactive", false, menuBarOnly, false, true, true, true,
         false, DockIconChange{true, true}},
        {"the last window closes with the switch on", true, menuBarOnly, false, true, false, false,
         true, DockIconChange{false, false}},
        {"menu-bar only, switch off, active", true, menuBarOnly, false, false, true, true, true,
         DockIconChange{false, true}},
        {"menu-bar only, switch off, inactive", true, menuBarOnly, false, false, false, false,
         false, DockIconChange{false, false}},
        {"menu-bar only, icon already hidden", false, menuBarOnly, false, false, true, true, true,
         std::nullopt},
        {"Dock and menu bar", false, DisplayMode::dockAndMenuBar, false, true, false, false, true,
         DockIconChange{true, true}},
        {"Dock only, inactive", false, DisplayMode::dockOnly, false, false, false, true, false,
         DockIconChange{true, false}},
        {"Dock only, icon already there", true, DisplayMode::dockOnly, false, false, false, false,
         false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dockIconChange(c.showing, c.mode, c.foregroundOnly, c.dockWhileWindowOpen,
                                 c.hasWindowOpen, c.windowRequested, c.isActive),
                  c.expected)
            << c.name;
    }
}

TEST(DisplayModeTests, PresenceAnswersByMode) {
    namespace policy = menu_bar_presence_policy;
    struct Case {
        DisplayMode mode;
        bool foregroundOnly;
        bool menuBarItem;
        bool dockWithoutWindow;  // showsDockIcon with no window on screen, switch on
        bool dockWithWindow;     // with a window on screen, switch off
        bool settingsInToolbar;  // switch off
        bool offered;
    } cases[] = {
        {DisplayMode::dockAndMenuBar, false, true, true, true, false, false},
        {DisplayMode::menuBarOnly, false, true, false, false, true, true},
        {DisplayMode::dockOnly, false, false, true, true, false, false},
        {DisplayMode::menuBarOnly, true, false, true, true, false, false},
        {DisplayMode::dockAndMenuBar, true, false, true, true, false, false},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(rawValue(c.mode)) + (c.foregroundOnly ? " fg" : "");
        EXPECT_EQ(policy::showsMenuBarItem(c.mode, c.foregroundOnly), c.menuBarItem) << name;
        EXPECT_EQ(policy::showsMenuBarItem(c.mode, c.foregroundOnly, MenuBarOpening::menu,
                                           MenuBarOpening::panel),
                  false)
            << name;
        EXPECT_EQ(policy::showsDockIcon(c.mode, c.foregroundOnly, false, true),
                  c.dockWithoutWindow)
            << name;
        EXPECT_EQ(policy::showsDockIcon(c.mode, c.foregroundOnly, true, false), c.dockWithWindow)
            << name;
        EXPECT_EQ(policy::showsSettingsInToolbar(c.mode, c.foregroundOnly, false),
                  c.settingsInToolbar)
            << name;
        EXPECT_EQ(policy::showsSettingsInToolbar(c.mode, c.foregroundOnly, true), false) << name;
        EXPECT_EQ(dock_while_window_open::isOffered(c.mode, c.foregroundOnly), c.offered) << name;
        EXPECT_EQ(dock_while_window_open::followsWindows(c.mode, c.foregroundOnly, true),
                  c.offered)
            << name;
        EXPECT_FALSE(dock_while_window_open::followsWindows(c.mode, c.foregroundOnly, false));
        EXPECT_EQ(policy::quitsOnLastWindowClose(c.foregroundOnly), c.foregroundOnly);
    }
    EXPECT_TRUE(policy::showsDockIcon(DisplayMode::menuBarOnly, false, true, true));

    auto defaults = UserDefaults::inMemory();
    EXPECT_FALSE(dock_while_window_open::isOn(*defaults));
    defaults->setBool(dock_while_window_open::storageKey, true);
    EXPECT_TRUE(dock_while_window_open::isOn(*defaults));
}

TEST(DisplayModeTests, NoticeOfTheDisplayModeCaption) {
    using display_mode_notice::LockedByRunOnlyWhileOpen;
    using display_mode_notice::MenuBarIconRemoved;
    using display_mode_notice::notice;
    EXPECT_EQ(notice(DisplayMode::dockOnly, true, true, true),
              DisplayModeNotice(LockedByRunOnlyWhileOpen{}));
    EXPECT_EQ(notice(DisplayMode::dockOnly, false, true, true),
              DisplayModeNotice(MenuBarIconRemoved{true}));
    EXPECT_EQ(notice(DisplayMode::dockOnly, false, true, false),
              DisplayModeNotice(MenuBarIconRemoved{false}));
    EXPECT_EQ(notice(DisplayMode::dockOnly, false, false, true), std::nullopt);
    EXPECT_EQ(notice(DisplayMode::dockAndMenuBar, false, true, true), std::nullopt);
}

}  // namespace
}  // namespace quellmark
