#pragma once
// When a background check is due: every so many hours, or once a day at a set time; the catch-up
// at launch for a check missed while the program was closed; the check put off until the Mac is
// fully awake; and when a held reading of a system status is read again.
//
// Everything is a value or a pure test: the clock, the calendar and the last check are passed in.
// `WakeDeferral` is the one value with state, kept by its owner.
// Thread contract: plain values and pure functions; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "QuellmarkCore/support/Calendar.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

struct UpdatePreferences;

enum class CheckInterval : std::int64_t {
    everyHour = 1,
    everyThreeHours = 3,
    everySixHours = 6,
    everyTwelveHours = 12,
    daily = 24,
    weekly = 168,
};
inline constexpr std::array<CheckInterval, 6> kAllCheckIntervals = {
    CheckInterval::everyHour,        CheckInterval::everyThreeHours, CheckInterval::everySixHours,
    CheckInterval::everyTwelveHours, CheckInterval::daily,           CheckInterval::weekly};
inline constexpr CheckInterval kDefaultCheckInterval = CheckInterval::daily;

constexpr std::int64_t hours(CheckInterval interval) {
    return static_cast<std::int64_t>(interval);
}
/// "Every hour", "Every 3 hours", …, "Daily", "Weekly".
std::string label(CheckInterval interval);
/// A stored number of hours: 1, 3, 6, 12 and 168 their cases, anything else `daily`.
CheckInterval checkIntervalFromStoredHours(std::int64_t storedHours);
/// Exactly these hours; none for any other value.
std::optional<CheckInterval> checkIntervalFromRawValue(std::int64_t hours);

struct DailyCheckTime {
    int hour = 9;
    int minute = 0;

    /// Clamped to 0-23 and 0-59.
    static DailyCheckTime at(std::int64_t hour, std::int64_t minute);
    /// Wrapped into one day: -1 is 23:59, 1440 is 0:00.
    static DailyCheckTime fromMinutesAfterMidnight(std::int64_t minutes);
    /// The hour and minute of `date` in the calendar.
    static DailyCheckTime of(Date date, const Calendar& calendar);

    std::int64_t minutesAfterMidnight() const { return hour * 60 + minute; }
    /// This time on the day of `day`; a time a clock change skips moves to the next that exists,
    /// a repeated one takes its first occurrence; the start of that day when none can be made.
    Date dateOnDayOf(Date day, const Calendar& calendar) const;

    friend bool operator==(const DailyCheckTime&, const DailyCheckTime&) = default;
};

/// Every so many hours, or once a day at a set time.
struct CheckScheduleOption {
    struct SetTime {
        friend bool operator==(const SetTime&, const SetTime&) = default;
    };
    std::variant<CheckInterval, SetTime> value;

    static CheckScheduleOption interval(CheckInterval i) { return {i}; }
    static CheckScheduleOption setTime() { return {SetTime{}}; }
    bool isSetTime() const { return std::holds_alternative<SetTime>(value); }

    /// The six intervals in order, then the set time.
    static std::array<CheckScheduleOption, 7> all();
    /// The interval's label, or "Once a day at a set time".
    std::string label() const;

    friend bool operator==(const CheckScheduleOption&, const CheckScheduleOption&) = default;
};

// The schedule as the preferences hold it (`checkIntervalHours`, `checksAtSetTime`,
// `checkTimeMinutes`).
CheckInterval checkInterval(const UpdatePreferences& preferences);
CheckScheduleOption checkScheduleOption(const UpdatePreferences& preferences);
/// The set time gives 24 hours and the switch on; an interval its hours and the switch off. The
/// time of day is left alone.
void setCheckScheduleOption(UpdatePreferences& preferences, const CheckScheduleOption& option);
/// The set time when checks run at one, else none.
std::optional<DailyCheckTime> dailyCheckTime(const UpdatePreferences& preferences);

namespace DailyCheckSchedule {
/// The longest wait between two due tests.
inline constexpr double pollSeconds = 60;

Date latestSlot(Date atOrBefore, const DailyCheckTime& time, const Calendar& calendar);
Date nextSlot(Date after, const DailyCheckTime& time, const Calendar& calendar);
/// Never checked, a last check in the future (the clock went back), or one before the latest slot.
bool isDue(std::optional<Date> lastCheck, Date now, const DailyCheckTime& time,
           const Calendar& calendar);
/// 0 when due; else up to 60 seconds, never past the next slot.
double wait(std::optional<Date> lastCheck, Date now, const DailyCheckTime& time,
            const Calendar& calendar);
/// The set time's hour lies in the preferences' quiet hours.
bool fallsInQuietHours(const DailyCheckTime& time, const UpdatePreferences& preferences,
                       const Calendar& calendar);
}  // namespace DailyCheckSchedule

namespace ScheduledCheckTiming {
double interval(std::int64_t hours);
/// A quarter of the interval.
double tolerance(std::int64_t hours);
/// Three quarters of the interval.
double earliestRun(std::int64_t hours);
/// At launch: never checked, a last check in the future, or three quarters of the interval gone.
bool catchUpIsDue(std::optional<Date> lastCheck, Date now, std::int64_t intervalHours);
}  // namespace ScheduledCheckTiming

struct WakeReading {
    bool graphicsAvailable = false;
    bool sessionOnConsole = false;
    static constexpr WakeReading awake() { return {true, true}; }
    bool isFullyAwake() const { return graphicsAvailable && sessionOnConsole; }
    friend bool operator==(const WakeReading&, const WakeReading&) = default;
};

/// A scheduled check that fell due while the Mac was not fully awake is owed, once, until it is.
struct WakeDeferral {
    enum class Action { runNow, waitForFullWake, runAfterSettling, nothing };
    static constexpr double settleSeconds = 30;

    bool owed = false;

    Action checkFellDue(const WakeReading& reading);
    Action woke(const WakeReading& reading);

    friend bool operator==(const WakeDeferral&, const WakeDeferral&) = default;
};

namespace SystemStatusPolicy {
enum class Moment { appeared, becameActive, changedHere, environmentPublished };
inline constexpr std::array<Moment, 4> allMoments = {
    Moment::appeared, Moment::becameActive, Moment::changedHere, Moment::environmentPublished};
/// A held system status is read again when shown, on activation and after a change made here,
/// not merely because shared state was published.
bool rereads(Moment moment);
}  // namespace SystemStatusPolicy

}  // namespace quellmark
