#include "QuellmarkCore/scanning/resolver/ReleaseDecisions.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/models/SparkleBuildOrder.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"
#include "QuellmarkCore/models/VersionVerdicts.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>

namespace quellmark {
namespace {

bool isBehind(std::string_view a, std::string_view b) {
    return AppVersion::compare(a, b) == ComparisonResult::ascending;
}

/// Readings that the release is a bare build number, or unreadable, are never refused.
bool refusable(const RemoteRelease& release) {
    return !release.versionIsBuildNumber.value_or(false) &&
           AppVersion::isComparable(release.latestVersion);
}

RefusedRelease refusal(ReleaseRefusal kind, const RemoteRelease& release,
                       std::optional<std::string> requiresMacOS) {
    RefusedRelease refused;
    refused.refusal = kind;
    refused.version = release.latestVersion;
    refused.requiresMacOS = std::move(requiresMacOS);
    return refused;
}

std::string caskVersionText(const RemoteRelease& release, bool& appendedBuild) {
    std::string text = release.latestVersion;
    appendedBuild = false;
    if (release.buildVersion) {
        const std::string build = unicode::trimWhitespace(*release.buildVersion);
        if (!build.empty()) {
            text += "," + build;
            appendedBuild = true;
        }
    }
    return text;
}

}  // namespace

std::optional<RefusedRelease> ReleaseDecisions::heldBackForMacOS(const RemoteRelease& release) {
    if (!release.isHeldBackForMacOS()) {
        return std::nullopt;
    }
    return refusal(ReleaseRefusal::needsNewerMacOS, release,
                   release.versionsNeedingNewerMacOS->at(release.latestVersion));
}

std::optional<RefusedRelease> ReleaseDecisions::feedFloorRefusal(
    const RemoteRelease& release, const std::vector<MacOSFloors>& floors) {
    if (!refusable(release)) {
        return std::nullopt;
    }
    const std::pair<const std::string, std::string>* chosen = nullptr;
    for (const auto& table : floors) {
        for (const auto& entry : table) {
            if (!AppVersion::isComparable(entry.first) ||
                isBehind(release.latestVersion, entry.first)) {
                continue;
            }
            if (!chosen || AppVersion::isNewer(entry.first, chosen->first)) {
                chosen = &entry;
            }
        }
    }
    if (!chosen) {
        return std::nullopt;
    }
    return refusal(ReleaseRefusal::needsNewerMacOS, release, chosen->second);
}

std::optional<RefusedRelease> ReleaseDecisions::feedArchitectureRefusal(
    const RemoteRelease& release, const std::vector<std::string>& heldBack) {
    if (!refusable(release)) {
        return std::nullopt;
    }
    for (const auto& version : heldBack) {
        if (AppVersion::isComparable(version) && !isBehind(release.latestVersion, version)) {
            return refusal(ReleaseRefusal::needsAppleSilicon, release, std::nullopt);
        }
    }
    return std::nullopt;
}

bool ReleaseDecisions::awaitsHomebrew(const RankedRelease& candidate,
                                      const std::optional<RemoteRelease>& cask,
                                      const InstalledApp& app, bool onlyThroughHomebrew) {
    if (!app.homebrewToken || !cask || candidate.channel == UpdateChannel::manual ||
        candidate.channel == UpdateChannel::homebrew) {
        return false;
    }
    const RemoteRelease& release = candidate.release;
    if (release.downloadURL != cask->downloadURL && !onlyThroughHomebrew) {
        return false;
    }
    if (release.needsAppleSilicon.value_or(false) || heldBackForMacOS(release) ||
        !VersionVerdicts::versionVerdict(release, app, candidate.channel).newer) {
        return false;
    }
    const std::string caskBuild = cask->buildVersion.value_or("");
    const std::optional<std::string_view> releaseBuild =
        release.buildVersion ? std::optional<std::string_view>(*release.buildVersion)
                             : std::nullopt;
    return AppVersion::releaseIsNewer(release.latestVersion, releaseBuild, cask->latestVersion,
                                      caskBuild);
}

std::vector<RankedRelease> ReleaseDecisions::homebrewFirst(std::vector<RankedRelease> ranked,
                                                           const InstalledApp& app) {
    const auto isHomebrew = [](const RankedRelease& r) {
        return r.channel == UpdateChannel::homebrew;
    };
    const auto homebrew = std::find_if(ranked.begin(), ranked.end(), isHomebrew);
    if (!app.homebrewToken || homebrew == ranked.end()) {
        return ranked;
    }
    RankedRelease entry = std::move(*homebrew);
    ranked.erase(homebrew);
    const auto general = std::find_if(ranked.begin(), ranked.end(), [](const RankedRelease& r) {
        return r.channel != UpdateChannel::manual && r.channel != UpdateChannel::curated &&
               r.channel != UpdateChannel::vesk && r.channel != UpdateChannel::microsoftAutoUpdate;
    });
    ranked.insert(general, std::move(entry));
    return ranked;
}

std::vector<RankedRelease> ReleaseDecisions::betaFeedBesideOwnFeed(
    std::vector<RankedRelease> ranked) {
    const auto beta = std::find_if(ranked.begin(), ranked.end(), [](const RankedRelease& r) {
        return r.channel == UpdateChannel::curated && r.release.readFromBetaFeed.value_or(false);
    });
    if (beta == ranked.end()) {
        return ranked;
    }
    const auto sparkle = std::find_if(ranked.begin(), ranked.end(), [](const RankedRelease& r) {
        return r.channel == UpdateChannel::sparkle;
    });
    if (sparkle == ranked.end() || sparkle > beta ||
        !SparkleBuildOrder::isNewer(beta->release, sparkle->release)) {
        return ranked;
    }
    // Moving the beta entry back to the Sparkle entry's place shifts the entries between them
    // one place on.
    std::rotate(sparkle, beta, beta + 1);
    return ranked;
}

bool ReleaseDecisions::homebrewWouldNotUpgrade(const RemoteRelease& cask, const InstalledApp& app) {
    if (!app.homebrewVersion || !AppVersion::isComparable(*app.homebrewVersion) ||
        !AppVersion::isComparable(cask.latestVersion) ||
        !VersionVerdicts::sameCask(app.homebrewToken, cask.homebrewCaskToken)) {
        return false;
    }
    bool appendedBuild = false;
    const std::string caskVersion = caskVersionText(cask, appendedBuild);
    if (AppVersion::compareCaskVersions(caskVersion, *app.homebrewVersion) ==
        ComparisonResult::descending) {
        return false;
    }
    if (appendedBuild) {
        return true;
    }
    // An installed version with a build part cannot be judged against one without.
    return app.homebrewVersion->find(',') == std::string::npos;
}

bool ReleaseDecisions::behindByBuildAlone(const RemoteRelease& release, const InstalledApp& app) {
    if (!release.buildIsSparkleVersion.value_or(false) || !release.buildVersion) {
        return false;
    }
    const std::string installed =
        VersionVerdicts::installedVersion(app, release, UpdateChannel::sparkle);
    const std::string installedBuild = app.build(*release.buildVersion);
    if (!SparkleBuildOrder::isBehind(*release.buildVersion, installedBuild) ||
        !AppVersion::isComparable(installed) || !AppVersion::isComparable(release.latestVersion)) {
        return false;
    }
    return AppVersion::isNewer(
        SupportedAppCatalog::comparablePublishedVersion(app.bundleID, release.latestVersion),
        installed);
}

std::optional<std::string> ReleaseDecisions::otherBuild(const RemoteRelease& cask,
                                                        const RemoteRelease& feed) {
    if (feed.versionIsBuildNumber.value_or(false) || !cask.buildVersion || !feed.buildVersion) {
        return std::nullopt;
    }
    if (!AppVersion::isComparable(cask.latestVersion) ||
        !AppVersion::isComparable(feed.latestVersion) ||
        AppVersion::compare(cask.latestVersion, feed.latestVersion) != ComparisonResult::same ||
        !AppVersion::sharesBuildShape(*cask.buildVersion, *feed.buildVersion)) {
        return std::nullopt;
    }
    if (AppVersion::compare(*cask.buildVersion, *feed.buildVersion) == ComparisonResult::same) {
        return std::nullopt;
    }
    return feed.buildVersion;
}

std::string ReleaseDecisions::sightingKey(const RemoteRelease& release) {
    if (release.buildVersion) {
        const std::string build = unicode::trimWhitespaceAndNewlines(*release.buildVersion);
        if (!build.empty()) {
            return release.latestVersion + "\n" + build;
        }
    }
    return release.latestVersion;
}

}  // namespace quellmark
