#pragma once
// The two menu items that send the person to Settings with the right place prepared: "Add a
// Manual Source…" stages a manual-source editor for one application, "Use Homebrew for Apps It
// Didn't Install…" the setting that lets Homebrew update applications it did not install. Each
// stages first, brings the program forward, then opens Settings: through the program's opener,
// else through the main menu's Settings item, else it only logs that nothing answered.
// Thread contract: GUI thread only.

#include <functional>
#include <memory>
#include <string>

class QAction;
class QMenu;

namespace quellmark {

class UserDefaults;

struct SettingsOpening {
    /// Where the place is staged. Absent: the program's standard store.
    std::shared_ptr<UserDefaults> defaults;
    /// Brings the program forward without a window in mind.
    std::function<void()> bringForward;
    /// Opens the Settings window; false (or absent) when nothing answered.
    std::function<bool()> openSettings;
};

namespace source_menu {

inline constexpr const char* manualSourceTitle = "Add a Manual Source…";
inline constexpr const char* homebrewSwitchTitle = "Use Homebrew for Apps It Didn't Install…";
inline constexpr const char* notOpenedLog =
    "Quellmark: could not open Settings, nothing answered and no menu item matched";

QAction* addManualSourceItem(QMenu& menu, const std::string& bundleID, SettingsOpening opening);
QAction* addHomebrewSwitchItem(QMenu& menu, SettingsOpening opening);

/// What choosing each item does (also for buttons that stand in for the items).
void chooseManualSource(const std::string& bundleID, const SettingsOpening& opening);
void chooseHomebrewSwitch(const SettingsOpening& opening);

/// The main menu's Settings item: in the first menu of the first visible window's menu bar, the
/// first item in the preferences role or whose title starts with "Settings" or "Preferences".
QAction* settingsMenuItem();

}  // namespace source_menu

}  // namespace quellmark
