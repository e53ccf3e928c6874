#include "QuellmarkCore/presence/DisplayMode.hpp"

#include <nlohmann/json.hpp>

#include "QuellmarkCore/platform/UserDefaults.hpp"

namespace quellmark {

namespace {

std::optional<bool> storedBoolean(const UserDefaults& defaults, std::string_view key) {
    const json::Json value = defaults.value(key);
    if (!value.is_boolean()) {
        return std::nullopt;
    }
    return value.get<bool>();
}

}  // namespace

DisplayMode display_mode::carriedOver(std::optional<bool> keepRunningInMenuBar,
                                      std::optional<bool> hideDockIconInBackground) {
    if (keepRunningInMenuBar == false) {
        return DisplayMode::dockOnly;
    }
    if (hideDockIconInBackground == true) {
        return DisplayMode::menuBarOnly;
    }
    return DisplayMode::dockAndMenuBar;
}

DisplayMode display_mode::resolve(const std::optional<std::string>& stored,
                                  std::optional<bool> keepRunningInMenuBar,
                                  std::optional<bool> hideDockIconInBackground) {
    if (stored) {
        if (const auto mode = fromRawValue<DisplayMode>(*stored)) {
            return *mode;
        }
    }
    return carriedOver(keepRunningInMenuBar, hideDockIconInBackground);
}

DisplayMode display_mode::current(const UserDefaults& defaults) {
    return resolve(defaults.stringValue(storageKey), storedBoolean(defaults, legacyMenuBarKey),
                   storedBoolean(defaults, legacyHideDockKey));
}

DisplayMode display_mode::migrate(UserDefaults& defaults) {
    const DisplayMode mode = current(defaults);
    if (defaults.stringValue(storageKey) != rawValue(mode)) {
        store(mode, defaults);
    }
    return mode;
}

void display_mode::store(DisplayMode mode, UserDefaults& defaults) {
    defaults.setString(storageKey, rawValue(mode));
    defaults.remove(menuBarIconRemovedKey);
}

std::optional<DisplayMode> display_mode::afterMenuBarItemReport(bool shown,
                                                                std::optional<bool> asked,
                                                                DisplayMode stored) {
    if (asked == true && !shown && stored != DisplayMode::dockOnly) {
        return DisplayMode::dockOnly;
    }
    return std::nullopt;
}

bool dock_while_window_open::isOn(const UserDefaults& defaults) {
    return defaults.boolValue(storageKey, false);
}

bool dock_while_window_open::isOffered(DisplayMode mode, bool foregroundOnly) {
    return mode == DisplayMode::menuBarOnly && !foregroundOnly;
}

bool dock_while_window_open::followsWindows(DisplayMode mode, bool foregroundOnly, bool isOn) {
    return isOn && isOffered(mode, foregroundOnly);
}

MenuBarItemBinding::MenuBarItemBinding(std::shared_ptr<UserDefaults> defaults,
                                       MenuBarOpening opens)
    : defaults_(std::move(defaults)), scene_(opens) {}

bool MenuBarItemBinding::shown(DisplayMode mode, bool foregroundOnly, MenuBarOpening opening) {
    const bool answer =
        menu_bar_presence_policy::showsMenuBarItem(mode, foregroundOnly, opening, scene_);
    asked_ = answer;
    return answer;
}

std::optional<DisplayMode> MenuBarItemBinding::report(bool shown) {
    if (menu_bar_opening::current(*defaults_) != scene_) {
        return std::nullopt;
    }
    const auto after =
        display_mode::afterMenuBarItemReport(shown, asked_, display_mode::current(*defaults_));
    if (!after) {
        return std::nullopt;
    }
    display_mode::store(*after, *defaults_);
    // After the store, which clears the flag.
    defaults_->setBool(display_mode::menuBarIconRemovedKey, true);
    return after;
}

std::optional<DisplayModeNotice> display_mode_notice::notice(DisplayMode mode,
                                                             bool foregroundOnly,
                                                             bool menuBarIconRemoved,
                                                             bool systemSettingsCanHideIcon) {
    if (foregroundOnly) {
        return LockedByRunOnlyWhileOpen{};
    }
    if (mode == DisplayMode::dockOnly && menuBarIconRemoved) {
        return MenuBarIconRemoved{systemSettingsCanHideIcon};
    }
    return std::nullopt;
}

bool menu_bar_presence_policy::showsDockIcon(DisplayMode mode, bool foregroundOnly,
                                             bool hasWindowOnScreen, bool dockWhileWindowOpen) {
    if (foregroundOnly || mode != DisplayMode::menuBarOnly) {
        return true;
    }
    return hasWindowOnScreen && dockWhileWindowOpen;
}

bool menu_bar_presence_policy::showsMenuBarItem(DisplayMode mode, bool foregroundOnly) {
    return mode != DisplayMode::dockOnly && !foregroundOnly;
}

bool menu_bar_presence_policy::showsMenuBarItem(DisplayMode mode, bool foregroundOnly,
                                                MenuBarOpening opening, MenuBarOpening scene) {
    return showsMenuBarItem(mode, foregroundOnly) && opening == scene;
}

bool menu_bar_presence_policy::showsSettingsInToolbar(DisplayMode mode, bool foregroundOnly,
                                                      bool dockWhileWindowOpen) {
    return mode == DisplayMode::menuBarOnly && !foregroundOnly && !dockWhileWindowOpen;
}

bool menu_bar_presence_policy::quitsOnLastWindowClose(bool foregroundOnly) {
    return foregroundOnly;
}

std::optional<DockIconChange> menu_bar_presence_policy::dockIconChange(
    bool showingDockIcon, DisplayMode mode, bool foregroundOnly, bool dockWhileWindowOpen,
    bool hasWindowOpen, bool windowRequested, bool isActive) {
    DockIconChange wanted;
    if (foregroundOnly || mode != DisplayMode::menuBarOnly) {
        wanted = {true, isActive};
    } else if (dockWhileWindowOpen && hasWindowOpen) {
        wanted = {true, isActive || windowRequested};
    } else if (dockWhileWindowOpen) {
        wanted = {false, false};
    } else {
        wanted = {false, isActive};
    }
    if (wanted.showsDockIcon == showingDockIcon) {
        return std::nullopt;
    }
    return wanted;
}

}  // namespace quellmark
