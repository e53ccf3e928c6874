#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "QuellmarkCore/outside/AppIconCache.hpp"
#include "QuellmarkCore/outside/InstalledAnswers.hpp"

namespace quellmark {
namespace {

TEST(InstalledAnswers, RemembersEachAnswerForSixtySeconds) {
    auto clock = std::make_shared<ManualClock>();
    std::set<std::string, std::less<>> installed;
    int lookUps = 0;
    InstalledAnswers answers(
        [&](std::string_view id) {
            ++lookUps;
            return installed.contains(id);
        },
        clock);

    EXPECT_FALSE(answers.isInstalled("com.example.updater"));
    installed.insert("com.example.updater");
    clock->advance(std::chrono::seconds(59));
    EXPECT_FALSE(answers.isInstalled("com.example.updater"));
    EXPECT_EQ(lookUps, 1);
    // Another identifier has its own answer.
    EXPECT_FALSE(answers.isInstalled("com.example.other"));
    EXPECT_EQ(lookUps, 2);

    clock->advance(std::chrono::seconds(1));
    EXPECT_TRUE(answers.isInstalled("com.example.updater"));
    EXPECT_EQ(lookUps, 3);
    // Turning the wall clock back keeps the fresh answer fresh.
    clock->setNow(ManualClock::defaultStart() - std::chrono::hours(24));
    EXPECT_TRUE(answers.isInstalled("com.example.updater"));
    EXPECT_EQ(lookUps, 3);
}

TEST(AppIconCache, TheSixHundredAndFirstPathEvictsTheFirstStored) {
    int fetches = 0;
    AppIconCache<std::string> cache([&](const std::filesystem::path& path) {
        ++fetches;
        return "icon of " + path.string();
    });
    const auto pathOf = [](int i) { return std::filesystem::path("/Applications/App" + std::to_string(i) + ".app"); };
    for (int i = 0; i < 600; ++i) cache.icon(pathOf(i));
    // A hit neither fetches nor moves the first path back in the order.
    EXPECT_EQ(cache.icon(pathOf(0)), "icon of /Applications/App0.app");
    EXPECT_EQ(fetches, 600);
    EXPECT_TRUE(cache.holds(pathOf(0)));

    cache.icon(pathOf(600));
    EXPECT_FALSE(cache.holds(pathOf(0)));
    EXPECT_TRUE(cache.holds(pathOf(1)));
    EXPECT_TRUE(cache.holds(pathOf(600)));
    // The evicted path is fetched again when asked, and then evicts the next oldest.
    EXPECT_EQ(cache.icon(pathOf(0)), "icon of /Applications/App0.app");
    EXPECT_EQ(fetches, 602);
    EXPECT_FALSE(cache.holds(pathOf(1)));
}

TEST(AppIconCache, TwoCallersMissingAtOnceBothGetAnImageAndOneIsStored) {
    std::barrier bothFetching(2);
    std::atomic<int> fetches{0};
    AppIconCache<std::shared_ptr<int>> cache([&](const std::filesystem::path&) {
        const int n = ++fetches;
        bothFetching.arrive_and_wait();  // both are past the first look before either stores
        return std::make_shared<int>(n);
    });
    std::shared_ptr<int> first;
    std::shared_ptr<int> second;
    std::thread a([&] { first = cache.icon("/Applications/Same.app"); });
    std::thread b([&] { second = cache.icon("/Applications/Same.app"); });
    a.join();
    b.join();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(fetches.load(), 2);
    const auto kept = cache.icon("/Applications/Same.app");
    EXPECT_EQ(fetches.load(), 2);
    EXPECT_TRUE(kept == first || kept == second);
}

}  // namespace
}  // namespace quellmark
