#pragma once
// How another window opens Settings at a chosen place: it writes the tab (and, for places inside
// the advanced settings, that group's disclosure) or a manual source to stage into the user
// defaults, before Settings opens; the Settings window reads them when it opens.
// Thread contract: as `UserDefaults` (any thread).

#include <string>
#include <string_view>

#include "QuellmarkCore/preferences/PreferenceChoices.hpp"
#include "QuellmarkCore/presence/SidebarLayout.hpp"

namespace quellmark {

class UserDefaults;

namespace settings_staging {

/// The application id whose manual-source editor Settings prepares when it opens.
inline constexpr std::string_view pendingManualSourceKey = "pendingManualSourceBundleID";
/// Where a group of advanced settings is remembered as shown ("settingsAdvancedShown.updates").
std::string advancedShownKey(AdvancedSettingsGroup group);
inline constexpr std::string_view advancedShownValue = "shown";

/// Stores the destination's tab; for a place inside the advanced settings also marks its group
/// shown.
void stage(UserDefaults& defaults, SettingsDestination destination);
/// Stores the Updates tab and the application id whose manual-source editor to prepare.
void stageManualSource(UserDefaults& defaults, std::string_view bundleID);

}  // namespace settings_staging

}  // namespace quellmark
