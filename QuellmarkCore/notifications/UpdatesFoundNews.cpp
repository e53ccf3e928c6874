#include "QuellmarkCore/notifications/UpdatesFoundNews.hpp"

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/viewmodels/AppListModel.hpp"

namespace quellmark {

namespace UpdatesFoundNews {

namespace {

bool sameAnnouncedVersion(const std::string& a, const std::string& b) {
    return AppVersion::compare(a, b) == ComparisonResult::same;
}

/// The entries of `waiting` the reference does not hold at the same version.
VersionMap freshAgainst(const VersionMap& waiting, const VersionMap& reference) {
    VersionMap fresh;
    for (const auto& [id, version] : waiting) {
        const auto known = reference.find(id);
        if (known == reference.end() || !sameAnnouncedVersion(known->second, version)) {
            fresh.emplace(id, version);
        }
    }
    return fresh;
}

}  // namespace

VersionMap versions(const std::vector<AvailableUpdate>& updates) {
    VersionMap map;
    for (const AvailableUpdate& update : updates) {
        map.emplace(update.app.id, update.release.latestVersion);
    }
    return map;
}

VersionMap waiting(const ScanResult& scan, const UpdatePreferences& preferences, Date now) {
    return versions(AppListModel::countedUpdates(scan, preferences, {}, now));
}

bool hasUnannounced(const VersionMap& waiting, const VersionMap& announced) {
    return !freshAgainst(waiting, announced).empty();
}

bool hasNews(const VersionMap& waiting, const VersionMap& lastScan, const VersionMap& announced) {
    return hasUnannounced(freshAgainst(waiting, lastScan), announced);
}

CheckNews afterCheck(const VersionMap& waiting, bool quiet,
                     const std::optional<VersionMap>& baseline, const VersionMap& scanBefore,
                     const VersionMap& announced, bool answeredNothing) {
    if (quiet || answeredNothing) {
        return {false, baseline};
    }
    const VersionMap& reference = baseline ? *baseline : scanBefore;
    return {hasNews(waiting, reference, announced), waiting};
}

VersionMap remembering(const VersionMap& versions, const VersionMap& announced,
                       const std::optional<std::set<std::string>>& installedApps) {
    VersionMap merged = announced;
    for (const auto& [id, version] : versions) {
        merged.insert_or_assign(id, version);
    }
    if (installedApps) {
        std::erase_if(merged,
                      [&](const auto& entry) { return !installedApps->contains(entry.first); });
    }
    return merged;
}

}  // namespace UpdatesFoundNews

namespace DigestSchedule {

bool isDue(std::optional<Date> lastDigest, Date now, std::int64_t weekday,
           const Calendar& calendar) {
    if (!lastDigest) {
        return true;
    }
    // Only a hand-edited file holds another value; it reads as the settings' default, Monday.
    const std::int64_t digestDay = weekday >= 1 && weekday <= 7 ? weekday : 2;
    const Date startOfToday = calendar.startOfDay(now);
    const std::int64_t today = calendar.weekday(startOfToday);
    const int back = static_cast<int>((today - digestDay + 7) % 7);
    const auto latestDigestDay = calendar.addingDays(startOfToday, -back);
    if (!latestDigestDay) {
        return true;
    }
    return *lastDigest < *latestDigestDay;
}

}  // namespace DigestSchedule

}  // namespace quellmark
