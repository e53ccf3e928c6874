#include "QuellmarkCore/sources/sparkle/BetaFeedChoice.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/models/SecurityEvidenceFreshness.hpp"
#include "QuellmarkCore/models/SparkleBuildOrder.hpp"

#include <algorithm>
#include <array>

namespace quellmark {

bool BetaFeedChoice::prefersBeta(const std::optional<RemoteRelease>& stable,
                                 const std::optional<RemoteRelease>& beta) {
    if (!beta) {
        return false;
    }
    if (!stable) {
        return true;
    }
    if (!beta->runsOnThisMac()) {
        return false;
    }
    if (SparkleBuildOrder::isNewer(*beta, *stable)) {
        return true;
    }
    return !stable->runsOnThisMac();
}

std::optional<RemoteRelease> BetaFeedChoice::answer(const std::optional<RemoteRelease>& stable,
                                                    const std::optional<RemoteRelease>& beta,
                                                    Date now) {
    if (!beta) {
        return stable;
    }
    RemoteRelease marked = *beta;
    marked.stability = ReleaseStability::prerelease;
    if (!stable) {
        return marked;
    }
    if (prefersBeta(stable, marked)) {
        RemoteRelease chosen = carrying(std::move(marked), *stable, now);
        if (stable->buildIsSparkleVersion.value_or(false) && stable->buildVersion) {
            chosen.stableSetAside = AppcastRelease{stable->latestVersion, *stable->buildVersion};
        }
        return chosen;
    }
    return carrying(*stable, marked, now);
}

RemoteRelease BetaFeedChoice::carrying(RemoteRelease release, const RemoteRelease& heldBack,
                                       Date now) {
    const std::array<std::optional<Date>, 2> confirmations{release.sourceConfirmedAt,
                                                           heldBack.sourceConfirmedAt};
    release.sourceConfirmedAt = SecurityEvidenceFreshness::oldestConfirmation(confirmations, now);

    if (release.sourceLatestReleaseDate && heldBack.sourceLatestReleaseDate) {
        release.sourceLatestReleaseDate =
            std::max(*release.sourceLatestReleaseDate, *heldBack.sourceLatestReleaseDate);
    } else {
        release.sourceLatestReleaseDate.reset();
    }

    const auto isAhead = [&](const std::string& version) {
        return AppVersion::isNewer(version, release.latestVersion);
    };

    auto macOS = release.versionsNeedingNewerMacOS.value_or(std::map<std::string, std::string>{});
    if (heldBack.versionsNeedingNewerMacOS) {
        for (const auto& [version, minimum] : *heldBack.versionsNeedingNewerMacOS) {
            if (isAhead(version) && !macOS.contains(version)) {
                macOS.emplace(version, minimum);
            }
        }
    }
    release.versionsNeedingNewerMacOS =
        macOS.empty() ? std::nullopt : std::optional<std::map<std::string, std::string>>(macOS);

    auto appleSilicon = release.versionsNeedingAppleSilicon.value_or(std::vector<std::string>{});
    std::vector<std::string> candidates;
    if (heldBack.needsAppleSilicon.value_or(false)) {
        candidates.push_back(heldBack.latestVersion);
    }
    if (heldBack.versionsNeedingAppleSilicon) {
        candidates.insert(candidates.end(), heldBack.versionsNeedingAppleSilicon->begin(),
                          heldBack.versionsNeedingAppleSilicon->end());
    }
    for (const auto& version : candidates) {
        if (isAhead(version) &&
            std::find(appleSilicon.begin(), appleSilicon.end(), version) == appleSilicon.end()) {
            appleSilicon.push_back(version);
        }
    }
    release.versionsNeedingAppleSilicon =
        appleSilicon.empty() ? std::nullopt : std::optional<std::vector<std::string>>(appleSilicon);

    if (!release.announcedUpgrade) {
        release.announcedUpgrade = heldBack.announcedUpgrade;
    }
    if (release.announcedUpgrade && !release.versionIsBuildNumber.value_or(false)) {
        const auto own = AppVersion::majorComponent(release.latestVersion);
        const auto announced = AppVersion::majorComponent(release.announcedUpgrade->version);
        if (own && announced && *own >= *announced) {
            release.announcedUpgrade.reset();
        }
    }
    return release;
}

}  // namespace quellmark
