#include "QuellmarkCore/support/Clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

namespace quellmark {
namespace {

using namespace std::chrono_literals;

std::future<bool> sleepInBackground(ManualClock& clock, std::chrono::nanoseconds d,
                                    std::stop_token stop = {}) {
    return std::async(std::launch::async, [&clock, d, stop] { return clock.sleepFor(d, stop); });
}

TEST(ManualClock, AdvanceWakesOnlySleepersWhoseTimeCame) {
    ManualClock clock;
    auto shortSleep = sleepInBackground(clock, 10s);
    auto longSleep = sleepInBackground(clock, 30s);
    ASSERT_TRUE(clock.waitForSleepers(2));

    clock.advance(9s);
    clock.advance(1s);
    EXPECT_TRUE(shortSleep.get());
    // The long sleeper is still asleep: it is the only one left.
    ASSERT_TRUE(clock.waitForSleepers(1));
    EXPECT_EQ(longSleep.wait_for(0s), std::future_status::timeout);

    clock.advance(20s);
    EXPECT_TRUE(longSleep.get());
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST(ManualClock, StopEndsASleepEarly) {
    ManualClock clock;
    std::stop_source stop;
    auto sleeper = sleepInBackground(clock, 1h, stop.get_token());
    ASSERT_TRUE(clock.waitForSleepers(1));
    stop.request_stop();
    EXPECT_FALSE(sleeper.get());

    // Already stopped: returns at once, even for a zero duration.
    EXPECT_FALSE(clock.sleepFor(0s, stop.get_token()));
    EXPECT_TRUE(clock.sleepFor(0s, {}));
    EXPECT_TRUE(clock.sleepFor(-1s, {}));
}

TEST(ManualClock, WallAndMonotonicTime) {
    ManualClock clock;
    const auto wall = clock.now();
    const auto mono = clock.monotonicNow();
    EXPECT_EQ(wall, ManualClock::defaultStart());

    clock.advance(90s);
    EXPECT_EQ(clock.now() - wall, 90s);
    EXPECT_EQ(clock.monotonicNow() - mono, 90s);

    // Changing the date moves wall time only; ages measured on monotonic time are unaffected.
    clock.setNow(wall - 24h);
    EXPECT_EQ(clock.now(), wall - 24h);
    EXPECT_EQ(clock.monotonicNow() - mono, 90s);

    EXPECT_THROW(clock.advance(-1s), std::invalid_argument);
}

TEST(ManualClock, SetNowDoesNotWakeSleepers) {
    ManualClock clock;
    auto sleeper = sleepInBackground(clock, 10s);
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.setNow(clock.now() + 24h);
    EXPECT_EQ(sleeper.wait_for(0s), std::future_status::timeout);
    clock.advance(10s);
    EXPECT_TRUE(sleeper.get());
}

TEST(SystemClock, SleepRunsItsCourseOrEndsOnStop) {
    auto clock = Clock::system();
    EXPECT_EQ(clock.get(), Clock::system().get());

    const auto before = clock->monotonicNow();
    EXPECT_TRUE(clock->sleepFor(5ms, {}));
    EXPECT_GE(clock->monotonicNow() - before, 5ms);

    // An hour-long sleep must end as soon as stop is requested.
    std::atomic<bool> result{true};
    std::jthread sleeper([&](std::stop_token stop) { result = clock->sleepFor(1h, stop); });
    sleeper.request_stop();
    sleeper.join();
    EXPECT_FALSE(result);
}

}  // namespace
}  // namespace quellmark
