#include "QuellmarkCore/homebrew/ManagedNewestVersion.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/models/ManagedUpdaterCatalog.hpp"

#include <algorithm>

namespace quellmark {

std::optional<AvailableUpdate> ManagedNewestVersion::ownUpdatersUpdate(
    const InstalledApp& app, const ManagedUpdater& updater,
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
    if (version == nullptr || !AppVersion::isComparable(version->version) ||
        !AppVersion::isComparable(app.shortVersion) ||
        AppVersion::compare(version->version, app.shortVersion) != ComparisonResult::descending) {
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

}  // namespace quellmark
