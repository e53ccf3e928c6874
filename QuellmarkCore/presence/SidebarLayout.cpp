#include "QuellmarkCore/presence/SidebarLayout.hpp"

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"

namespace quellmark {

bool sidebar_visibility::isSpecialPage(SidebarRow row) noexcept {
    return isAdvancedRow(row) && row != SidebarRow::sources;
}

bool sidebar_visibility::shows(SidebarRow row, const std::set<SidebarRow>& hidden,
                               bool hasReason, bool isSelected) {
    if (isSelected) {
        return true;
    }
    return hasReason && !hidden.contains(row);
}

bool sidebar_visibility::leavesPage(std::optional<SidebarRow> page,
                                    const std::set<SidebarRow>& hiddenBefore,
                                    const std::set<SidebarRow>& hiddenAfter) {
    return page && hiddenAfter.contains(*page) && !hiddenBefore.contains(*page);
}

std::vector<SidebarRow> sidebar_visibility::offeredBack(const std::set<SidebarRow>& hidden,
                                                        const std::map<SidebarRow, bool>& reasons) {
    std::vector<SidebarRow> offered;
    for (const SidebarRow row : allCases<SidebarRow>()) {
        const auto reason = reasons.find(row);
        if (isSpecialPage(row) && hidden.contains(row) && reason != reasons.end() &&
            reason->second) {
            offered.push_back(row);
        }
    }
    return offered;
}

void layout_preset::Changes::apply(UpdatePreferences& preferences) const {
    for (const auto& [row, shown] : sidebarRows) {
        preferences.setSidebarRow(row, shown);
    }
    preferences.showHeaderSummary = showHeaderSummary;
    preferences.showRowNotes = showRowNotes;
}

layout_preset::Changes layout_preset::changes(LayoutPreset preset) {
    const bool everything = preset == LayoutPreset::everything;
    Changes result;
    for (const SidebarRow row : allCases<SidebarRow>()) {
        if (row != SidebarRow::macOS) {
            result.sidebarRows[row] = everything || !isAdvancedRow(row);
        }
    }
    result.showHeaderSummary = everything;
    result.showRowNotes = everything;
    return result;
}

std::optional<LayoutPreset> layout_preset::matching(const UpdatePreferences& preferences) {
    for (const LayoutPreset preset : {LayoutPreset::simple, LayoutPreset::everything}) {
        const Changes wanted = changes(preset);
        bool matches = preferences.showHeaderSummary == wanted.showHeaderSummary &&
                       preferences.showRowNotes == wanted.showRowNotes;
        for (const auto& [row, shown] : wanted.sidebarRows) {
            matches = matches && preferences.sidebarShows(row) == shown;
        }
        if (matches) {
            return preset;
        }
    }
    return std::nullopt;
}

SettingsTab settings_destination::tab(SettingsDestination destination) {
    return destination == SettingsDestination::whatIsSent ? SettingsTab::privacy
                                                          : SettingsTab::updates;
}

std::optional<AdvancedSetting> settings_destination::advancedSetting(
    SettingsDestination destination) {
    switch (destination) {
        case SettingsDestination::manualSources:
            return AdvancedSetting::manualSources;
        case SettingsDestination::homebrewForOtherApps:
            return AdvancedSetting::homebrewForOtherApps;
        case SettingsDestination::whatIsSent:
        case SettingsDestination::updateAllHomebrew:
            break;
    }
    return std::nullopt;
}

std::optional<AdvancedSettingsGroup> settings_destination::revealsAdvanced(
    SettingsDestination destination) {
    if (advancedSetting(destination)) {
        return AdvancedSettingsGroup::updates;
    }
    return std::nullopt;
}

}  // namespace quellmark
