#include <gtest/gtest.h>

#include <future>

#include "ScanCoordinatorTesting.hpp"

namespace quellmark {
namespace {

using Kind = ScanResult::StoredStatus::Kind;
using Outcome = SingleAppRescan::Outcome;
using testing::app;
using testing::CoordinatorHarness;
using testing::FakeResolver;
using testing::newer;
using testing::TempDir;

/// Two applications listed and a first full pass stored, with the wall clock moved on after it.
struct RowFixture {
    RowFixture() {
        h.listing->install(alpha);
        h.listing->install(beta);
        coordinator = h.make(true);
        stored = coordinator->refresh();
        baseline = h.written().size();
        h.clock->advance(std::chrono::minutes(1));
    }
    int resolutions(const std::string& id) const { return h.resolver->calls(id); }
    std::size_t storesSince() const { return h.written().size() - baseline; }
    ScanResult::StoredStatus storedRow(const std::string& id) const {
        for (const auto& row : current().statuses) {
            if (row.app.id == id) {
                return row;
            }
        }
        throw std::out_of_range(id);
    }
    ScanResult current() const { return *coordinator->cached(); }

    TempDir folder;
    CoordinatorHarness h{folder};
    InstalledApp alpha = app("com.a", "Alpha");
    InstalledApp beta = app("com.b", "Beta");
    std::unique_ptr<ScanCoordinator> coordinator;
    ScanResult stored;
    std::size_t baseline = 0;
};

TEST(ScanCoordinatorRow, RefreshWritesAnUndisturbedRowInPlace) {
    RowFixture f;
    f.h.resolver->answer("com.a", &FakeResolver::failed);
    const Date began = f.h.clock->now();

    const auto answer = f.coordinator->refresh(f.alpha);

    EXPECT_TRUE(answer.written);
    EXPECT_EQ(f.resolutions("com.a"), 2);              // the pass's and this one
    EXPECT_EQ(answer.status.kind, Kind::checkFailed);  // a failed check replaces a good row
    EXPECT_EQ(answer.status.rereadAt, began);
    const auto now = f.current();
    EXPECT_EQ(now.statuses.at(0), answer.status);  // same place
    EXPECT_EQ(now.statuses.at(1), f.stored.statuses.at(1));
    EXPECT_EQ(now.scannedAt, f.stored.scannedAt);
    EXPECT_EQ(now.revision, f.stored.revision + 1);
    EXPECT_EQ(f.h.resolver->afresh().back(), false);
    EXPECT_FALSE(f.h.progress->snapshot()->progress.isRunning());
    EXPECT_EQ(f.h.progress->snapshot()->pass, 1);  // a row refresh reports no pass
}

TEST(ScanCoordinatorRow, RefreshOfADeletedBundleResolvesTheRowAsGivenAndKeepsItsRereadTime) {
    RowFixture f;
    const Date firstReread = f.h.clock->now();
    ASSERT_TRUE(f.coordinator->refresh(f.alpha).written);
    f.h.clock->advance(std::chrono::minutes(1));
    f.h.listing->removeBundle("com.a");

    const auto answer = f.coordinator->refresh(f.alpha);

    EXPECT_TRUE(answer.written);
    EXPECT_EQ(answer.status.app, f.alpha);
    EXPECT_EQ(answer.status.rereadAt, firstReread);
}

TEST(ScanCoordinatorRow, RefreshTriesOnceMoreWhenTheBundleChangesUnderTheResolver) {
    struct Case {
        const char* name;
        std::function<void(RowFixture&, int call)> during;  // call 2 is the first refresh's
        bool written;
        int resolutions;
    };
    const std::vector<Case> cases = {
        {"changed once",
         [](RowFixture& f, int call) {
             if (call == 2) {
                 f.h.listing->replaceBundle(newer(f.alpha, "1.3"));
             }
         },
         true, 3},
        {"changed at both attempts",
         [](RowFixture& f, int call) {
             f.h.listing->replaceBundle(newer(f.alpha, "1." + std::to_string(call + 2)));
         },
         false, 3},
        {"unreadable after the first resolution",
         [](RowFixture& f, int call) {
             if (call == 2) {
                 f.h.listing->removeBundle("com.a");
             }
         },
         false, 3},
    };
    for (const auto& current : cases) {
        SCOPED_TRACE(current.name);
        RowFixture f;
        f.h.resolver->during([&](const InstalledApp&, int call) { current.during(f, call); });

        const auto answer = f.coordinator->refresh(f.alpha);

        EXPECT_EQ(answer.written, current.written);
        EXPECT_EQ(f.resolutions("com.a"), current.resolutions);
        if (current.written) {
            EXPECT_EQ(f.storedRow("com.a").app.shortVersion, "1.3");
        } else {
            EXPECT_EQ(f.current(), f.stored);
            EXPECT_EQ(f.storesSince(), 0u);
        }
    }
}

TEST(ScanCoordinatorRow, RefreshOfARowNotStoredWritesNothingAndSaysSo) {
    RowFixture f;
    const auto gamma = app("com.c", "Gamma");
    f.h.listing->install(gamma);

    const auto answer = f.coordinator->refresh(gamma);

    EXPECT_FALSE(answer.written);
    EXPECT_EQ(answer.status.app.id, "com.c");
    EXPECT_EQ(f.current(), f.stored);
    EXPECT_EQ(f.storesSince(), 0u);

    TempDir empty;
    CoordinatorHarness fresh(empty);
    fresh.listing->install(gamma);
    EXPECT_FALSE(fresh.make()->refresh(gamma).written);  // no stored scan at all
    EXPECT_FALSE(std::filesystem::exists(fresh.cacheFile));
}

TEST(ScanCoordinatorRow, OfTwoOverlappingRefreshesTheLaterOneOwnsTheRow) {
    RowFixture f;
    f.h.resolver->gate.close();
    auto earlier = std::async(std::launch::async, [&] { return f.coordinator->refresh(f.alpha); });
    ASSERT_TRUE(f.h.resolver->gate.waitForWaiting(1));
    auto later = std::async(std::launch::async, [&] { return f.coordinator->refresh(f.alpha); });
    ASSERT_TRUE(f.h.resolver->gate.waitForWaiting(2));

    f.h.resolver->gate.release("com.a#2");  // the earlier one ends first …
    EXPECT_FALSE(earlier.get().written);
    EXPECT_EQ(f.storesSince(), 0u);
    f.h.resolver->gate.release("com.a#3");  // … and leaves the later one its claim
    EXPECT_TRUE(later.get().written);
    EXPECT_EQ(f.storesSince(), 1u);
}

TEST(ScanCoordinatorRow, AFullPassThatStoresWhileARescanResolvesSupersedesIt) {
    RowFixture f;
    f.h.resolver->gate.close();
    f.h.resolver->holdOnly([](const InstalledApp&, const ScanResolving::Options& options) {
        return options.asksGitHubAfresh;
    });
    f.h.resolver->answer("com.a", &FakeResolver::uncovered);
    auto rescan =
        std::async(std::launch::async, [&] { return f.coordinator->rescan(f.alpha, {}); });
    ASSERT_TRUE(f.h.resolver->gate.waitForWaiting(1));

    const ScanResult pass = f.coordinator->refresh();
    f.h.resolver->gate.open();

    EXPECT_EQ(rescan.get(), Outcome(Outcome::Superseded{}));
    EXPECT_EQ(f.current(), pass);
    EXPECT_EQ(f.storedRow("com.a").kind, Kind::uncovered);  // the pass's own answer
    EXPECT_FALSE(f.storedRow("com.a").rereadAt);
}

TEST(ScanCoordinatorRow, RescanOutcomesFollowWhetherTheAnswerMayReplaceTheRow) {
    struct Case {
        const char* name;
        FakeResolver::Answer stored;
        FakeResolver::Answer fresh;
        bool replaced;
    };
    const std::vector<Case> cases = {
        {"a failed check over an answer", &FakeResolver::upToDate, &FakeResolver::failed, false},
        {"a failed check over no answer", &FakeResolver::uncovered, &FakeResolver::failed, true},
        {"an answer over a failed check", &FakeResolver::failed, &FakeResolver::upToDate, true},
    };
    for (const auto& current : cases) {
        SCOPED_TRACE(current.name);
        TempDir folder;
        CoordinatorHarness h(folder);
        const auto alpha = app("com.a", "Alpha");
        h.listing->install(alpha);
        h.listing->install(app("com.b", "Beta"));
        h.resolver->answer("com.a", current.stored);
        auto coordinator = h.make();
        const ScanResult stored = coordinator->refresh();
        h.clock->advance(std::chrono::minutes(1));
        const Date began = h.clock->now();
        h.resolver->answer("com.a", current.fresh);

        const Outcome outcome = coordinator->rescan(alpha, {});

        const auto fresh =
            ScanResult::StoredStatus::fromVerdict(
                current.fresh(alpha).verdict, current.fresh(alpha).failedSources, {}, std::nullopt)
                .reread(began);
        if (current.replaced) {
            EXPECT_EQ(outcome, Outcome(Outcome::Replaced{fresh, std::nullopt}));
            EXPECT_EQ(coordinator->cached()->statuses.at(0), fresh);
            EXPECT_EQ(coordinator->cached()->revision, stored.revision + 1);
        } else {
            EXPECT_EQ(outcome, Outcome(Outcome::Unanswered{fresh}));
            EXPECT_EQ(testing::held(coordinator->cached()), stored);
        }
        EXPECT_EQ(h.resolver->afresh().back(), true);  // the user asked: GitHub revalidated
    }
}

TEST(ScanCoordinatorRow, RescanOfAnAppGoneFromDiskRemovesEveryRowOfIt) {
    RowFixture f;
    f.h.listing->removeBundle("com.a");

    EXPECT_EQ(f.coordinator->rescan(f.alpha, {}), Outcome(Outcome::Removed{"com.a"}));
    ASSERT_EQ(f.current().statuses.size(), 1u);
    EXPECT_EQ(f.current().statuses.at(0).app.id, "com.b");
    EXPECT_EQ(f.resolutions("com.a"), 1);  // only the pass's
}

TEST(ScanCoordinatorRow, RescanTriesOnceMoreWhenTheBundleMovesUnderTheResolver) {
    {
        SCOPED_TRACE("replaced by a newer version, then steady");
        RowFixture f;
        Date secondBegan;
        f.h.resolver->during([&](const InstalledApp&, int call) {
            if (call == 2) {
                f.h.listing->replaceBundle(newer(f.alpha, "1.3"));
                f.h.clock->advance(std::chrono::seconds(30));
                secondBegan = f.h.clock->now();
            }
        });
        const Outcome outcome = f.coordinator->rescan(f.alpha, {});
        const auto* replaced = std::get_if<Outcome::Replaced>(&outcome.value);
        ASSERT_TRUE(replaced);
        EXPECT_EQ(replaced->row.app.shortVersion, "1.3");
        EXPECT_EQ(replaced->row.rereadAt, secondBegan);
        EXPECT_EQ(f.storedRow("com.a"), replaced->row);
    }
    {
        SCOPED_TRACE("gone by the second attempt");
        RowFixture f;
        f.h.resolver->during([&](const InstalledApp&, int call) {
            if (call == 2) {
                f.h.listing->removeBundle("com.a");
            }
        });
        EXPECT_EQ(f.coordinator->rescan(f.alpha, {}), Outcome(Outcome::Superseded{}));
        EXPECT_EQ(f.current(), f.stored);  // the last attempt removes nothing
    }
}

TEST(ScanCoordinatorRow, RescanReadsHomebrewOnlyForACaskAndKeepsOnlyAGoodInventory) {
    const auto snapshot = testing::inventory(3);
    struct Case {
        const char* name;
        bool cask;
        HomebrewInventoryState state;
        int beforeReads;
        bool carriesInventory;
    };
    const std::vector<Case> cases = {
        {"no token", false, {snapshot, std::nullopt}, 0, false},
        {"a cask, Homebrew read", true, {snapshot, std::nullopt}, 1, true},
        {"a cask, Homebrew failed", true, {snapshot, testing::problem("brew")}, 1, false},
        {"a cask, nothing read", true, {std::nullopt, std::nullopt}, 1, false},
    };
    for (const auto& current : cases) {
        SCOPED_TRACE(current.name);
        TempDir folder;
        CoordinatorHarness h(folder);
        auto alpha = app("com.a", "Alpha");
        if (current.cask) {
            alpha = alpha.managedByHomebrew("alpha", "1.2");
            h.listing->setReceipt("/Applications/Alpha.app", {"alpha", "1.2"});
        }
        h.listing->install(alpha);
        auto coordinator = h.make(true);
        coordinator->refresh();
        const auto storedBefore = testing::held(coordinator->cached());
        h.inventory->setState(current.state);
        const auto adoptedBefore = h.inventory->adopted().size();
        int beforeReads = 0;
        int readsAtBefore = -1;

        const Outcome outcome = coordinator->rescan(alpha, [&] {
            ++beforeReads;
            readsAtBefore = h.inventory->reads();
        });

        EXPECT_EQ(beforeReads, current.beforeReads);
        const auto* replaced = std::get_if<Outcome::Replaced>(&outcome.value);
        ASSERT_TRUE(replaced);
        EXPECT_EQ(replaced->homebrew.has_value(), current.carriesInventory);
        EXPECT_EQ(replaced->row.app.homebrewToken, alpha.homebrewToken);
        if (current.beforeReads) {
            EXPECT_EQ(readsAtBefore, 1);  // just before the read, not after: the pass read once
        }
        const auto stored = testing::held(coordinator->cached());
        if (current.carriesInventory) {
            EXPECT_EQ(h.inventory->adopted().size(), adoptedBefore + 1);
            EXPECT_EQ(stored->homebrew, snapshot);
            EXPECT_FALSE(stored->homebrewProblem);
        } else {
            EXPECT_EQ(h.inventory->adopted().size(), adoptedBefore);
            EXPECT_EQ(stored->homebrew, storedBefore->homebrew);
            EXPECT_EQ(stored->homebrewProblem, storedBefore->homebrewProblem);
        }
    }
}

TEST(ScanCoordinatorRow, RefreshTakesTheCaskVersionFromTheReceipts) {
    TempDir folder;
    CoordinatorHarness h(folder);
    const auto alpha = app("com.a", "Alpha").managedByHomebrew("alpha", "1.2");
    h.listing->install(alpha);
    auto coordinator = h.make();
    coordinator->refresh();
    // The cask was upgraded in place: the bundle reads the same, the receipt names 1.3.
    h.listing->setReceipt("/Applications/Alpha.app", {"alpha", "1.3"});

    const auto answer = coordinator->refresh(alpha);

    EXPECT_TRUE(answer.written);
    EXPECT_EQ(answer.status.app.homebrewToken, "alpha");
    EXPECT_EQ(answer.status.app.homebrewVersion, "1.3");
}

}  // namespace
}  // namespace quellmark
