// The JSON form of the preferences record: written whole, read with per-key tolerance.

#include <array>
#include <string_view>

#include "QuellmarkCore/install/BackupRetention.hpp"
#include "QuellmarkCore/preferences/StringEnumCoding.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

using Json = nlohmann::json;

namespace {

using Preferences = UpdatePreferences;

// A member that is present and not null.
const Json* present(const Json& obj, std::string_view key) {
    const auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

[[noreturn]] void wrongType(std::string_view key, const Json& value) {
    throw JsonDecodeError(std::string(key),
                          "The value \"" + std::string(key) + "\" has the wrong type.",
                          std::string("found ") + value.type_name());
}

std::string stringMember(std::string_view key, const Json& value) {
    if (!value.is_string()) {
        wrongType(key, value);
    }
    return value.get<std::string>();
}

// Strict keys: missing or null keeps the initial value; anything of another type fails the read.
void strict(const Json& obj, std::string_view key, bool& field) {
    if (auto v = json::optionalStrict<bool>(obj, key)) {
        field = *v;
    }
}
void strict(const Json& obj, std::string_view key, std::int64_t& field) {
    if (auto v = json::optionalStrict<std::int64_t>(obj, key)) {
        field = *v;
    }
}
void strict(const Json& obj, std::string_view key, std::string& field) {
    if (auto v = json::optionalStrict<std::string>(obj, key)) {
        field = std::move(*v);
    }
}
void strict(const Json& obj, std::string_view key, std::optional<std::string>& field) {
    field = json::optionalStrict<std::string>(obj, key);
}
void strict(const Json& obj, std::string_view key, std::optional<Date>& field) {
    field = json::optionalStrict<Date>(obj, key);
}
void strict(const Json& obj, std::string_view key, Preferences::TextList& field) {
    const Json* value = present(obj, key);
    if (value == nullptr) {
        return;
    }
    if (!value->is_array()) {
        wrongType(key, *value);
    }
    field.clear();
    for (const auto& element : *value) {
        field.push_back(stringMember(key, element));
    }
}
void strict(const Json& obj, std::string_view key, Preferences::TextSet& field) {
    Preferences::TextList list;
    strict(obj, key, list);
    field = Preferences::TextSet(list.begin(), list.end());
}
void strict(const Json& obj, std::string_view key, Preferences::TextMap<std::string>& field) {
    const Json* value = present(obj, key);
    if (value == nullptr) {
        return;
    }
    if (!value->is_object()) {
        wrongType(key, *value);
    }
    field.clear();
    for (const auto& [name, element] : value->items()) {
        field.emplace(name, stringMember(key, element));
    }
}

void strict(const Json& obj, std::string_view key,
            std::optional<Preferences::TextMap<std::string>>& field) {
    if (present(obj, key)) {
        strict(obj, key, field.emplace());
    }
}

// Tolerant keys: the whole value as its type, or the initial value when that fails in any way.
template <class T>
void tolerant(const Json& obj, std::string_view key, T& field) {
    if (!present(obj, key)) {
        return;
    }
    try {
        T read{};
        strict(obj, key, read);
        field = std::move(read);
    } catch (const std::exception&) {
    }
}
template <StringEnum E>
void tolerant(const Json& obj, std::string_view key, E& field) {
    if (const Json* value = present(obj, key); value && value->is_string()) {
        field = fromRawValue<E>(value->get_ref<const std::string&>()).value_or(allCases<E>()[0]);
    } else {
        field = allCases<E>()[0];
    }
}
void tolerant(const Json& obj, std::string_view key, Preferences::TextMap<RequestState>& field) {
    const Json* value = present(obj, key);
    if (value == nullptr || !value->is_object()) {
        return;
    }
    Preferences::TextMap<RequestState> read;
    for (const auto& [name, element] : value->items()) {
        const auto state =
            element.is_string() ? fromRawValue<RequestState>(element.get<std::string>())
                                : std::nullopt;
        if (!state) {
            return;
        }
        read.emplace(name, *state);
    }
    field = std::move(read);
}
// Entry-wise keys: each entry read on its own; failures dropped; a non-object gives nothing.
template <class T>
bool entryWise(const Json& obj, std::string_view key, Preferences::TextMap<T>& field) {
    const Json* value = present(obj, key);
    if (value == nullptr || !value->is_object()) {
        return false;
    }
    for (const auto& [name, element] : value->items()) {
        if (auto lenient = element.template get<Lenient<T>>(); lenient.value) {
            field.emplace(name, std::move(*lenient.value));
        }
    }
    return true;
}

// The check schedule's stored hours.
std::int64_t allowedIntervalHours(std::int64_t hours) {
    constexpr std::array<std::int64_t, 5> kept{1, 3, 6, 12, 168};
    return std::find(kept.begin(), kept.end(), hours) != kept.end() ? hours : 24;
}

// The cooldown's stored days.
std::int64_t allowedCooldownDays(std::int64_t days) {
    return days == 0 || days == 1 || days == 3 || days == 7 ? days : 0;
}

}  // namespace

void to_json(Json& j, const UpdatePreferences::IdentitySwitch& identitySwitch) {
    j = Json{{"from", identitySwitch.from}, {"to", identitySwitch.to}};
}

void from_json(const Json& j, UpdatePreferences::IdentitySwitch& identitySwitch) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The value is not an object.");
    }
    identitySwitch.from = json::required<std::string>(j, "from");
    identitySwitch.to = json::required<std::string>(j, "to");
}

