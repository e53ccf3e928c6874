#include "QuellmarkCore/viewmodels/AppListModel.hpp"

#include "QuellmarkCore/models/AppNameOrder.hpp"
#include "QuellmarkCore/models/VersionJump.hpp"
#include "QuellmarkCore/preferences/FinderTagIgnore.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/versions/VersionText.hpp"
#include "QuellmarkCore/viewmodels/DigestModel.hpp"
#include "QuellmarkCore/viewmodels/SearchText.hpp"

#include <algorithm>
#include <map>

namespace quellmark {
namespace vt = versiontext;

std::string AppListModel::versionFirst(std::string_view sentence, std::string_view installed) {
    std::string version = unicode::trimWhitespace(installed);
    if (version.empty()) {
        return std::string(sentence);
    }
    version += " \u00B7 ";
    version += sentence;
    return version;
}

std::string AppListModel::selfUpdatingRowSentence(std::string_view latest,
                                                  std::string_view installed) {
    const auto sentence =
        vt::fillIn(tr("Updates itself, latest {0}, numbered differently"), {latest});
    return versionFirst(sentence, installed);
}

bool AppListModel::updatesItself(const Row& row) {
    return row.kind == Row::Kind::selfUpdating || (row.update && row.update->selfUpdatingHint);
}

bool AppListModel::updatesItself(const AvailableUpdate& update) {
    return update.selfUpdatingHint;
}

std::vector<AppListModel::Row> AppListModel::listed(const std::vector<Row>& rows,
                                                    const UpdatePreferences& preferences,
                                                    Date now) {
    std::vector<Row> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        if (row.kind != Row::Kind::updateAvailable || !row.update ||
            preferences.shouldOffer(*row.update, now)) {
            out.push_back(row);
            continue;
        }
        Row current;
        current.app = row.app;
        current.kind = Row::Kind::upToDate;
        current.update = row.update;
        current.failedSources = row.failedSources;
        out.push_back(std::move(current));
    }
    return out;
}

namespace {

bool matchesQuery(const AppListModel::Row& row, std::string_view query) {
    const auto contains = [&](std::string_view text) {
        return unicode::lowercased(text).find(query) != std::string::npos;
    };
    return contains(row.app.displayName()) || contains(row.app.name) || contains(row.app.id);
}

std::vector<AppListModel::Section> sourceSections(const std::vector<AppListModel::Row>& rows) {
    std::vector<AppListModel::Section> sections;
    for (auto& [channel, group] : DigestModel::bySource(rows, [](const AppListModel::Row& row) {
             return DigestModel::channel(row);
         })) {
        sections.push_back({displayName(channel), std::move(group), std::nullopt});
    }
    return sections;
}

std::vector<AppListModel::Section> statusSections(const std::vector<AppListModel::Row>& rows) {
    std::map<AppListStatus::Value, std::vector<AppListModel::Row>> groups;
    for (const auto& row : rows) {
        groups[AppListStatus::of(row).value].push_back(row);
    }
    std::vector<AppListModel::Section> sections;
    for (const AppListStatus status : AppListStatus::allCases) {
        if (auto found = groups.find(status.value); found != groups.end()) {
            sections.push_back({status.title(), std::move(found->second), status});
        }
    }
    return sections;
}

}  // namespace

std::vector<AppListModel::Section> AppListModel::build(const ScanResult& scan,
                                                       std::string_view filter,
                                                       const UpdatePreferences& preferences,
                                                       bool groupedBySource, bool groupedByStatus,
                                                       AppListShow showing,
                                                       bool hidingSelfUpdating, Date now) {
    const std::string query = SearchText::query(filter, SearchText::Trim::spacesAndTabs);
    std::vector<Row> rows = listed(scan.statuses, preferences, now);
    std::erase_if(rows, [&](const Row& row) {
        return (!query.empty() && !matchesQuery(row, query)) ||
               (hidingSelfUpdating && updatesItself(row)) || !showing.shows(row);
    });
    rows = AppNameOrder::sorted(std::move(rows));
    if (groupedBySource) {
        return sourceSections(rows);
    }
    if (groupedByStatus) {
        return statusSections(rows);
    }
    if (rows.empty()) {
        return {};
    }
    return {Section{std::string(), std::move(rows), std::nullopt}};
}

std::vector<AppListModel::Section> AppListModel::narrowed(const std::vector<Section>& sections,
                                                          std::optional<UpdateChannel> source) {
    if (!source) {
        return sections;
    }
    std::vector<Section> out;
    for (const auto& section : sections) {
        Section kept{section.title, {}, section.status};
        std::copy_if(section.rows.begin(), section.rows.end(), std::back_inserter(kept.rows),
                     [&](const Row& row) { return DigestModel::channel(row) == *source; });
        if (!kept.rows.empty()) {
            out.push_back(std::move(kept));
        }
    }
    return out;
}

std::optional<std::vector<AppListModel::Row>> AppListModel::flatRows(
    const std::vector<Section>& sections) {
    if (sections.size() == 1 && sections.front().title.empty()) {
        return sections.front().rows;
    }
    return std::nullopt;
}

std::optional<AvailableUpdate> AppListModel::shortcutUpdate(const Row& row,
                                                            const UpdatePreferences& preferences,
                                                            const StoreInApp& storeInApp) {
    if (!row.update || VersionJump::isImplausible(*row.update) ||
        preferences.ignoredBundleIDs.contains(row.app.id) ||
        FinderTagIgnore::matchingTag(row.app.finderTags, preferences.ignoredFinderTags)) {
        return std::nullopt;
    }
    const AvailableUpdate& update = *row.update;
    if (row.app.hasMASReceipt || update.channel == UpdateChannel::appStore) {
        if (storeInApp && storeInApp(update)) {
            return update;
        }
        return std::nullopt;
    }
    if (update.canInstall() && !row.app.isSetappManaged) {
        return update;
    }
    return std::nullopt;
}

std::vector<std::string> AppListModel::actionTargets(std::string_view clicked,
                                                     const Selection& selection) {
    if (selection.size() >= 2 && selection.contains(clicked)) {
        return {selection.begin(), selection.end()};
    }
    return {std::string(clicked)};
}

}  // namespace quellmark
