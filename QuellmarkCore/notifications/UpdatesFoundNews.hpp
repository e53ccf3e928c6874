#pragma once
// When the updates-found notice says something new, and when the weekly digest is due. A version
// already announced is not news, nor is one that was already waiting before the check; a check in
// quiet hours or one that reached no source announces nothing and leaves the baseline alone. The
// caller loads and stores the preference fields (`announcedUpdates`, `notifiableCheckWaiting`,
// `lastDigestAt`) and posts through the `Notifier`; nothing here touches a file.
// Thread contract: pure functions over plain maps; any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/support/Calendar.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

struct ScanResult;
struct UpdatePreferences;

namespace UpdatesFoundNews {

/// Application id to version text.
using VersionMap = std::map<std::string, std::string>;

struct CheckNews {
    bool announces = false;              // a notice is due for this check
    std::optional<VersionMap> baseline;  // what to keep as the baseline after it
    friend bool operator==(const CheckNews&, const CheckNews&) = default;
};

/// Each update's id to its offered version; the first of an id counts.
VersionMap versions(const std::vector<AvailableUpdate>& updates);
/// The versions of the updates that count toward the badge at `now`.
VersionMap waiting(const ScanResult& scan, const UpdatePreferences& preferences, Date now);
/// Some waiting version was not announced (compared as versions).
bool hasUnannounced(const VersionMap& waiting, const VersionMap& announced);
/// Some waiting version new against the last scan was not announced.
bool hasNews(const VersionMap& waiting, const VersionMap& lastScan, const VersionMap& announced);
/// The decision after one check: nothing, and the baseline kept, in quiet hours or when the check
/// answered nothing; otherwise the news against the baseline (else the scan before) and the
/// waiting versions as the new baseline.
CheckNews afterCheck(const VersionMap& waiting, bool quiet,
                     const std::optional<VersionMap>& baseline, const VersionMap& scanBefore,
                     const VersionMap& announced, bool answeredNothing);
/// `announced` with `versions` written in, kept to `installedApps` when they are given.
VersionMap remembering(const VersionMap& versions, const VersionMap& announced,
                       const std::optional<std::set<std::string>>& installedApps);

}  // namespace UpdatesFoundNews

namespace DigestSchedule {
/// Never sent, or last sent before the start of the latest day that is `weekday` (1 Sunday to 7
/// Saturday; a value outside that range reads as Monday, the default).
bool isDue(std::optional<Date> lastDigest, Date now, std::int64_t weekday,
           const Calendar& calendar);
}  // namespace DigestSchedule

}  // namespace quellmark
