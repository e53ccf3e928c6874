#include "QuellmarkCore/models/ManagedNewestVersion.hpp"

#include "QuellmarkCore/models/ManagedUpdaterCatalog.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

#include <algorithm>

namespace quellmark::ManagedNewestVersion {

bool isNewerThanInstalled(std::string_view version, std::string_view shortVersion) {
    return AppVersion::isComparable(version) && AppVersion::isComparable(shortVersion) &&
           AppVersion::compare(version, shortVersion) == ComparisonResult::descending;
}

std::optional<AvailableUpdate> ownUpdatersUpdate(const InstalledApp& app,
                                                 const ManagedUpdater& updater,
                                                 const std::vector<SourceReport>& reports) {
    const auto catalogued = ManagedUpdaterCatalog::updater(app.bundleID);
    if (!catalogued || *catalogued != updater ||
        !ManagedUpdaterCatalog::updaterIsTheApp(app.bundleID)) {
        return std::nullopt;
    }
    // Only the first Homebrew report counts; a later one is never consulted.
    auto first = std::find_if(reports.begin(), reports.end(), [](const SourceReport& report) {
        return report.channel == UpdateChannel::homebrew;
    });
    if (first == reports.end()) {
        return std::nullopt;
    }
    const auto* version = std::get_if<SourceReport::Outcome::Version>(&first->outcome.value);
    if (version == nullptr || !isNewerThanInstalled(version->version, app.shortVersion)) {
        return std::nullopt;
    }
    RemoteRelease release;
    release.latestVersion = version->version;
    release.isSelfUpdating = true;
    release.homePage = first->homePage;
    release.sourceLatestReleaseDate = first->latestReleaseDate;
    release.sourceConfirmedAt = first->sourceConfirmedAt;
    AvailableUpdate update(app, UpdateChannel::managedElsewhere, std::move(release));
    update.selfUpdatingHint = true;
    return update;
}

bool isOwnUpdatersUpdate(const AvailableUpdate& update) {
    return update.channel == UpdateChannel::managedElsewhere && !update.hasDownload() &&
           ManagedUpdaterCatalog::updaterIsTheApp(update.app.bundleID);
}

}  // namespace quellmark::ManagedNewestVersion
