#pragma once
// Which sidebar rows the main window lists, the two layout presets that set the sidebar and two
// display switches in one step, the settings tabs, and the places inside the settings that other
// parts of the program send the person to. The rows, the preset names and the advanced rows are
// the preferences' (`SidebarRow`, `LayoutPreset`, `isAdvancedRow`); the record stores the hidden
// rows and the two switches.
// Thread contract: plain values and pure functions; any thread.

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "QuellmarkCore/preferences/PreferenceChoices.hpp"
#include "QuellmarkCore/preferences/StringEnum.hpp"

namespace quellmark {

struct UpdatePreferences;

namespace sidebar_visibility {
/// The rows that may be offered back when hidden: the advanced rows except `sources`.
bool isSpecialPage(SidebarRow row) noexcept;
/// The selected page's row is always listed; otherwise a row with a reason to show is listed
/// unless hidden.
bool shows(SidebarRow row, const std::set<SidebarRow>& hidden, bool hasReason, bool isSelected);
/// The person has just hidden the row of the page on screen.
bool leavesPage(std::optional<SidebarRow> page, const std::set<SidebarRow>& hiddenBefore,
                const std::set<SidebarRow>& hiddenAfter);
/// The hidden special pages that now have a reason to show, in row order; rows missing from
/// `reasons` are not offered.
std::vector<SidebarRow> offeredBack(const std::set<SidebarRow>& hidden,
                                    const std::map<SidebarRow, bool>& reasons);
}  // namespace sidebar_visibility

namespace layout_preset {

/// What a preset sets: each row shown (true) or hidden (false), and the two switches.
struct Changes {
    std::map<SidebarRow, bool> sidebarRows;
    bool showHeaderSummary = true;
    bool showRowNotes = true;

    void apply(UpdatePreferences& preferences) const;
    friend bool operator==(const Changes&, const Changes&) = default;
};

/// Every row but `macOS`, which no preset touches: `everything` shows them all, `simple` hides
/// the advanced rows; the two switches on for `everything`, off for `simple`.
Changes changes(LayoutPreset preset);
/// The preset the preferences match (`simple` tried first), or nothing for the person's own
/// layout. The `macOS` row plays no part.
std::optional<LayoutPreset> matching(const UpdatePreferences& preferences);

}  // namespace layout_preset

enum class SettingsTab { general, updates, appearance, storage, privacy };
template <>
struct StringEnumNames<SettingsTab> {
    static constexpr std::array<std::string_view, 5> names{"general", "updates", "appearance",
                                                           "storage", "privacy"};
};
namespace settings_tab {
/// The user-defaults key of the selected tab's raw value.
inline constexpr std::string_view storageKey = "settingsTab";
}  // namespace settings_tab

/// A place inside the settings.
enum class SettingsDestination { manualSources, homebrewForOtherApps, whatIsSent, updateAllHomebrew };
template <>
struct StringEnumNames<SettingsDestination> {
    static constexpr std::array<std::string_view, 4> names{
        "manualSources", "homebrewForOtherApps", "whatIsSent", "updateAllHomebrew"};
};
namespace settings_destination {
SettingsTab tab(SettingsDestination destination);
std::optional<AdvancedSetting> advancedSetting(SettingsDestination destination);
/// The group of advanced settings to open so that the place can be seen.
std::optional<AdvancedSettingsGroup> revealsAdvanced(SettingsDestination destination);
}  // namespace settings_destination

}  // namespace quellmark
