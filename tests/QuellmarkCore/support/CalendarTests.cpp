#include "QuellmarkCore/support/Calendar.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

using namespace std::chrono_literals;

TEST(Calendar, ComponentsDaysAndFormatsInItsZone) {
    const Calendar tokyo = Calendar::inZone("Asia/Tokyo");
    const Date instant = dates::parseIso8601("2026-12-31T20:30:00Z").value();
    EXPECT_EQ(tokyo.components(instant), (Calendar::Components{2027, 1, 1, 5, 30, 0}));
    EXPECT_EQ(tokyo.startOfDay(instant), dates::parseIso8601("2026-12-31T15:00:00Z").value());
    EXPECT_TRUE(tokyo.isSameDay(instant, instant + 18h));
    EXPECT_FALSE(tokyo.isSameDay(instant, instant + 19h));
    EXPECT_EQ(tokyo.addingDays(instant, -1), instant - 24h);
    EXPECT_EQ(tokyo.format(instant, "dMMMjmm", "en_GB"), "1 Jan, 05:30");
    EXPECT_EQ(Calendar::inZone("No/Such_Zone").zoneID(), "UTC");
}

TEST(Calendar, ClockChangesKeepTheWallTime) {
    const Calendar berlin = Calendar::inZone("Europe/Berlin");
    // A day across the spring change is 23 hours long; adding a day keeps 12:00.
    const Date before = berlin.date({2026, 3, 28, 12, 0, 0}).value();
    EXPECT_EQ(berlin.addingDays(before, 1), before + 23h);
    // 2:30 does not exist that night: the next time that does.
    EXPECT_EQ(berlin.settingTime(before + 23h, 2, 30),
              dates::parseIso8601("2026-03-29T01:00:00Z").value());
}

}  // namespace
}  // namespace quellmark
