// The shared table: loaded on the first public lookup, read once when unreadable, dropped when
// idle.
#include "QuellmarkCore/connections/BundledIPCountryTable.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "tests/QuellmarkCore/connections/IPCountryTableFixture.hpp"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

constexpr auto kIdleTimeout = std::chrono::seconds(60);
constexpr auto kRealPatience = std::chrono::seconds(30);

struct CountingTableLoader {
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    bool readable = true;

    BundledIPCountryTable::Loader loader() const {
        return [reads = reads, readable = readable]() -> std::optional<IPCountryTable> {
            ++*reads;
            if (!readable) {
                return std::nullopt;
            }
            return IPCountryTable::fromPacked(testing::PackedCountryTable{}.bytes());
        };
    }
};

// Moves the clock once the release timer sleeps on it and waits until that timer has run.
void passIdleTime(ManualClock& clock, BundledIPCountryTable& table, std::chrono::seconds amount) {
    ASSERT_TRUE(clock.waitForSleepers(1, kRealPatience));
    const auto timer = table.releaseTimer();
    ASSERT_TRUE(timer);
    clock.advance(amount);
    timer->wait();
}

TEST(BundledIPCountryTable, LoadsOnTheFirstPublicLookupOnly) {
    ManualClock clock;
    CountingTableLoader counting;
    BundledIPCountryTable table(kIdleTimeout, counting.loader(), clock);
    for (const auto* address :
         {"192.168.1.10", "10.0.0.1", "127.0.0.1", "100.64.0.1", "224.0.0.251", "255.255.255.255",
          "fe80::1%en0", "fd00::1", "2001:db8::1", "2002::1", "not an address"}) {
        EXPECT_EQ(table.countryCode(address), std::nullopt) << address;
    }
    EXPECT_EQ(*counting.reads, 0);
    EXPECT_FALSE(table.isLoaded());
    EXPECT_FALSE(table.releaseTimer());

    EXPECT_EQ(table.countryCode("8.8.8.8"), "DE");
    EXPECT_EQ(table.countryCode("::ffff:8.8.8.8"), "DE");
    EXPECT_EQ(table.countryCode("64:ff9b::8.8.8.8"), "DE");
    EXPECT_EQ(*counting.reads, 1);
    EXPECT_TRUE(table.isLoaded());

    table.release();
    EXPECT_FALSE(table.isLoaded());
    EXPECT_EQ(table.countryCode("2001:200::1"), "JP");
    EXPECT_EQ(*counting.reads, 2);
}

TEST(BundledIPCountryTable, AnUnreadableTableIsLookedForOnce) {
    ManualClock clock;
    CountingTableLoader counting;
    counting.readable = false;
    BundledIPCountryTable table(kIdleTimeout, counting.loader(), clock);
    EXPECT_EQ(table.countryCode("8.8.8.8"), std::nullopt);
    EXPECT_EQ(table.countryCode("2001:200::1"), std::nullopt);
    table.release();
    EXPECT_EQ(table.countryCode("8.8.8.8"), std::nullopt);
    EXPECT_EQ(*counting.reads, 1);
    EXPECT_FALSE(table.isLoaded());
}

TEST(BundledIPCountryTable, DropsTheTableAfterAnIdlePeriodWithoutLookups) {
    ManualClock clock;
    CountingTableLoader counting;
    BundledIPCountryTable table(kIdleTimeout, counting.loader(), clock);
    ASSERT_EQ(table.countryCode("8.8.8.8"), "DE");
    passIdleTime(clock, table, kIdleTimeout);
    EXPECT_FALSE(table.isLoaded());
    // The next lookup reads it again and arms a new timer.
    EXPECT_EQ(table.countryCode("8.8.8.8"), "DE");
    EXPECT_EQ(*counting.reads, 2);
    passIdleTime(clock, table, kIdleTimeout);
    EXPECT_FALSE(table.isLoaded());
}

TEST(BundledIPCountryTable, LookupsEveryThirtySecondsKeepItUntilTwoPeriodsAfterTheLast) {
    ManualClock clock;
    CountingTableLoader counting;
    BundledIPCountryTable table(kIdleTimeout, counting.loader(), clock);
    ASSERT_EQ(table.countryCode("8.8.8.8"), "DE");  // arms at 0 s
    ASSERT_TRUE(clock.waitForSleepers(1, kRealPatience));
    clock.advance(30s);
    ASSERT_EQ(table.countryCode("8.8.8.8"), "DE");  // a use while armed: no second timer
    passIdleTime(clock, table, 30s);                // fires at 60 s, sees the use, re-arms
    EXPECT_TRUE(table.isLoaded());
    passIdleTime(clock, table, kIdleTimeout);  // fires at 120 s: nothing since 60 s
    EXPECT_FALSE(table.isLoaded());
    EXPECT_EQ(*counting.reads, 1);
}

TEST(BundledIPCountryTable, WithoutAnIdleTimeItStaysUntilReleased) {
    ManualClock clock;
    CountingTableLoader counting;
    BundledIPCountryTable table(std::nullopt, counting.loader(), clock);
    ASSERT_EQ(table.countryCode("8.8.8.8"), "DE");
    EXPECT_FALSE(table.releaseTimer());
    clock.advance(std::chrono::hours(24));
    EXPECT_TRUE(table.isLoaded());
    table.release();
    EXPECT_FALSE(table.isLoaded());
}

TEST(BundledIPCountryTable, EndsAnArmedTimerWhenDestroyed) {
    ManualClock clock;
    CountingTableLoader counting;
    std::optional<Task<void>> timer;
    {
        BundledIPCountryTable table(kIdleTimeout, counting.loader(), clock);
        ASSERT_EQ(table.countryCode("8.8.8.8"), "DE");
        timer = table.releaseTimer();
    }
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->ready());
}

}  // namespace
}  // namespace quellmark
