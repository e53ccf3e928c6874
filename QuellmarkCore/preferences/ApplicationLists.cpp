// The per-application lists other parts consult (refused releases and disproved casks,
// unattended opt-outs, force-quit and adoption choices) and the move of an application's
// decisions to a new identifier.

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

namespace {

void setMember(std::set<std::string>& set, const std::string& id, bool member) {
    if (member) {
        set.insert(id);
    } else {
        set.erase(id);
    }
}

void renameMember(std::set<std::string>& set, const std::string& from, const std::string& to) {
    if (set.erase(from) > 0) {
        set.insert(to);
    }
}

// Moves the entry unless the new identifier has one of its own, which then wins.
template <class Value>
void moveEntry(std::map<std::string, Value>& map, const std::string& from, const std::string& to) {
    auto old = map.extract(from);
    if (!old.empty() && !map.contains(to)) {
        old.key() = to;
        map.insert(std::move(old));
    }
}

}  // namespace

void UpdatePreferences::remember(const RefusedRelease& record, const std::string& appID) {
    const auto stored = refusedReleases.find(appID);
    auto next = record.writtenOver(stored == refusedReleases.end()
                                       ? std::nullopt
                                       : std::optional<RefusedRelease>(stored->second));
    refusedReleases.insert_or_assign(appID, std::move(next));
    if (record.caskToken) {
        auto token = unicode::lowercased(*record.caskToken);
        if (!token.empty()) {
            disprovedCasks[unicode::lowercased(appID)].insert(std::move(token));
        }
    }
}

UpdatePreferences::TextSet UpdatePreferences::casksDisproved(const std::string& bundleID) const {
    const auto found = disprovedCasks.find(unicode::lowercased(bundleID));
    return found == disprovedCasks.end() ? TextSet{} : found->second;
}

bool UpdatePreferences::allowsUnattendedInstall(const std::string& bundleID) const {
    return !unattendedOptOuts.contains(bundleID);
}

bool UpdatePreferences::alwaysForceQuits(const std::string& bundleID) const {
    return alwaysForceQuitApps.contains(bundleID);
}

void UpdatePreferences::setAlwaysForceQuits(bool always, const std::string& bundleID) {
    setMember(alwaysForceQuitApps, bundleID, always);
}

void UpdatePreferences::setHiddenFromAdoption(bool hidden, const std::string& appID) {
    setMember(hiddenFromAdoption, appID, hidden);
}

bool UpdatePreferences::sourcesMoved(const UpdatePreferences& from, const UpdatePreferences& to) {
    return from.homebrewForAppsItDidNotInstall != to.homebrewForAppsItDidNotInstall ||
           from.homebrewAppsOnlyThroughHomebrew != to.homebrewAppsOnlyThroughHomebrew ||
           from.offerBetaVersions != to.offerBetaVersions ||
           from.showCrowdVersions != to.showCrowdVersions;
}

void UpdatePreferences::adoptIdentifier(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty() || from == to) {
        return;
    }
    for (TextSet* set : {&ignoredBundleIDs, &unattendedOptOuts, &alwaysForceQuitApps,
                         &routineMajorBumps, &hiddenFromAdoption}) {
        renameMember(*set, from, to);
    }
    moveEntry(holds, from, to);
    skippedVersions.clear();
    for (const auto& [id, hold] : holds) {
        if (hold.skippedVersion) {
            skippedVersions.emplace(id, *hold.skippedVersion);
        }
    }
    moveEntry(sourceChannelPreferences, from, to);
    // What was recorded about the old copy does not describe the application under its new
    // identity: its satisfied release, refusal and disproved casks are dropped, not moved.
    satisfiedVersions.erase(from);
    satisfiedBuilds.erase(from);
    refusedReleases.erase(from);
    knownAttention.erase(from);
    dismissedElsewhereVersions.erase(from);
    disprovedCasks.erase(unicode::lowercased(from));
}

}  // namespace quellmark
