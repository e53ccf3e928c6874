#include "QuellmarkCore/schedules/CheckSchedule.hpp"
#include "QuellmarkCore/schedules/QuietHours.hpp"

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quellmark {
namespace {

using namespace std::chrono_literals;

const Calendar& berlin() {
    static const Calendar calendar = Calendar::inZone("Europe/Berlin");
    return calendar;
}

// A local wall time in Berlin.
Date local(int year, int month, int day, int hour, int minute, int second = 0) {
    return berlin().date({year, month, day, hour, minute, second}).value();
}

TEST(QuietHours, SpansOfWholeLocalHours) {
    const struct {
        int start, end, hour, minute;
        bool quiet;
    } cases[] = {
        {22, 7, 22, 0, true}, {22, 7, 23, 59, true}, {22, 7, 0, 0, true},    {22, 7, 6, 59, true},
        {22, 7, 7, 0, false}, {22, 7, 12, 0, false}, {22, 7, 21, 59, false}, {1, 5, 1, 0, true},
        {1, 5, 4, 59, true},  {1, 5, 5, 0, false},   {1, 5, 0, 59, false},   {9, 9, 9, 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.start << "-" << c.end << " at " << c.hour << ":" << c.minute);
        EXPECT_EQ(QuietHours::isQuiet(true, c.start, c.end, local(2026, 6, 1, c.hour, c.minute),
                                      berlin()),
                  c.quiet);
    }
    EXPECT_FALSE(QuietHours::isQuiet(false, 0, 23, local(2026, 6, 1, 12, 0), berlin()));
    // The hour is the calendar's: 21:30 UTC is 23:30 in Berlin in summer.
    EXPECT_TRUE(QuietHours::isQuiet(true, 23, 6,
                                    dates::parseIso8601("2026-06-01T21:30:00Z").value(), berlin()));
}

TEST(UndoEligibility, OnlyAProvedReplacementEndsIt) {
    EXPECT_TRUE(UndoEligibility::canUndo("2.0", std::nullopt));
    EXPECT_TRUE(UndoEligibility::canUndo("", "2.1"));
    EXPECT_TRUE(UndoEligibility::canUndo("2.0", "2.0.0"));
    EXPECT_FALSE(UndoEligibility::canUndo("2.0", "2.1"));
    EXPECT_FALSE(UndoEligibility::canUndo("2.1", "2.0"));
}

TEST(CheckSchedule, IntervalsOptionsAndTheirStoredForm) {
    for (const std::int64_t stored : {24, 0, -5, 2}) {
        EXPECT_EQ(checkIntervalFromStoredHours(stored), CheckInterval::daily);
    }
    EXPECT_EQ(checkIntervalFromStoredHours(168), CheckInterval::weekly);
    EXPECT_FALSE(checkIntervalFromRawValue(2));
    EXPECT_EQ(checkIntervalFromRawValue(24), CheckInterval::daily);
    EXPECT_EQ(label(CheckInterval::everyThreeHours), "Every 3 hours");

    const auto all = CheckScheduleOption::all();
    EXPECT_EQ(all.front(), CheckScheduleOption::interval(CheckInterval::everyHour));
    EXPECT_EQ(all.back().label(), "Once a day at a set time");

    UpdatePreferences preferences;
    preferences.checkIntervalHours = 6;
    preferences.checkTimeMinutes = 2000;
    setCheckScheduleOption(preferences, CheckScheduleOption::setTime());
    EXPECT_EQ(checkScheduleOption(preferences), CheckScheduleOption::setTime());
    EXPECT_EQ(preferences.checkIntervalHours, 24);
    EXPECT_EQ(preferences.checkTimeMinutes, 2000);  // the time of day is left alone
    EXPECT_EQ(dailyCheckTime(preferences), (DailyCheckTime{9, 20}));
    preferences.checksAtSetTime = false;
    EXPECT_EQ(checkScheduleOption(preferences),
              CheckScheduleOption::interval(CheckInterval::daily));
    EXPECT_FALSE(dailyCheckTime(preferences));
    setCheckScheduleOption(preferences, CheckScheduleOption::interval(CheckInterval::weekly));
    EXPECT_EQ(preferences.checkIntervalHours, 168);
    EXPECT_FALSE(preferences.checksAtSetTime);
}

TEST(CheckSchedule, DailyTimesAreClampedOrWrapped) {
    EXPECT_EQ(DailyCheckTime::fromMinutesAfterMidnight(1440), (DailyCheckTime{0, 0}));
    EXPECT_EQ(DailyCheckTime::fromMinutesAfterMidnight(-1), (DailyCheckTime{23, 59}));
    EXPECT_EQ(DailyCheckTime::fromMinutesAfterMidnight(2000), (DailyCheckTime{9, 20}));
    const auto lowest =
        DailyCheckTime::fromMinutesAfterMidnight(std::numeric_limits<std::int64_t>::min());
    EXPECT_GE(lowest.hour, 0);
    EXPECT_LE(lowest.hour, 23);
    const auto highest =
        DailyCheckTime::fromMinutesAfterMidnight(std::numeric_limits<std::int64_t>::max());
    EXPECT_GE(highest.minute, 0);
    EXPECT_EQ(DailyCheckTime::at(25, -3), (DailyCheckTime{23, 0}));
    EXPECT_EQ(DailyCheckTime::of(local(2026, 3, 1, 17, 45), berlin()), (DailyCheckTime{17, 45}));
}

TEST(CheckSchedule, SetTimeIsDueOncePerSlot) {
    const DailyCheckTime nine{9, 0};
    const Date yesterday905 = local(2026, 6, 1, 9, 5);
    const Date today859 = local(2026, 6, 2, 8, 59);
    EXPECT_FALSE(DailyCheckSchedule::isDue(yesterday905, today859, nine, berlin()));
    EXPECT_DOUBLE_EQ(DailyCheckSchedule::wait(yesterday905, today859, nine, berlin()), 60);
    EXPECT_TRUE(DailyCheckSchedule::isDue(yesterday905, local(2026, 6, 2, 9, 0), nine, berlin()));
    // Thirty seconds before the slot, the wait stops at the slot.
    EXPECT_DOUBLE_EQ(
        DailyCheckSchedule::wait(yesterday905, local(2026, 6, 2, 8, 59, 30), nine, berlin()), 30);

    const Date today900 = local(2026, 6, 2, 9, 0);
    EXPECT_FALSE(DailyCheckSchedule::isDue(today900, local(2026, 6, 2, 9, 30), nine, berlin()));
    // The clock went back: a last check in the future is due.
    EXPECT_TRUE(DailyCheckSchedule::isDue(today900 + 1h, today900, nine, berlin()));
    EXPECT_TRUE(DailyCheckSchedule::isDue(std::nullopt, today900, nine, berlin()));
    EXPECT_DOUBLE_EQ(DailyCheckSchedule::wait(std::nullopt, today900, nine, berlin()), 0);
    // Around midnight the latest slot is yesterday's.
    EXPECT_EQ(DailyCheckSchedule::latestSlot(local(2026, 6, 2, 0, 30), nine, berlin()),
              local(2026, 6, 1, 9, 0));
    EXPECT_EQ(DailyCheckSchedule::nextSlot(local(2026, 6, 2, 23, 59), nine, berlin()),
              local(2026, 6, 3, 9, 0));
}

TEST(CheckSchedule, ClockChangesMoveOrRepeatTheSlot) {
    // Berlin skips from 2:00 to 3:00 on 29 March 2026: 2:30 falls at 3:00.
    const DailyCheckTime halfPastTwo{2, 30};
    const Date slot = halfPastTwo.dateOnDayOf(local(2026, 3, 29, 12, 0), berlin());
    EXPECT_EQ(slot, dates::parseIso8601("2026-03-29T01:00:00Z").value());
    // On 25 October 2026, 2:30 happens twice: the first one counts.
    const Date repeated = halfPastTwo.dateOnDayOf(local(2026, 10, 25, 12, 0), berlin());
    EXPECT_EQ(repeated, dates::parseIso8601("2026-10-25T00:30:00Z").value());
    EXPECT_EQ(DailyCheckSchedule::nextSlot(local(2026, 3, 28, 23, 0), halfPastTwo, berlin()), slot);
}

TEST(CheckSchedule, QuietHoursWarningReadsOnlyTheHour) {
    UpdatePreferences preferences;
    preferences.quietHoursEnabled = true;
    preferences.quietHoursStart = 22;
    preferences.quietHoursEnd = 7;
    EXPECT_TRUE(DailyCheckSchedule::fallsInQuietHours({6, 59}, preferences, berlin()));
    EXPECT_FALSE(DailyCheckSchedule::fallsInQuietHours({7, 0}, preferences, berlin()));
}

TEST(CheckSchedule, CatchUpAfterThreeQuartersOfTheInterval) {
    const Date now = dates::parseIso8601("2026-06-02T12:00:00Z").value();
    EXPECT_FALSE(ScheduledCheckTiming::catchUpIsDue(now - 17h - 59min, now, 24));
    EXPECT_TRUE(ScheduledCheckTiming::catchUpIsDue(now - 18h, now, 24));
    EXPECT_TRUE(ScheduledCheckTiming::catchUpIsDue(now + 1h, now, 24));
    EXPECT_TRUE(ScheduledCheckTiming::catchUpIsDue(std::nullopt, now, 1));
    EXPECT_DOUBLE_EQ(ScheduledCheckTiming::earliestRun(1), 2700);
    EXPECT_DOUBLE_EQ(ScheduledCheckTiming::tolerance(24), 21600);
    EXPECT_DOUBLE_EQ(ScheduledCheckTiming::interval(168), 604800);
}

TEST(CheckSchedule, WakeDeferralOwesOneRun) {
    WakeDeferral deferral;
    EXPECT_EQ(deferral.woke(WakeReading::awake()), WakeDeferral::Action::nothing);
    EXPECT_EQ(deferral.checkFellDue({true, false}), WakeDeferral::Action::waitForFullWake);
    EXPECT_EQ(deferral.checkFellDue({false, false}), WakeDeferral::Action::waitForFullWake);
    EXPECT_EQ(deferral.woke({true, false}), WakeDeferral::Action::nothing);
    EXPECT_TRUE(deferral.owed);
    EXPECT_EQ(deferral.woke(WakeReading::awake()), WakeDeferral::Action::runAfterSettling);
    EXPECT_EQ(deferral.woke(WakeReading::awake()), WakeDeferral::Action::nothing);
    EXPECT_EQ(deferral.checkFellDue(WakeReading::awake()), WakeDeferral::Action::runNow);

    for (const auto moment : SystemStatusPolicy::allMoments) {
        EXPECT_EQ(SystemStatusPolicy::rereads(moment),
                  moment != SystemStatusPolicy::Moment::environmentPublished);
    }
}

}  // namespace
}  // namespace quellmark
