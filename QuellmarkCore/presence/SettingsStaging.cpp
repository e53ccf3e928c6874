#include "QuellmarkCore/presence/SettingsStaging.hpp"

#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/preferences/StringEnum.hpp"

namespace quellmark {

std::string settings_staging::advancedShownKey(AdvancedSettingsGroup group) {
    return "settingsAdvancedShown." + std::string(rawValue(group));
}

void settings_staging::stage(UserDefaults& defaults, SettingsDestination destination) {
    defaults.setString(settings_tab::storageKey,
                       rawValue(settings_destination::tab(destination)));
    if (const auto group = settings_destination::revealsAdvanced(destination)) {
        defaults.setString(advancedShownKey(*group), advancedShownValue);
    }
}

void settings_staging::stageManualSource(UserDefaults& defaults, std::string_view bundleID) {
    defaults.setString(settings_tab::storageKey, rawValue(SettingsTab::updates));
    defaults.setString(pendingManualSourceKey, bundleID);
}

}  // namespace quellmark
