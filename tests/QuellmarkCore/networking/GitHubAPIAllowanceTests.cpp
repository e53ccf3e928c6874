#include "QuellmarkCore/networking/GitHubAPIAllowance.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

using namespace std::chrono_literals;

struct AllowanceTest : ::testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    GitHubAPIAllowance allowance{clock};

    Date now() const { return clock->now(); }

    int admissionsUntilRefused(int cap = 10'000) {
        int admitted = 0;
        while (admitted < cap && allowance.admitsBackgroundRequest())
            ++admitted;
        return admitted;
    }

    static HTTPResponseHead head(long status, HTTPHeaders headers) {
        return HTTPResponseHead{status, std::move(headers),
                                *Url::parse("https://api.github.com/rate_limit")};
    }
};

TEST_F(AllowanceTest, AWindowAdmitsBackgroundWorkDownToTwoThirds) {
    allowance.observe(200, std::nullopt, 60, 59, now() + 30min, std::nullopt);
    EXPECT_EQ(admissionsUntilRefused(), 19);  // 59 down to 40; 40 are kept for the user
    EXPECT_TRUE(allowance.refusesBackgroundRequests());
    EXPECT_EQ(allowance.window()->remaining, 40);

    clock->advance(30min);  // the window resets: without a window, two per hour
    EXPECT_EQ(admissionsUntilRefused(), 2);
    EXPECT_EQ(allowance.window(), std::nullopt);

    allowance.observe(200, std::nullopt, 5000, 5000, now() + 1h, std::nullopt);
    EXPECT_EQ(admissionsUntilRefused(), 1666);
}

TEST_F(AllowanceTest, WindowUpdates) {
    const Date reset = now() + 20min;
    allowance.observe(200, std::nullopt, 60, 50, reset, std::nullopt);
    allowance.observe(200, std::nullopt, 60, 52, reset,
                      std::nullopt);  // out of order: never raises
    EXPECT_EQ(allowance.window()->remaining, 50);

    allowance.observe(200, std::nullopt, 60, 59, reset - 1min, std::nullopt);  // older answer
    EXPECT_EQ(allowance.window()->remaining, 50);
    allowance.observe(200, std::nullopt, 60, -1, reset + 1h, std::nullopt);  // negative remaining
    allowance.observe(200, std::nullopt, 60, 10, now() - 1s, std::nullopt);  // reset in the past
    EXPECT_EQ(allowance.window(), (GitHubAPIAllowance::Window{60, 50, reset}));

    allowance.observe(200, std::nullopt, std::nullopt, 58, reset + 1h,
                      std::nullopt);  // later window
    EXPECT_EQ(allowance.window(), (GitHubAPIAllowance::Window{60, 58, reset + 1h}));
}

TEST_F(AllowanceTest, WithoutAWindowTheLimitIsSixty) {
    allowance.observe(200, std::nullopt, std::nullopt, 59, now() + 1h, std::nullopt);
    EXPECT_EQ(allowance.window()->limit, 60);
    allowance.observe(200, std::nullopt, 0, 59, now() + 2h, std::nullopt);
    EXPECT_EQ(allowance.window()->limit, 1);  // raised to at least 1
}

TEST_F(AllowanceTest, OnlyTheCoreBudgetCounts) {
    allowance.observe(403, std::string("search"), 10, 0, now() + 1h, std::nullopt);
    allowance.observe(429, std::string("graphql"), std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt);
    EXPECT_EQ(allowance.window(), std::nullopt);
    EXPECT_FALSE(allowance.refusesBackgroundRequests());

    allowance.observe(403, std::string("CORE"), std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt);
    EXPECT_TRUE(allowance.refusesBackgroundRequests());
}

TEST_F(AllowanceTest, RefusalsCloseAndNeverShorten) {
    allowance.observe(403, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    clock->advance(3599s);
    EXPECT_FALSE(allowance.admitsBackgroundRequest());
    clock->advance(1s);
    EXPECT_TRUE(allowance.admitsBackgroundRequest());

    // Retry after 120 s but a reset 10 minutes ahead: the later one wins.
    allowance.observe(429, std::nullopt, std::nullopt, std::nullopt, now() + 10min, 120.0);
    clock->advance(9min);
    // A later refusal that would close earlier does not shorten it.
    allowance.observe(429, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 5.0);
    clock->advance(59s);
    EXPECT_TRUE(allowance.refusesBackgroundRequests());
    clock->advance(1s);
    EXPECT_FALSE(allowance.refusesBackgroundRequests());
}

TEST_F(AllowanceTest, WithoutAWindowTwoPerHourAndAskingCountsNothing) {
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(allowance.refusesBackgroundRequests());
    EXPECT_TRUE(allowance.admitsBackgroundRequest());
    clock->advance(10min);
    EXPECT_TRUE(allowance.admitsBackgroundRequest());
    clock->advance(49min);
    EXPECT_FALSE(allowance.admitsBackgroundRequest());
    clock->advance(1min);  // the first admission is an hour old now
    EXPECT_TRUE(allowance.admitsBackgroundRequest());
    EXPECT_FALSE(allowance.admitsBackgroundRequest());
}

TEST_F(AllowanceTest, ReadsHeaderFieldsLeniently) {
    const double resetSeconds =
        std::chrono::duration<double>((now() + 30min).time_since_epoch()).count();
    allowance.observe(head(200, {{"x-ratelimit-limit", " +60\t"},
                                 {"X-RateLimit-Remaining", "59"},
                                 {"X-RateLimit-Reset", std::to_string(resetSeconds)},
                                 {"X-RateLimit-Resource", " core "}}));
    ASSERT_TRUE(allowance.window());
    EXPECT_EQ(allowance.window()->limit, 60);
    EXPECT_EQ(allowance.window()->remaining, 59);

    // Malformed fields read as absent: nothing changes, nothing fails.
    for (const char* bad : {"", "5x", "0x10", "99999999999999999999", "1e3"}) {
        allowance.observe(head(200, {{"X-RateLimit-Remaining", bad},
                                     {"X-RateLimit-Reset", std::to_string(resetSeconds + 3600)}}));
        EXPECT_EQ(allowance.window()->remaining, 59) << bad;
    }

    // An absurd reset or retry time is absent, not an overflow: the refusal closes for an hour.
    GitHubAPIAllowance other(clock);
    other.observe(head(
        429, {{"X-RateLimit-Reset", "1e300"}, {"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}}));
    clock->advance(3599s);
    EXPECT_TRUE(other.refusesBackgroundRequests());
    clock->advance(1s);
    EXPECT_FALSE(other.refusesBackgroundRequests());

    GitHubAPIAllowance huge(clock);
    huge.observe(head(429, {{"Retry-After", "1e300"}}));
    EXPECT_TRUE(huge.refusesBackgroundRequests());
}

}  // namespace
}  // namespace quellmark
