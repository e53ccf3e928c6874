#include "QuellmarkCore/schedules/CheckSchedule.hpp"

#include <algorithm>
#include <chrono>

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/schedules/QuietHours.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

namespace {

double secondsBetween(Date from, Date to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

std::string label(CheckInterval interval) {
    switch (interval) {
        case CheckInterval::everyHour:
            return tr("Every hour");
        case CheckInterval::everyThreeHours:
            return tr("Every 3 hours");
        case CheckInterval::everySixHours:
            return tr("Every 6 hours");
        case CheckInterval::everyTwelveHours:
            return tr("Every 12 hours");
        case CheckInterval::daily:
            return tr("Daily");
        case CheckInterval::weekly:
            return tr("Weekly");
    }
    return tr("Daily");
}

CheckInterval checkIntervalFromStoredHours(std::int64_t storedHours) {
    return checkIntervalFromRawValue(storedHours).value_or(CheckInterval::daily);
}

std::optional<CheckInterval> checkIntervalFromRawValue(std::int64_t value) {
    for (const auto interval : kAllCheckIntervals) {
        if (hours(interval) == value) {
            return interval;
        }
    }
    return std::nullopt;
}

DailyCheckTime DailyCheckTime::at(std::int64_t hour, std::int64_t minute) {
    return {static_cast<int>(std::clamp<std::int64_t>(hour, 0, 23)),
            static_cast<int>(std::clamp<std::int64_t>(minute, 0, 59))};
}

DailyCheckTime DailyCheckTime::fromMinutesAfterMidnight(std::int64_t minutes) {
    // The remainder is taken first, so no value near the integer limits can overflow.
    std::int64_t r = minutes % 1440;
    if (r < 0) {
        r += 1440;
    }
    return {static_cast<int>(r / 60), static_cast<int>(r % 60)};
}

DailyCheckTime DailyCheckTime::of(Date date, const Calendar& calendar) {
    const auto parts = calendar.components(date);
    return at(parts.hour, parts.minute);
}

Date DailyCheckTime::dateOnDayOf(Date day, const Calendar& calendar) const {
    const Date start = calendar.startOfDay(day);
    return calendar.settingTime(start, hour, minute).value_or(start);
}

std::array<CheckScheduleOption, 7> CheckScheduleOption::all() {
    std::array<CheckScheduleOption, 7> options{};
    for (std::size_t i = 0; i < kAllCheckIntervals.size(); ++i) {
        options[i] = interval(kAllCheckIntervals[i]);
    }
    options[6] = setTime();
    return options;
}

std::string CheckScheduleOption::label() const {
    if (isSetTime()) {
        return tr("Once a day at a set time");
    }
    return quellmark::label(std::get<CheckInterval>(value));
}

CheckInterval checkInterval(const UpdatePreferences& preferences) {
    return checkIntervalFromStoredHours(preferences.checkIntervalHours);
}

CheckScheduleOption checkScheduleOption(const UpdatePreferences& preferences) {
    if (preferences.checksAtSetTime) {
        return CheckScheduleOption::setTime();
    }
    return CheckScheduleOption::interval(checkInterval(preferences));
}

void setCheckScheduleOption(UpdatePreferences& preferences, const CheckScheduleOption& option) {
    if (option.isSetTime()) {
        preferences.checksAtSetTime = true;
        preferences.checkIntervalHours = hours(CheckInterval::daily);
        return;
    }
    preferences.checksAtSetTime = false;
    preferences.checkIntervalHours = hours(std::get<CheckInterval>(option.value));
}

std::optional<DailyCheckTime> dailyCheckTime(const UpdatePreferences& preferences) {
    if (!preferences.checksAtSetTime) {
        return std::nullopt;
    }
    return DailyCheckTime::fromMinutesAfterMidnight(preferences.checkTimeMinutes);
}

Date DailyCheckSchedule::latestSlot(Date atOrBefore, const DailyCheckTime& time,
                                    const Calendar& calendar) {
    const Date today = time.dateOnDayOf(atOrBefore, calendar);
    if (today <= atOrBefore) {
        return today;
    }
    const Date yesterday =
        calendar.addingDays(calendar.startOfDay(atOrBefore), -1).value_or(atOrBefore);
    return time.dateOnDayOf(yesterday, calendar);
}

Date DailyCheckSchedule::nextSlot(Date after, const DailyCheckTime& time,
                                  const Calendar& calendar) {
    const Date today = time.dateOnDayOf(after, calendar);
    if (today > after) {
        return today;
    }
    const Date tomorrow = calendar.addingDays(calendar.startOfDay(after), 1).value_or(after);
    return time.dateOnDayOf(tomorrow, calendar);
}

bool DailyCheckSchedule::isDue(std::optional<Date> lastCheck, Date now, const DailyCheckTime& time,
                               const Calendar& calendar) {
    if (!lastCheck || *lastCheck > now) {
        return true;
    }
    return *lastCheck < latestSlot(now, time, calendar);
}

double DailyCheckSchedule::wait(std::optional<Date> lastCheck, Date now, const DailyCheckTime& time,
                                const Calendar& calendar) {
    if (isDue(lastCheck, now, time, calendar)) {
        return 0;
    }
    return std::min(pollSeconds, secondsBetween(now, nextSlot(now, time, calendar)));
}

bool DailyCheckSchedule::fallsInQuietHours(const DailyCheckTime& time,
                                           const UpdatePreferences& preferences,
                                           const Calendar& calendar) {
    const Date reference = dates::fromSecondsSinceReferenceDate(0);
    return QuietHours::isQuiet(preferences, time.dateOnDayOf(reference, calendar), calendar);
}

double ScheduledCheckTiming::interval(std::int64_t hours) {
    return static_cast<double>(hours) * 3600;
}

double ScheduledCheckTiming::tolerance(std::int64_t hours) {
    return interval(hours) * 0.25;
}

double ScheduledCheckTiming::earliestRun(std::int64_t hours) {
    return interval(hours) - 0.25 * interval(hours);
}

bool ScheduledCheckTiming::catchUpIsDue(std::optional<Date> lastCheck, Date now,
                                        std::int64_t intervalHours) {
    if (!lastCheck) {
        return true;
    }
    const double elapsed = secondsBetween(*lastCheck, now);
    return elapsed < 0 || elapsed >= earliestRun(intervalHours);
}

WakeDeferral::Action WakeDeferral::checkFellDue(const WakeReading& reading) {
    if (reading.isFullyAwake()) {
        owed = false;
        return Action::runNow;
    }
    owed = true;
    return Action::waitForFullWake;
}

WakeDeferral::Action WakeDeferral::woke(const WakeReading& reading) {
    if (reading.isFullyAwake() && owed) {
        owed = false;
        return Action::runAfterSettling;
    }
    return Action::nothing;
}

bool SystemStatusPolicy::rereads(Moment moment) {
    return moment != Moment::environmentPublished;
}

}  // namespace quellmark