void to_json(Json& j, const UpdatePreferences& p) {
    j = Json::object();
    j["ignoredBundleIDs"] = p.ignoredBundleIDs;
    j["ignoredFinderTags"] = p.ignoredFinderTags;
    j["skippedVersions"] = p.skippedVersions;
    j["holds"] = Json::object();
    for (const auto& [id, hold] : p.holds) {
        j["holds"][id] = hold;
    }
    j["versionPins"] = Json(p.versionPins);
    j["checkIntervalHours"] = p.checkIntervalHours;
    j["checksAtSetTime"] = p.checksAtSetTime;
    j["checkTimeMinutes"] = p.checkTimeMinutes;
    j["coverageSharingEnabled"] = p.coverageSharingEnabled;
    j["coverageSharingDisclosed"] = p.coverageSharingDisclosed;
    j["coverageSharingNoticeOwed"] = p.coverageSharingNoticeOwed;
    j["autoInstallEnabled"] = p.autoInstallEnabled;
    j["automaticInstallScope"] = p.automaticInstallScope;
    j["notifiesSecurityUpdatesSameDay"] = p.notifiesSecurityUpdatesSameDay;
    j["automaticInstallCooldownDays"] = p.automaticInstallCooldownDays;
    j["securityUpdatesSkipCooldown"] = p.securityUpdatesSkipCooldown;
    j["customScanDirectories"] = p.customScanDirectories;
    j["excludedScanDirectories"] = p.excludedScanDirectories;
    j["quietHoursEnabled"] = p.quietHoursEnabled;
    j["quietHoursStart"] = p.quietHoursStart;
    j["quietHoursEnd"] = p.quietHoursEnd;
    j["notificationsEnabled"] = p.notificationsEnabled;
    j["keepBackups"] = p.keepBackups;
    j["backupRetentionDays"] = p.backupRetentionDays;
    j["backupBudgetGB"] = p.backupBudgetGB;
    j["keepDownloads"] = p.keepDownloads;
    j["downloadsFolder"] = p.downloadsFolder;
    j["sharedDownloadsFolder"] = p.sharedDownloadsFolder;
    json::setOptional(j, "backupFolder", p.backupFolder);
    j["updateAllIncludesMajors"] = p.updateAllIncludesMajors;
    j["updateAllIncludesHomebrewPackages"] = p.updateAllIncludesHomebrewPackages;
    j["checksBeforeUpdateAll"] = p.checksBeforeUpdateAll;
    j["routineMajorBumps"] = p.routineMajorBumps;
    j["unattendedOptOuts"] = p.unattendedOptOuts;
    j["alwaysForceQuitApps"] = p.alwaysForceQuitApps;
    j["homebrewForAppsItDidNotInstall"] = p.homebrewForAppsItDidNotInstall;
    j["homebrewAppsOnlyThroughHomebrew"] = p.homebrewAppsOnlyThroughHomebrew;
    j["hiddenFromAdoption"] = p.hiddenFromAdoption;
    j["oneAppAtATime"] = p.oneAppAtATime;
    j["skipBuildOnlyUpdates"] = p.skipBuildOnlyUpdates;
    j["offerBetaVersions"] = p.offerBetaVersions;
    j["listBetasSeparately"] = p.listBetasSeparately;
    j["showCrowdVersions"] = p.showCrowdVersions;
    j["tracksAudioPlugins"] = p.tracksAudioPlugins;
    j["tracksAIPlugins"] = p.tracksAIPlugins;
    j["tracksScreenSavers"] = p.tracksScreenSavers;
    j["tracksPreferencePanes"] = p.tracksPreferencePanes;
    j["keepsFileChanges"] = p.keepsFileChanges;
    j["tracksPhoneApps"] = p.tracksPhoneApps();
    j["forgottenPhoneDevices"] = p.forgottenPhoneDevices;
    j["hiddenSidebarRows"] = Json::array();
    for (const SidebarRow row : p.hiddenSidebarRows) {
        j["hiddenSidebarRows"].push_back(row);
    }
    j["openPackagesForReview"] = p.openPackagesForReview;
    j["homebrewNewPackagePolicy"] = p.homebrewNewPackagePolicy;
    j["homebrewPasswordRelay"] = p.homebrewPasswordRelay;
    j["homebrewPasswordRelayOfferAnswered"] = p.homebrewPasswordRelayOfferAnswered;
    j["showHeaderSummary"] = p.showHeaderSummary;
    j["menuBarIconStyle"] = p.menuBarIconStyle;
    j["menuBarIconColour"] = p.menuBarIconColour;
    j["appearance"] = p.appearance;
    j["shadeAlternateRows"] = p.shadeAlternateRows;
    j["dockBadgeChoice"] = p.dockBadgeChoice;
    j["dockBadgeIncludesMacOS"] = p.dockBadgeIncludesMacOS;
    j["menuBarCountsHomebrewPackages"] = p.menuBarCountsHomebrewPackages;
    j["menuBarShowsConnections"] = p.menuBarShowsConnections;
    j["checkForMacOSUpdates"] = p.checkForMacOSUpdates;
    j["showMajorMacOSVersions"] = p.showMajorMacOSVersions;
    j["showRunNotices"] = p.showRunNotices;
    j["dismissedElsewhereVersions"] = p.dismissedElsewhereVersions;
    j["showUncoveredNotice"] = p.showUncoveredNotice;
    j["rollbackAccepted"] = p.rollbackAccepted;
    j["administratorPromptNoticeAccepted"] = p.administratorPromptNoticeAccepted;
    j["showRowNotes"] = p.showRowNotes;
    j["notificationCadence"] = p.notificationCadence;
    j["digestWeekday"] = p.digestWeekday;
    json::setOptional(j, "lastDigestAt", p.lastDigestAt);
    j["announcedUpdates"] = p.announcedUpdates;
    json::setOptional(j, "notifiableCheckWaiting", p.notifiableCheckWaiting);
    j["announcedFailures"] = p.announcedFailures;
    j["automaticRunFailures"] = Json(p.automaticRunFailures);
    j["automaticHomebrewFailures"] = Json(p.automaticHomebrewFailures);
    j["manualSourceOverrides"] = Json(p.manualSourceOverrides);
    j["sourceChannelPreferences"] = Json(p.sourceChannelPreferences);
    j["requestStates"] = Json(p.requestStates);
    json::setOptional(j, "requestStatesAskedAt", p.requestStatesAskedAt);
    j["requestStatusConsented"] = p.requestStatusConsented;
    j["satisfiedVersions"] = p.satisfiedVersions;
    j["satisfiedBuilds"] = Json(p.satisfiedBuilds);
    j["trustedIdentities"] = p.trustedIdentities;
    j["knownAttention"] = Json(p.knownAttention);
    j["refusedReleases"] = Json(p.refusedReleases);
    j["disprovedCasks"] = Json(p.disprovedCasks);
    j["homebrewDeclines"] = Json(p.homebrewDeclines);
    j["observedIdentities"] = Json(p.observedIdentities);
}

