#include "QuellmarkCore/schedules/QuietHours.hpp"

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {

bool QuietHours::isQuiet(bool enabled, std::int64_t start, std::int64_t end, Date date,
                         const Calendar& calendar) {
    if (!enabled || start == end) {
        return false;
    }
    const std::int64_t hour = calendar.hour(date);
    if (start < end) {
        return start <= hour && hour < end;
    }
    return hour >= start || hour < end;
}

bool QuietHours::isQuiet(const UpdatePreferences& preferences, Date date,
                         const Calendar& calendar) {
    return isQuiet(preferences.quietHoursEnabled, preferences.quietHoursStart,
                   preferences.quietHoursEnd, date, calendar);
}

bool UndoEligibility::canUndo(std::optional<std::string_view> recordedTo,
                              std::optional<std::string_view> installedNow) {
    if (!recordedTo || recordedTo->empty() || !installedNow || installedNow->empty()) {
        return true;
    }
    return AppVersion::compare(*recordedTo, *installedNow) == ComparisonResult::same;
}

}  // namespace quellmark
