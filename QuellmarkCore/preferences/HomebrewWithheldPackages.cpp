#include "QuellmarkCore/preferences/HomebrewWithheldPackages.hpp"

#include <algorithm>

#include "QuellmarkCore/models/HomebrewHandoff.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {

HomebrewWithheldPackages::Reasons HomebrewWithheldPackages::pinned(
    const std::vector<HomebrewPackage>& packages, const std::vector<InstalledApp>& apps,
    const UpdatePreferences& preferences) {
    Reasons reasons;
    if (preferences.versionPins.empty()) {
        return reasons;
    }
    const auto owners = preferences.pinOwners(packages, apps);
    for (const auto& package : packages) {
        // Only a plain offer can be held: one the copy on disk does not already settle.
        if (!package.needsUpdate()) {
            continue;
        }
        const auto id = package.id();
        const auto found = owners.find(id);
        const InstalledApp* owner = found == owners.end() ? nullptr : &found->second;
        const std::string offered = HomebrewUpgradeDecline::displayOffered(package.availableVersion);
        std::optional<VersionPin> pin;
        if (package.isPinned) {
            // Pinned in Homebrew as well: the program's pin holds whatever the versions.
            pin = owner ? preferences.pin(*owner) : std::nullopt;
            if (!pin) {
                pin = preferences.ownPin(package);
            }
            if (!pin) {
                continue;
            }
        } else {
            pin = preferences.pin(package, owner);
            if (!pin || !pin->holds(package.currentVersion(), offered)) {
                continue;
            }
        }
        reasons.emplace(id, pin->rowLine(offered));
    }
    return reasons;
}

HomebrewWithheldPackages::Reasons HomebrewWithheldPackages::reasons(
    const std::vector<HomebrewPackage>& packages, const std::vector<Row>& statuses,
    const UpdatePreferences& preferences) {
    std::vector<InstalledApp> apps;
    apps.reserve(statuses.size());
    for (const auto& row : statuses) {
        apps.push_back(*row.app);
    }
    Reasons reasons = pinned(packages, apps, preferences);
    if (statuses.empty()) {
        return reasons;
    }
    const LibraryUpdatePresentation::InstalledCasks casks(packages);
    // Withheld by the Homebrew source at the version the cask still offers.
    for (const auto& row : statuses) {
        if (!*row.sourceReports) {
            continue;
        }
        const auto& reports = **row.sourceReports;
        const auto report = std::ranges::find(reports, UpdateChannel::homebrew, &SourceReport::channel);
        if (report == reports.end()) {
            continue;
        }
        const auto* withheld = std::get_if<SourceReport::Outcome::Withheld>(&report->outcome.value);
        if (!withheld || !AppVersion::isComparable(withheld->version)) {
            continue;
        }
        const auto& app = *row.app;
        const auto package = app.homebrewToken ? casks.cask(*app.homebrewToken)
                                               : HomebrewUnadopt::packageCask(app, packages);
        if (!package || package->kind != HomebrewPackage::Kind::cask) {
            continue;
        }
        const auto id = package->id();
        if (!reasons.contains(id) && AppVersion::compare(withheld->version,
                                                          package->availableVersion) ==
                                         ComparisonResult::same) {
            reasons.emplace(id, withheld->reason);
        }
    }
    // Held by a remembered upgrade decline.
    for (const auto& row : statuses) {
        const auto& app = *row.app;
        if (!app.homebrewToken) {
            continue;
        }
        const auto decline =
            preferences.homebrewDeclines.find(HomebrewUpgradeDecline::key(*app.homebrewToken));
        if (decline == preferences.homebrewDeclines.end()) {
            continue;
        }
        const auto package = casks.cask(*app.homebrewToken);
        if (!package || reasons.contains(package->id()) || !package->needsUpdate()) {
            continue;
        }
        if (decline->second.holds(*package, app)) {
            reasons.emplace(package->id(), decline->second.heldSentence());
        }
    }
    return reasons;
}

}  // namespace quellmark
