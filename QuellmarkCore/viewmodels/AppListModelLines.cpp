// The failure subtitle and the resting line of an All Apps row.
#include "QuellmarkCore/viewmodels/AppListModel.hpp"
#include "QuellmarkCore/viewmodels/ManagedNewestVersionRows.hpp"

#include "QuellmarkCore/models/AdobeElements.hpp"
#include "QuellmarkCore/models/AnnouncedUpgrade.hpp"
#include "QuellmarkCore/models/PlaceholderVersion.hpp"
#include "QuellmarkCore/models/VersionJump.hpp"
#include "QuellmarkCore/preferences/HomebrewSettings.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/viewmodels/InspectorCrowdNote.hpp"
#include "QuellmarkCore/viewmodels/StoreHeldBack.hpp"
#include "QuellmarkCore/viewmodels/UncoveredList.hpp"

#include <algorithm>
#include <variant>

namespace quellmark {

std::optional<std::string> AppListModel::failureSubtitle(const Row& row) {
    if (row.kind != Row::Kind::checkFailed) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const auto& failed : row.failedSources) {
        const auto channel = updateChannelFromRawValue(failed);
        std::string name = channel ? displayName(*channel) : failed;
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
        }
    }
    if (names.empty()) {
        return row.errorDescription;
    }
    if (names.size() == 1 && row.sourceReports) {
        for (const auto& report : *row.sourceReports) {
            const auto* failed = std::get_if<SourceReport::Outcome::Failed>(&report.outcome.value);
            if (failed && std::find(row.failedSources.begin(), row.failedSources.end(),
                                    rawValue(report.channel)) != row.failedSources.end()) {
                return wording::filled("Could not check %@: %@", {names.front(), failed->reason});
            }
        }
    }
    std::string joined = tr("Could not check: ");
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            joined += ", ";
        }
        joined += names[i];
    }
    return joined;
}

namespace {

using Row = AppListModel::Row;
using RestingLine = AppListModel::RestingLine;

/// The line with the installed version in front.
RestingLine first(const Row& row, std::string_view text) {
    return {AppListModel::versionFirst(text, row.app.shortVersion), false, std::nullopt};
}

std::optional<RestingLine> upToDateLine(const Row& row, bool onMajorVersions) {
    const auto announcement = row.announcementRow();
    if (onMajorVersions) {
        if (const auto line = AnnouncedUpgrade::pageLine(announcement)) {
            return first(row, *line);
        }
    }
    if (const auto line = AnnouncedUpgrade::rowLine(announcement)) {
        return first(row, *line);
    }
    if (PlaceholderVersion::comparesNothing(row.app)) {
        return first(row, PlaceholderVersion::rowLine());
    }
    return first(row, tr("Up to date"));
}

std::optional<RestingLine> managedLine(const Row& row) {
    if (row.managedBy) {
        if (row.managedBy->isDiscontinued()) {
            return first(row, tr("No longer updated by its developer"));
        }
        if (row.managedBy->isCompanyInternal()) {
            return first(row, tr("Marked as internal by its developer"));
        }
        if (row.managedBy->isDevelopmentBuild()) {
            return first(row, tr("Your own development build"));
        }
    }
    if (const auto line = StoreHeldBack::rowLine(row)) {
        return first(row, *line);
    }
    if (const auto line = ManagedNewestVersion::rowLine(row)) {
        return first(row, *line);
    }
    const std::string manager = row.managedBy ? row.managedBy->updaterName() : tr("the App Store");
    RestingLine line = first(row, wording::filled("Managed by %@", {manager}));
    std::optional<ManagedUpdater> vendorUpdater;
    if (row.managedBy) {
        if (const auto* vendor = std::get_if<ManagedSource::Vendor>(&row.managedBy->value())) {
            vendorUpdater = vendor->updater;
        }
    }
    line.help = AdobeElements::explainer(row.app.bundleID, row.app.displayName(), vendorUpdater);
    return line;
}

std::optional<RestingLine> selfUpdatingLine(const Row& row) {
    if (row.latestSelfUpdating) {
        const std::string& latest = *row.latestSelfUpdating;
        if (VersionJump::isImplausible(row.app, latest)) {
            return RestingLine{AppListModel::selfUpdatingRowSentence(latest, row.app.shortVersion),
                               false, std::nullopt};
        }
        if (VersionJump::selfUpdatingSourceIsCurrent(row.app, latest)) {
            return first(row, tr("Updates itself, up to date"));
        }
        return first(row, wording::filled("Updates itself, latest %@", {latest}));
    }
    if (const auto line = InspectorModel::selfUpdatingCrowdNote(row)) {
        return first(row, *line);
    }
    return first(row, tr("Updates itself"));
}

std::optional<RestingLine> uncoveredLine(const Row& row,
                                         const std::optional<std::string>& requestLine) {
    if (const auto line = HomebrewForOtherApps::uncoveredRowLine(row)) {
        return RestingLine{
            *line, false,
            tr("Homebrew has this app, and Settings has Homebrew turned off for apps it didn't "
               "install, so Quellmark does not use it. No other source Quellmark checks has the "
               "app. Use Homebrew for apps it didn't install is in Settings, under Updates, "
               "behind Advanced.")};
    }
    if (auto line = UncoveredList::unidentifiedRowLine(row)) {
        return RestingLine{std::move(*line), false, std::nullopt};
    }
    if (requestLine) {
        return first(row, *requestLine);
    }
    if (auto line = UncoveredList::unsignedRowLine(row)) {
        return RestingLine{std::move(*line), false, std::nullopt};
    }
    return first(row, tr("No source yet"));
}

}  // namespace

std::optional<AppListModel::RestingLine> AppListModel::restingLine(
    const Row& row, const std::optional<std::string>& hold,
    const std::optional<std::string>& requestLine, bool onMajorVersions) {
    if (const auto subtitle = failureSubtitle(row)) {
        RestingLine line = first(row, *subtitle);
        line.warns = true;
        return line;
    }
    if (hold) {
        return first(row, *hold);
    }
    switch (row.kind) {
    case Row::Kind::upToDate: return upToDateLine(row, onMajorVersions);
    case Row::Kind::updateAvailable: return std::nullopt;
    case Row::Kind::managed: return managedLine(row);
    case Row::Kind::selfUpdating: return selfUpdatingLine(row);
    case Row::Kind::checkFailed: {
        RestingLine line = first(row, row.errorDescription.value_or(tr("The last update check failed")));
        line.warns = true;
        return line;
    }
    case Row::Kind::uncovered: return uncoveredLine(row, requestLine);
    }
    return std::nullopt;
}

}  // namespace quellmark
