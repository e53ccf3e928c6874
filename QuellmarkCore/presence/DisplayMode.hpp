#pragma once
// Where the application shows itself: a Dock icon, a menu-bar item or both; when the Dock icon
// follows the open windows in the menu-bar-only mode; what happens when the person removes the
// menu-bar item; and the display-mode caption of the settings window. The application reads the
// system's state, calls these rules and carries out what they return; nothing here touches a
// window or the Dock. `foregroundOnly` is the stored "runOnlyWhileOpen" (false when absent).
//
// The mode lives only in the user defaults under "displayMode" and is read afresh at every call.
// Every store of a mode clears "displayModeMenuBarIconRemoved"; only a binding's report sets it.
// Thread contract: pure functions apart from their reads and writes of the defaults, which are
// safe from any thread. A `MenuBarItemBinding` is not synchronised: the main thread only.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "QuellmarkCore/preferences/StringEnum.hpp"
#include "QuellmarkCore/presence/MenuBarIcon.hpp"

namespace quellmark {

class UserDefaults;

enum class DisplayMode {
    dockAndMenuBar,
    menuBarOnly,  // the Dock icon shows while a window is open only with DockWhileWindowOpen on
    dockOnly,
};
template <>
struct StringEnumNames<DisplayMode> {
    static constexpr std::array<std::string_view, 3> names{"dockAndMenuBar", "menuBarOnly",
                                                           "dockOnly"};
};

namespace display_mode {

inline constexpr std::string_view storageKey = "displayMode";
/// The earlier two-switch setting, read only to carry it over.
inline constexpr std::string_view legacyMenuBarKey = "keepRunningInMenuBar";
inline constexpr std::string_view legacyHideDockKey = "hideDockIconInBackground";
/// True: the mode became `dockOnly` because the person removed the menu-bar item.
inline constexpr std::string_view menuBarIconRemovedKey = "displayModeMenuBarIconRemoved";

/// The mode the earlier two switches stood for; "keepRunningInMenuBar" false wins.
DisplayMode carriedOver(std::optional<bool> keepRunningInMenuBar,
                        std::optional<bool> hideDockIconInBackground);
/// A stored raw value wins; anything else carries the legacy switches over.
DisplayMode resolve(const std::optional<std::string>& stored,
                    std::optional<bool> keepRunningInMenuBar,
                    std::optional<bool> hideDockIconInBackground);
/// The mode in force; a legacy value that is not a Boolean counts as absent.
DisplayMode current(const UserDefaults& defaults);
/// `current`, written back only when the stored text is not already its raw value. The legacy
/// keys stay. Called once at launch, before the scenes read the mode.
DisplayMode migrate(UserDefaults& defaults);
/// Writes the mode and clears the removed-icon flag.
void store(DisplayMode mode, UserDefaults& defaults);
/// `dockOnly` when the item the application asked for is reported gone while the stored mode
/// still shows it; nothing otherwise (also before anything was asked).
std::optional<DisplayMode> afterMenuBarItemReport(bool shown, std::optional<bool> asked,
                                                  DisplayMode stored);

}  // namespace display_mode

/// In the menu-bar-only mode: show the Dock icon while a window is open.
namespace dock_while_window_open {
inline constexpr std::string_view storageKey = "showsDockWhileWindowOpen";
bool isOn(const UserDefaults& defaults);
/// The switch applies: menu-bar-only and not run-only-while-open.
bool isOffered(DisplayMode mode, bool foregroundOnly);
/// The Dock icon follows the open windows now.
bool followsWindows(DisplayMode mode, bool foregroundOnly, bool isOn);
}  // namespace dock_while_window_open

/// Ties one menu-bar scene (the panel one or the menu one) to the stored settings: the
/// application binds the scene's inserted state to `shown` and sends the system's changes of it
/// to `report`.
class MenuBarItemBinding {
  public:
    MenuBarItemBinding(std::shared_ptr<UserDefaults> defaults, MenuBarOpening opens);

    /// Whether this scene's item goes in the menu bar; remembered as `asked`.
    bool shown(DisplayMode mode, bool foregroundOnly, MenuBarOpening opening);
    /// The system says whether the item is inserted. When the person removed an item that was
    /// asked for, stores `dockOnly`, marks the removal and returns the stored mode. Reports of
    /// the scene not in use change nothing. `asked` is left as it is.
    std::optional<DisplayMode> report(bool shown);

    MenuBarOpening scene() const noexcept { return scene_; }
    std::optional<bool> asked() const noexcept { return asked_; }

  private:
    std::shared_ptr<UserDefaults> defaults_;
    MenuBarOpening scene_;
    std::optional<bool> asked_;
};

/// The settings window's caption under the display-mode choice.
namespace display_mode_notice {
struct MenuBarIconRemoved {
    bool systemSettingsCanHideIcon = false;
    friend bool operator==(const MenuBarIconRemoved&, const MenuBarIconRemoved&) = default;
};
struct LockedByRunOnlyWhileOpen {
    friend bool operator==(const LockedByRunOnlyWhileOpen&,
                           const LockedByRunOnlyWhileOpen&) = default;
};
}  // namespace display_mode_notice
using DisplayModeNotice =
    std::variant<display_mode_notice::MenuBarIconRemoved,
                 display_mode_notice::LockedByRunOnlyWhileOpen>;
namespace display_mode_notice {
std::optional<DisplayModeNotice> notice(DisplayMode mode, bool foregroundOnly,
                                        bool menuBarIconRemoved, bool systemSettingsCanHideIcon);
}  // namespace display_mode_notice

/// The Dock icon to set (regular policy when shown, accessory when not) and whether to bring the
/// application forward after the change.
struct DockIconChange {
    bool showsDockIcon = false;
    bool activatesApp = false;
    friend bool operator==(const DockIconChange&, const DockIconChange&) = default;
};

namespace menu_bar_presence_policy {
bool showsDockIcon(DisplayMode mode, bool foregroundOnly, bool hasWindowOnScreen,
                   bool dockWhileWindowOpen);
bool showsMenuBarItem(DisplayMode mode, bool foregroundOnly);
/// The same, for one of the two scenes: only the one of the stored opening.
bool showsMenuBarItem(DisplayMode mode, bool foregroundOnly, MenuBarOpening opening,
                      MenuBarOpening scene);
/// The main window's toolbar carries a Settings button (there is no Dock icon to reach it).
bool showsSettingsInToolbar(DisplayMode mode, bool foregroundOnly, bool dockWhileWindowOpen);
bool quitsOnLastWindowClose(bool foregroundOnly);
/// The change to make, or nothing when the Dock icon is already as wanted. `hasWindowOpen` and
/// `windowRequested` come from the application's `DockWindowWatch`. Consulted at launch, when
/// a window is about to arrive, and on window events while `followsWindows` holds.
std::optional<DockIconChange> dockIconChange(bool showingDockIcon, DisplayMode mode,
                                             bool foregroundOnly, bool dockWhileWindowOpen,
                                             bool hasWindowOpen, bool windowRequested,
                                             bool isActive);
}  // namespace menu_bar_presence_policy

}  // namespace quellmark
