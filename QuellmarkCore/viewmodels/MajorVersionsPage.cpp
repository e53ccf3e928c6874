#include "QuellmarkCore/viewmodels/MajorVersionsPage.hpp"

#include <set>

#include "QuellmarkCore/models/AnnouncedUpgrade.hpp"
#include "QuellmarkCore/preferences/FinderTagIgnore.hpp"
#include "QuellmarkCore/support/Copy.hpp"

namespace quellmark {

MajorVersionsPage::MajorVersionsPage(const Digest& digest, const Statuses& statuses,
                                     const UpdatePreferences& preferences, Date now)
    : updates(digest.majorUpgrades(
          Digest::Settled(preferences.routineMajorBumps.begin(), preferences.routineMajorBumps.end()))),
      waitingUpdates(digest.waitingCount(updates)) {
    for (const auto& status : statuses) {
        if (announcesSeparateUpgrade(status, preferences, statuses, now)) {
            announced.push_back(status);
        }
    }
}

bool MajorVersionsPage::announcesSeparateUpgrade(const ScanResult::StoredStatus& status,
                                                 const UpdatePreferences& preferences,
                                                 const Statuses& among, Date now) {
    if (status.kind != ScanResult::StoredStatus::Kind::upToDate || status.update) {
        return false;
    }
    const std::string& id = status.app.id;
    if (preferences.ignoredBundleIDs.contains(id) ||
        FinderTagIgnore::matchingTag(status.app.finderTags, preferences.ignoredFinderTags)) {
        return false;
    }
    std::optional<AnnouncedUpgrade> announcement;
    if (status.sourceReports) {
        for (const auto& report : *status.sourceReports) {
            if (report.announcedUpgrade) {
                announcement = report.announcedUpgrade;
                break;
            }
        }
    }
    const auto row = status.announcementRow();
    const auto shown = AnnouncedUpgrade::shown(announcement, row);
    if (!shown) {
        return false;
    }
    const auto hold = preferences.holds.find(id);
    if (hold != preferences.holds.end() && hold->second.blocks(shown->version, now)) {
        return false;
    }
    std::vector<AnnouncedUpgrade::Row> rows;
    rows.reserve(among.size());
    for (const auto& other : among) {
        rows.push_back(other.announcementRow());
    }
    return !AnnouncedUpgrade::successorInstalled(row, rows);
}

MajorVersionsPage::Statuses MajorVersionsPage::rows(const Statuses& statuses) const {
    std::set<std::string, std::less<>> ids;
    for (const auto& update : updates) {
        ids.insert(update.app.id);
    }
    Statuses listed;
    for (const auto& status : statuses) {
        if (ids.contains(status.app.id)) {
            listed.push_back(status);
        }
    }
    listed.insert(listed.end(), announced.begin(), announced.end());
    return listed;
}

std::string MajorVersionsPage::subtitle(const Statuses& shown, const Digest& digest) {
    std::vector<AvailableUpdate> offered;
    std::int64_t upgrades = 0;
    for (const auto& status : shown) {
        if (status.update) {
            offered.push_back(*status.update);
        } else {
            ++upgrades;
        }
    }
    const auto waiting = static_cast<std::int64_t>(digest.waitingCount(offered));
    if (upgrades == 0) {
        return Copy::updates(waiting);
    }
    if (waiting == 0) {
        return Copy::upgrades(upgrades);
    }
    return Copy::updates(waiting) + " \u00B7 " + Copy::upgrades(upgrades);
}

}  // namespace quellmark
