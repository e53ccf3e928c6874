#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

using namespace std::chrono_literals;

TEST(RateLimitReading, RefusalsAndTheirWaits) {
    const Date now = ManualClock::defaultStart();
    const auto nowSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    struct Row {
        const char* name;
        long status;
        HTTPHeaders headers;
        std::optional<HTTPError> expected;
    };
    const Row rows[] = {
        {"429 with a wait", 429, {{"Retry-After", "120"}}, HTTPError::rateLimited(120)},
        {"429, wait kept as given", 429, {{"Retry-After", "-5"}}, HTTPError::rateLimited(-5)},
        {"429 without fields", 429, {}, HTTPError::rateLimited(std::nullopt)},
        {"403, nothing remaining",
         403,
         {{"X-RateLimit-Remaining", "0"}},
         HTTPError::rateLimited(std::nullopt)},
        {"403, reset ahead",
         403,
         {{"X-RateLimit-Remaining", "0"},
          {"X-RateLimit-Reset", std::to_string(nowSeconds + 90) + ".7"}},
         HTTPError::rateLimited(90)},
        {"403, reset passed: at least 1",
         403,
         {{"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", std::to_string(nowSeconds - 90)}},
         HTTPError::rateLimited(1)},
        {"403, absurd reset reads as no wait",
         403,
         {{"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", "1e300"}},
         HTTPError::rateLimited(std::nullopt)},
        {"429, HTTP-date wait falls back to the reset",
         429,
         {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"},
          {"X-RateLimit-Reset", std::to_string(nowSeconds + 30)}},
         HTTPError::rateLimited(30)},
        {"403 with requests left", 403, {{"X-RateLimit-Remaining", "1"}}, std::nullopt},
        {"403, remaining not exactly 0", 403, {{"X-RateLimit-Remaining", "0 "}}, std::nullopt},
        {"plain 403", 403, {}, std::nullopt},
        {"503 with a wait", 503, {{"Retry-After", "10"}}, std::nullopt},
    };
    for (const auto& row : rows) {
        const HTTPResponseHead head{row.status, row.headers, *Url::parse("https://example.com/")};
        const auto result = CachingHTTPClient::rateLimit(head, now);
        EXPECT_EQ(result.has_value(), row.expected.has_value()) << row.name;
        if (result && row.expected) {
            EXPECT_EQ(*result, *row.expected) << row.name << ": " << result->what();
        }
    }
}

TEST(RateLimitBlocks, RoundUpExpireAndNeverOverflow) {
    testing::TempDir dir;
    auto clock = std::make_shared<ManualClock>();
    CachingHTTPClient client({.cacheDirectory = dir / "cache",
                              .session = nullptr,
                              .maximumStaleAge = 604'800s,
                              .clock = clock,
                              .gitHubToken = nullptr,
                              .gitHubAllowance = nullptr,
                              .connections = nullptr,
                              .route = ConnectionRoute::check()});
    client.block("example.com", 1);
    clock->advance(800ms);
    EXPECT_EQ(client.secondsBlocked("example.com"), 1);  // 0.2 s left reads as 1
    clock->advance(200ms);
    EXPECT_EQ(client.secondsBlocked("example.com"), std::nullopt);

    client.block("example.com", std::nullopt);
    EXPECT_EQ(client.secondsBlocked("example.com"), 60);
    client.block("example.com", 5);  // a later block replaces a longer one
    EXPECT_EQ(client.secondsBlocked("example.com"), 5);
    client.block("example.com", 0);
    EXPECT_EQ(client.secondsBlocked("example.com"), std::nullopt);

    client.block("huge", INT64_MAX);  // held within bounds, not wrapped into the past
    EXPECT_GT(client.secondsBlocked("huge").value_or(0), 365LL * 24 * 3600);
    client.block("negative", INT64_MIN);
    EXPECT_EQ(client.secondsBlocked("negative"), std::nullopt);
}

}  // namespace
}  // namespace quellmark