void from_json(const Json& j, UpdatePreferences& out) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The preferences are not an object.");
    }
    UpdatePreferences p;
    strict(j, "ignoredBundleIDs", p.ignoredBundleIDs);
    strict(j, "ignoredFinderTags", p.ignoredFinderTags);
    strict(j, "skippedVersions", p.skippedVersions);
    // A usable `holds` wins; otherwise the holds come from the skipped versions of older files.
    if (!entryWise(j, "holds", p.holds)) {
        for (const auto& [id, version] : p.skippedVersions) {
            p.holds.emplace(id, UpdateHold{version, std::nullopt});
        }
    }
    p.skippedVersions.clear();
    for (const auto& [id, hold] : p.holds) {
        if (hold.skippedVersion) {
            p.skippedVersions.emplace(id, *hold.skippedVersion);
        }
    }
    entryWise(j, "versionPins", p.versionPins);
    strict(j, "checkIntervalHours", p.checkIntervalHours);
    p.checkIntervalHours = allowedIntervalHours(p.checkIntervalHours);
    strict(j, "checksAtSetTime", p.checksAtSetTime);
    strict(j, "checkTimeMinutes", p.checkTimeMinutes);
    strict(j, "coverageSharingEnabled", p.coverageSharingEnabled);
    strict(j, "coverageSharingDisclosed", p.coverageSharingDisclosed);
    strict(j, "coverageSharingNoticeOwed", p.coverageSharingNoticeOwed);
    strict(j, "autoInstallEnabled", p.autoInstallEnabled);
    tolerant(j, "automaticInstallScope", p.automaticInstallScope);
    strict(j, "notifiesSecurityUpdatesSameDay", p.notifiesSecurityUpdatesSameDay);
    strict(j, "automaticInstallCooldownDays", p.automaticInstallCooldownDays);
    p.automaticInstallCooldownDays = allowedCooldownDays(p.automaticInstallCooldownDays);
    strict(j, "securityUpdatesSkipCooldown", p.securityUpdatesSkipCooldown);
    strict(j, "customScanDirectories", p.customScanDirectories);
    strict(j, "excludedScanDirectories", p.excludedScanDirectories);
    strict(j, "quietHoursEnabled", p.quietHoursEnabled);
    strict(j, "quietHoursStart", p.quietHoursStart);
    strict(j, "quietHoursEnd", p.quietHoursEnd);
    strict(j, "notificationsEnabled", p.notificationsEnabled);
    strict(j, "keepBackups", p.keepBackups);
    strict(j, "backupRetentionDays", p.backupRetentionDays);
    strict(j, "backupBudgetGB", p.backupBudgetGB);
    p.backupBudgetGB = backup_retention::budgetChoice(p.backupBudgetGB);
    strict(j, "keepDownloads", p.keepDownloads);
    strict(j, "downloadsFolder", p.downloadsFolder);
    strict(j, "sharedDownloadsFolder", p.sharedDownloadsFolder);
    strict(j, "backupFolder", p.backupFolder);
    strict(j, "updateAllIncludesMajors", p.updateAllIncludesMajors);
    strict(j, "updateAllIncludesHomebrewPackages", p.updateAllIncludesHomebrewPackages);
    strict(j, "checksBeforeUpdateAll", p.checksBeforeUpdateAll);
    strict(j, "routineMajorBumps", p.routineMajorBumps);
    strict(j, "unattendedOptOuts", p.unattendedOptOuts);
    strict(j, "alwaysForceQuitApps", p.alwaysForceQuitApps);
    strict(j, "homebrewForAppsItDidNotInstall", p.homebrewForAppsItDidNotInstall);
    strict(j, "homebrewAppsOnlyThroughHomebrew", p.homebrewAppsOnlyThroughHomebrew);
    strict(j, "hiddenFromAdoption", p.hiddenFromAdoption);
    strict(j, "oneAppAtATime", p.oneAppAtATime);
    strict(j, "skipBuildOnlyUpdates", p.skipBuildOnlyUpdates);
    strict(j, "offerBetaVersions", p.offerBetaVersions);
    strict(j, "listBetasSeparately", p.listBetasSeparately);
    strict(j, "showCrowdVersions", p.showCrowdVersions);
    strict(j, "tracksAudioPlugins", p.tracksAudioPlugins);
    strict(j, "tracksAIPlugins", p.tracksAIPlugins);
    strict(j, "tracksScreenSavers", p.tracksScreenSavers);
    strict(j, "tracksPreferencePanes", p.tracksPreferencePanes);
    strict(j, "keepsFileChanges", p.keepsFileChanges);
    bool tracksPhoneApps = false;
    strict(j, "tracksPhoneApps", tracksPhoneApps);
    p.setTracksPhoneApps(tracksPhoneApps);
    // Forgotten devices only count while phones are tracked.
    if (tracksPhoneApps) {
        tolerant(j, "forgottenPhoneDevices", p.forgottenPhoneDevices);
    }
    if (const Json* rows = present(j, "hiddenSidebarRows"); rows && rows->is_array()) {
        for (const auto& element : *rows) {
            if (auto row = element.get<Lenient<SidebarRow>>(); row.value) {
                p.hiddenSidebarRows.insert(*row.value);
            }
        }
    }
    strict(j, "openPackagesForReview", p.openPackagesForReview);
    tolerant(j, "homebrewNewPackagePolicy", p.homebrewNewPackagePolicy);
    strict(j, "homebrewPasswordRelay", p.homebrewPasswordRelay);
    strict(j, "homebrewPasswordRelayOfferAnswered", p.homebrewPasswordRelayOfferAnswered);
    strict(j, "showHeaderSummary", p.showHeaderSummary);
    tolerant(j, "menuBarIconStyle", p.menuBarIconStyle);
    tolerant(j, "menuBarIconColour", p.menuBarIconColour);
    tolerant(j, "appearance", p.appearance);
    strict(j, "shadeAlternateRows", p.shadeAlternateRows);
    tolerant(j, "dockBadgeChoice", p.dockBadgeChoice);
    strict(j, "dockBadgeIncludesMacOS", p.dockBadgeIncludesMacOS);
    strict(j, "menuBarCountsHomebrewPackages", p.menuBarCountsHomebrewPackages);
    strict(j, "menuBarShowsConnections", p.menuBarShowsConnections);
    strict(j, "checkForMacOSUpdates", p.checkForMacOSUpdates);
    strict(j, "showMajorMacOSVersions", p.showMajorMacOSVersions);
    strict(j, "showRunNotices", p.showRunNotices);
    tolerant(j, "dismissedElsewhereVersions", p.dismissedElsewhereVersions);
    strict(j, "showUncoveredNotice", p.showUncoveredNotice);
    strict(j, "rollbackAccepted", p.rollbackAccepted);
    strict(j, "administratorPromptNoticeAccepted", p.administratorPromptNoticeAccepted);
    strict(j, "showRowNotes", p.showRowNotes);
    tolerant(j, "notificationCadence", p.notificationCadence);
    strict(j, "digestWeekday", p.digestWeekday);
    strict(j, "lastDigestAt", p.lastDigestAt);
    tolerant(j, "announcedUpdates", p.announcedUpdates);
    tolerant(j, "notifiableCheckWaiting", p.notifiableCheckWaiting);
    tolerant(j, "announcedFailures", p.announcedFailures);
    entryWise(j, "automaticRunFailures", p.automaticRunFailures);
    entryWise(j, "automaticHomebrewFailures", p.automaticHomebrewFailures);
    entryWise(j, "manualSourceOverrides", p.manualSourceOverrides);
    entryWise(j, "sourceChannelPreferences", p.sourceChannelPreferences);
    tolerant(j, "requestStates", p.requestStates);
    strict(j, "requestStatesAskedAt", p.requestStatesAskedAt);
    tolerant(j, "requestStatusConsented", p.requestStatusConsented);
    strict(j, "satisfiedVersions", p.satisfiedVersions);
    entryWise(j, "satisfiedBuilds", p.satisfiedBuilds);
    strict(j, "trustedIdentities", p.trustedIdentities);
    entryWise(j, "knownAttention", p.knownAttention);
    entryWise(j, "refusedReleases", p.refusedReleases);
    if (const Json* casks = present(j, "disprovedCasks"); casks && casks->is_object()) {
        for (const auto& [id, tokens] : casks->items()) {
            if (tokens.is_null()) {
                continue;
            }
            try {
                UpdatePreferences::TextSet set;
                strict(Json{{"tokens", tokens}}, "tokens", set);
                p.disprovedCasks.emplace(id, std::move(set));
            } catch (const JsonDecodeError&) {
            }
        }
    }
    entryWise(j, "homebrewDeclines", p.homebrewDeclines);
    entryWise(j, "observedIdentities", p.observedIdentities);

    // Rows that came with a tracking switch the file does not know yet.
    std::set<SidebarRow> newRows;
    for (const auto& [row, key] : {std::pair{SidebarRow::aiPlugins, "tracksAIPlugins"},
                                   std::pair{SidebarRow::preferencePanes, "tracksPreferencePanes"},
                                   std::pair{SidebarRow::phoneApps, "tracksPhoneApps"}}) {
        if (!j.contains(key)) {
            newRows.insert(row);
        }
    }
    hideNewRowsIfSimpleBefore(p, newRows);
    out = std::move(p);
}

}  // namespace quellmark
