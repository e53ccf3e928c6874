#include "QuellmarkCore/viewmodels/RunReconciliation.hpp"

#include "QuellmarkCore/engine/UnattendedRunTally.hpp"
#include "QuellmarkCore/models/DateStamp.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"
#include "QuellmarkCore/models/VersionVerdicts.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

#include <variant>

namespace quellmark {
namespace {

using Kind = AppUpdateState::Kind;

std::string_view textOrEmpty(const std::optional<std::string_view>& text) {
    return text ? *text : std::string_view{};
}

std::optional<std::string_view> viewOf(const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

/// A build for the comparison with builds: a blank one counts as none.
std::optional<std::string_view> buildOrNone(std::optional<std::string_view> build) {
    if (!build || unicode::trimWhitespaceAndNewlines(*build).empty()) {
        return std::nullopt;
    }
    return build;
}

bool equalVersions(std::string_view a, std::string_view b) {
    return AppVersion::compare(a, b) == ComparisonResult::same;
}

/// The published version as held against the installed one, for a known application.
std::string comparablePublished(std::string_view version,
                                std::optional<std::string_view> bundleID) {
    return bundleID ? SupportedAppCatalog::comparablePublishedVersion(*bundleID, version)
                    : std::string(version);
}

/// The release `release` is recognisably the installed copy by its build: a trailing build
/// number that matches, or a build written in parentheses that matches.
bool sameReleaseByBuild(std::string_view release, std::string_view shortVersion,
                        std::string_view build) {
    if (const auto numbers = AppVersion::installedBuildNumbers(release, shortVersion, build);
        numbers && equalVersions(numbers->released, numbers->installed)) {
        return true;
    }
    const auto split = AppVersion::splitMarketingAndBuild(release);
    return split.build && equalVersions(split.marketing, shortVersion) &&
           equalVersions(*split.build, build);
}

bool isInstalledKind(const AppUpdateState& state) {
    return state.kind == Kind::installed || state.kind == Kind::installedUnchanged;
}

bool laterThan(const std::optional<Date>& readAt, const std::optional<Date>& landedAt) {
    return readAt && landedAt && *readAt > *landedAt;
}

template <class Map>
auto entryOf(const Map& map, const std::string& key) -> std::optional<typename Map::mapped_type> {
    if (const auto found = map.find(key); found != map.end()) {
        return found->second;
    }
    return std::nullopt;
}

/// The offer has landed when it is the landed version, or the landed build says so.
bool offerHasLanded(std::string_view offering, std::string_view landed,
                    std::string_view landedBuild, const RunReconciliation::RowReading& reading) {
    const auto bundleID = viewOf(reading.bundleID);
    if (equalVersions(comparablePublished(offering, bundleID), landed)) {
        return true;
    }
    if (landedBuild.empty()) {
        return false;
    }
    const bool standsForBuild =
        reading.offerIsBuildNumber &&
        !(bundleID && SupportedAppCatalog::isReadByBuildLabel(*bundleID, landedBuild));
    return (standsForBuild && equalVersions(offering, landedBuild)) ||
           sameReleaseByBuild(offering, landed, landedBuild);
}

/// A reading taken after the landing shows an older build of the landed version than the one
/// offered: the landed copy was put back by someone else.
bool olderBuildOfLandedVersion(std::string_view landed,
                               const RunReconciliation::RowReading& reading) {
    const std::string offeredBuild =
        unicode::trimWhitespaceAndNewlines(reading.offeredBuild.value_or(""));
    const std::string onDiskBuild =
        unicode::trimWhitespaceAndNewlines(reading.onDiskBuild.value_or(""));
    return !offeredBuild.empty() && !onDiskBuild.empty() && reading.onDisk &&
           equalVersions(*reading.onDisk, landed) && laterThan(reading.readAt, reading.landedAt) &&
           AppVersion::compare(offeredBuild, onDiskBuild) == ComparisonResult::descending;
}

bool readsAgainstInstalledBuild(const AvailableUpdate& update) {
    if (update.release.versionIsBuildNumber.value_or(false)) {
        return true;
    }
    const auto reading =
        VersionVerdicts::dateStampReading(update.release, update.app, update.channel);
    if (!reading) {
        return false;
    }
    const auto* date = std::get_if<DateStamp::Date>(&*reading);
    return date != nullptr && date->ofBuild;
}

}  // namespace

std::optional<Date> RunReconciliation::readingTime(std::string_view id,
                                                   std::optional<Date> scannedAt,
                                                   const Times& rereadAt) {
    const auto reread = rereadAt.find(std::string(id));
    if (reread == rereadAt.end()) {
        return scannedAt;
    }
    if (!scannedAt) {
        return reread->second;
    }
    return *scannedAt > reread->second ? *scannedAt : reread->second;
}

RunReconciliation::BuildReadings RunReconciliation::buildReadings(const ScanResult* scan) {
    BuildReadings readings;
    if (scan == nullptr) {
        return readings;
    }
    for (const auto& status : scan->statuses) {
        std::optional<std::string_view> releaseBuild;
        if (status.update) {
            const AvailableUpdate& update = *status.update;
            releaseBuild = viewOf(update.release.buildVersion);
            if (auto offered =
                    unicode::trimWhitespaceAndNewlines(update.release.buildVersion.value_or(""));
                !offered.empty()) {
                readings.offered[update.app.id] = std::move(offered);
            }
            if (readsAgainstInstalledBuild(update)) {
                readings.offeredAsBuildNumber.insert(update.app.id);
            }
        }
        if (auto onDisk = unicode::trimWhitespaceAndNewlines(status.app.build(releaseBuild));
            !onDisk.empty()) {
            readings.onDisk[status.app.id] = std::move(onDisk);
        }
    }
    return readings;
}

bool RunReconciliation::wentBack(std::string_view from, std::optional<std::string_view> landedBuild,
                                 std::optional<Date> landedAt,
                                 std::optional<std::string_view> onDisk,
                                 std::optional<std::string_view> onDiskBuild,
                                 std::optional<Date> readAt,
                                 std::optional<std::string_view> bundleID) {
    if (!onDisk || onDisk->empty() || from.empty() || !laterThan(readAt, landedAt)) {
        return false;
    }
    if (equalVersions(comparablePublished(from, bundleID), *onDisk)) {
        return false;
    }
    const auto diskBuild = buildOrNone(onDiskBuild);
    if (diskBuild && sameReleaseByBuild(from, *onDisk, *diskBuild)) {
        return false;
    }
    return AppVersion::compare(*onDisk, diskBuild, from, buildOrNone(landedBuild)) ==
           ComparisonResult::ascending;
}

bool RunReconciliation::isOurInstall(const std::optional<AppUpdateState>& state,
                                     std::optional<std::string_view> onDisk, std::string_view build,
                                     std::optional<std::string_view> bundleID) {
    if (!state || !isInstalledKind(*state) || !onDisk) {
        return false;
    }
    const std::string& version = state->version;
    if (equalVersions(comparablePublished(version, bundleID), *onDisk)) {
        return true;
    }
    if (build.empty()) {
        return false;
    }
    const bool buildIsALabel =
        bundleID && SupportedAppCatalog::isReadByBuildLabel(*bundleID, build);
    return (!buildIsALabel && equalVersions(version, build)) ||
           sameReleaseByBuild(version, *onDisk, build);
}

std::optional<AppUpdateState> RunReconciliation::rowState(
    const std::optional<AppUpdateState>& state, const RowReading& reading) {
    if (!state || !isInstalledKind(*state)) {
        return state;
    }
    const std::string& landed = state->version;
    const std::string_view onDisk = textOrEmpty(viewOf(reading.onDisk));
    if (!onDisk.empty() && !landed.empty() &&
        wentBack(landed, viewOf(reading.landedBuild), reading.landedAt, onDisk,
                 viewOf(reading.onDiskBuild), reading.readAt, viewOf(reading.bundleID))) {
        return std::nullopt;
    }
    const std::string_view offering = textOrEmpty(viewOf(reading.offering));
    if (offering.empty() || landed.empty()) {
        return state;
    }
    const std::string_view landedBuild = textOrEmpty(viewOf(reading.landedBuild));
    if (!offerHasLanded(offering, landed, landedBuild, reading)) {
        switch (AppVersion::compare(offering, buildOrNone(viewOf(reading.offeredBuild)), landed,
                                    buildOrNone(landedBuild))) {
            case ComparisonResult::descending:
                return std::nullopt;  // the scan offers something newer than what landed
            case ComparisonResult::ascending:
                return state;
            case ComparisonResult::same:
                break;
        }
    }
    if (olderBuildOfLandedVersion(landed, reading)) {
        return std::nullopt;
    }
    return state;
}

RunReconciliation::IDs RunReconciliation::settled(const States& states, const Texts& offering,
                                                  const Texts& offeredBuilds, const Texts& onDisk,
                                                  const Texts& onDiskBuilds,
                                                  std::optional<Date> readAt, const Times& rereadAt,
                                                  const Times& landedAt, const Texts& landedBuilds,
                                                  const IDs& buildNumberOffers) {
    IDs ids;
    for (const auto& [id, state] : states) {
        if (!isInstalledKind(state)) {
            continue;
        }
        const RowReading reading{
            .offering = entryOf(offering, id),
            .offeredBuild = entryOf(offeredBuilds, id),
            .onDisk = entryOf(onDisk, id),
            .onDiskBuild = entryOf(onDiskBuilds, id),
            .readAt = readingTime(id, readAt, rereadAt),
            .landedAt = entryOf(landedAt, id),
            .landedBuild = entryOf(landedBuilds, id),
            .bundleID = id,
            .offerIsBuildNumber = buildNumberOffers.contains(id),
        };
        if (rowState(state, reading)) {
            ids.insert(id);
        }
    }
    return ids;
}

std::optional<RunReconciliation::Summary> RunReconciliation::summary(
    const States& states, const IDs& ids, const Diagnostics& diagnostics) {
    Summary counts;
    for (const std::string& id : ids) {
        const auto found = states.find(id);
        if (found == states.end()) {
            continue;
        }
        const AppUpdateState& state = found->second;
        const auto diagnostic = diagnostics.find(id);
        if (state.isActive() ||
            state.isRunningInStore(diagnostic != diagnostics.end()
                                       ? std::optional<UpdateRunDiagnostic>(diagnostic->second)
                                       : std::nullopt)) {
            return std::nullopt;  // the run, or the App Store install it handed on, still goes
        }
        if (state.waitsOnPerson()) {
            ++counts.waiting;
        } else if (state.kind == Kind::installed) {
            ++counts.succeeded;
        } else if (state.kind == Kind::installedUnchanged || state.kind == Kind::skipped) {
            ++counts.skipped;
        } else if (state.kind == Kind::failed) {
            ++counts.failed;
        }
    }
    if (counts == Summary{}) {
        return std::nullopt;
    }
    return counts;
}

std::string RunReconciliation::notificationTitle(std::int64_t installed, std::int64_t waiting,
                                                 std::int64_t skipped, std::int64_t failed,
                                                 std::int64_t installsWhenQuit) {
    // The same title as an unattended run's notification.
    return UnattendedRunTally{installed, waiting, skipped, failed, installsWhenQuit, 0}
        .notificationTitle();
}

std::optional<std::string> RunReconciliation::failureToShow(
    const std::vector<std::string>& failures, const Texts& names,
    const std::function<bool(const std::string&)>& listed) {
    const std::string* best = nullptr;
    const std::string* bestKey = nullptr;
    for (const std::string& id : failures) {
        if (!listed || !listed(id)) {
            continue;
        }
        const auto name = names.find(id);
        const std::string* key = name != names.end() ? &name->second : &id;
        if (best == nullptr || *key < *bestKey || (*key == *bestKey && id < *best)) {
            best = &id;
            bestKey = key;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return *best;
}

std::vector<RemoteRelease> RollbackOffer::choosable(const std::vector<RemoteRelease>& from,
                                                    const InstalledApp& installed) {
    const std::string installedBuild = unicode::trimWhitespaceAndNewlines(installed.buildVersion);
    const auto installedSplit = AppVersion::splitMarketingAndBuild(installed.shortVersion);
    std::vector<RemoteRelease> releases;
    for (const RemoteRelease& release : from) {
        if (release.versionIsBuildNumber.value_or(false)) {
            continue;
        }
        if (installedBuild.empty() &&
            equalVersions(installed.shortVersion, release.latestVersion)) {
            continue;  // nothing tells this release from the installed copy
        }
        const auto releaseSplit = AppVersion::splitMarketingAndBuild(release.latestVersion);
        std::string releaseBuild =
            unicode::trimWhitespaceAndNewlines(release.buildVersion.value_or(""));
        if (releaseBuild.empty() && releaseSplit.build) {
            releaseBuild = *releaseSplit.build;
        }
        const auto order =
            AppVersion::compare(installedSplit.marketing, buildOrNone(installedBuild),
                                releaseSplit.marketing, buildOrNone(releaseBuild));
        const bool older =
            order == ComparisonResult::descending ||
            (order == ComparisonResult::same && !installedBuild.empty() && !releaseBuild.empty() &&
             AppVersion::compare(installedBuild, releaseBuild) == ComparisonResult::descending);
        if (older) {
            releases.push_back(release);
        }
    }
    return releases;
}

}  // namespace quellmark
