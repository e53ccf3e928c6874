// The changed-applications road of the scan coordinator: merged requests, the since-install
// rule, the extra pass after an install, yielding to full passes and one-application requests,
// and Homebrew. Races are arranged with the fakes' gates, never by sleeping.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <memory>

#include "ScanCoordinatorTesting.hpp"

namespace quellmark {
namespace {

using Kind = ScanResult::StoredStatus::Kind;
using testing::app;
using testing::CoordinatorHarness;
using testing::FakeResolver;
using testing::newer;
using testing::TempDir;
using testing::untilChanged;

InstalledApp fromCask(InstalledApp app, const std::string& token) {
    app.homebrewToken = token;
    return app;
}

nlohmann::json cask(const std::string& name, const std::string& version) {
    return {{"kind", "cask"},
            {"name", name},
            {"fullName", name},
            {"tap", ""},
            {"installedVersions", nlohmann::json::array({version})},
            {"availableVersion", version},
            {"isOutdated", false},
            {"isPinned", false},
            {"isDisabled", false},
            {"installedOnRequest", true}};
}

HomebrewInventory casks(std::vector<nlohmann::json> packages) {
    return nlohmann::json{{"capturedAt", 700'000'000.5}, {"packages", std::move(packages)}}
        .get<HomebrewInventory>();
}

/// Three applications listed and a first full pass stored, the clock moved on after it.
struct ChangedFixture {
    explicit ChangedFixture(std::optional<HomebrewInventory> homebrew = std::nullopt) {
        h.listing->install(alpha);
        h.listing->install(beta);
        h.listing->install(gamma);
        h.inventory->setState({homebrew, std::nullopt});
        coordinator = h.make(true);
        stored = coordinator->refresh();
        h.clock->advance(std::chrono::minutes(1));
    }
    int resolutions(const std::string& id) const { return h.resolver->calls(id); }
    std::optional<Date> rereadAt(const ScanResult& scan, const std::string& id) const {
        for (const auto& row : scan.statuses) {
            if (row.app.id == id) {
                return row.rereadAt;
            }
        }
        return std::nullopt;
    }

    TempDir folder;
    CoordinatorHarness h{folder};
    InstalledApp alpha = app("com.a", "Alpha");
    InstalledApp beta = app("com.b", "Beta");
    InstalledApp gamma = app("com.c", "Gamma");
    std::unique_ptr<ScanCoordinator> coordinator;
    ScanResult stored;
};

TEST(ScanCoordinatorChanged, CallsDuringARunJoinOneWaitingRunWithTheUnionOfTheirRequests) {
    ChangedFixture f;
    std::mutex orderMutex;
    std::vector<std::string> order;
    const auto note = [&](const std::string& what) {
        return [&, what] {
            std::lock_guard lock(orderMutex);
            order.push_back(what);
        };
    };
    f.h.resolver->gate.close();

    auto first =
        std::async(std::launch::async, [&] { return f.coordinator->refreshChanged({"com.a"}); });
    ASSERT_TRUE(f.h.resolver->gate.waitForWaiting(1));
    EXPECT_EQ(f.coordinator->changedRuns(), std::make_pair(true, false));

    auto second = std::async(std::launch::async, [&] {
        return f.coordinator->refreshChanged({"com.b"}, false, false, note("second"));
    });
    ASSERT_TRUE(untilChanged(f.coordinator->stateChangedForTesting(), [&] {
        return f.coordinator->pendingChangedRequest().named.size() == 1;
    }));
    EXPECT_EQ(f.coordinator->changedRuns(), std::make_pair(true, true));
    auto third = std::async(std::launch::async, [&] {
        return f.coordinator->refreshChanged({"com.c"}, true, false, note("third"));
    });
    ASSERT_TRUE(untilChanged(f.coordinator->stateChangedForTesting(), [&] {
        return f.coordinator->pendingChangedRequest().named.size() == 2;
    }));
    const auto pending = f.coordinator->pendingChangedRequest();
    EXPECT_EQ(pending.named, (std::set<std::string>{"com.b", "com.c"}));
    EXPECT_TRUE(pending.homebrewChanged);  // false merged with true reads Homebrew
    EXPECT_EQ(pending.beforeHomebrewRead.size(), 2u);

    const int readsBefore = f.h.inventory->reads();
    f.h.resolver->gate.open();
    const ScanResult one = first.get();
    const ScanResult two = second.get();
    const ScanResult three = third.get();

    EXPECT_EQ(two, three);
    EXPECT_EQ(f.resolutions("com.a"), 2);  // the full pass and the first run
    EXPECT_EQ(f.resolutions("com.b"), 2);  // the full pass and the waiting run
    EXPECT_EQ(f.resolutions("com.c"), 2);
    EXPECT_EQ(f.h.inventory->reads(), readsBefore + 1);
    EXPECT_EQ(order, (std::vector<std::string>{"second", "third"}));
    EXPECT_EQ(f.rereadAt(one, "com.a"), f.h.clock->now());  // re-read at the pass's start
    EXPECT_EQ(f.coordinator->changedRuns(), std::make_pair(false, false));
    EXPECT_TRUE(f.coordinator->pendingChangedRequest().named.empty());
}

TEST(ScanCoordinatorChanged, ACallerThatLeftTakesItsBeforeHomebrewReadWithIt) {
    ChangedFixture f;
    f.h.listing->gate.close();
    std::atomic<int> called{0};
    // The callback reaches into the caller's own state, freed once the caller has left.
    auto callerState = std::make_unique<int>(0);
    std::stop_source stop;
    auto leaving = std::async(std::launch::async, [&] {
        return f.coordinator->refreshChanged(
            {}, true, false,
            [&called, &state = *callerState] {
                ++state;
                ++called;
            },
            stop.get_token());
    });
    ASSERT_TRUE(f.h.listing->gate.waitForWaiting(1));
    stop.request_stop();
    EXPECT_THROW(leaving.get(), CancelledError);
    callerState.reset();

    const int readsBefore = f.h.inventory->reads();
    f.h.listing->gate.open();
    // Runs behind the first run, so both have finished when it returns.
    f.coordinator->refreshChanged({});
    EXPECT_EQ(f.h.inventory->reads(), readsBefore + 1);  // the run still read Homebrew
    EXPECT_EQ(called, 0);
}

TEST(ScanCoordinatorChanged, DestroyingWhileAChangedRunStartsAFullPassLeavesNoPassBehind) {
    // With nothing stored, a changed run starts a full pass; a coordinator destroyed meanwhile
    // must stop and join it too, not leave it to run on without an owner. The run's caller leaves
    // at once (its stop is already requested), so each destructor meets the run at some point of
    // its way; the rounds cover those points. A pass left behind shows in one of two ways: it
    // lists its round's own folder after that round's coordinator is gone, or it listed before
    // and is then held at the closed resolver gate, where no stop ever reaches it (a pass that was
    // stopped leaves the gate at once).
    TempDir folder;
    CoordinatorHarness h(folder);
    h.listing->install(app("com.a", "Alpha"));
    h.resolver->gate.close();
    std::stop_source gone;
    gone.request_stop();
    constexpr int kRounds = 2000;
    std::vector<std::size_t> listingsWhenGone;
    for (int round = 0; round < kRounds; ++round) {
        ScanCoordinator::Dependencies dependencies;
        dependencies.directories = {"/Round" + std::to_string(round)};
        dependencies.resolver = h.resolver;
        dependencies.listing = h.listing;
        dependencies.cacheFile = folder / ("scan-" + std::to_string(round) + ".json");
        dependencies.connections = h.connections;
        dependencies.progress = h.progress;
        dependencies.clock = h.clock;
        auto coordinator = std::make_unique<ScanCoordinator>(std::move(dependencies));
        EXPECT_THROW(coordinator->refreshChanged({}, false, false, {}, gone.get_token()),
                     CancelledError);
        coordinator.reset();
        listingsWhenGone.push_back(h.listing->listedFolders().size());
        if (h.resolver->gate.waiting() > 0) {
            break;
        }
    }
    EXPECT_EQ(h.resolver->gate.waiting(), 0U) << "a pass still runs after its coordinator";
    h.resolver->gate.open();
    const auto listed = h.listing->listedFolders();
    for (std::size_t index = 0; index < listed.size(); ++index) {
        const auto round = std::stoul(listed[index].at(0).string().substr(std::strlen("/Round")));
        ASSERT_LT(round, listingsWhenGone.size());
        EXPECT_LT(index, listingsWhenGone[round])
            << "round " << round << " listed after its coordinator was destroyed";
    }
}

TEST(ScanCoordinatorChanged, SinceInstallRuleResolvesOnlyWhatNoPassAnsweredSinceTheInstall) {
    // Each step: an install noted, an answer given by a changed pass, or the clock moving on.
    enum Step { install, answer, later };
    struct Case {
        const char* name;
        std::vector<Step> before;
        bool sinceInstall;
        bool resolved;
    };
    const std::vector<Case> cases = {
        {"answered after the install", {install, later, answer}, true, false},
        {"answered at the install's time", {install, answer}, true, false},
        {"the same without the rule", {install, later, answer}, false, true},
        {"answered, never installed", {answer}, true, true},
        {"installed, never answered", {install}, true, true},
        {"installed again after the answer", {answer, later, install}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChangedFixture f;
        for (const Step step : c.before) {
            if (step == install) {
                f.coordinator->noteMutation({"com.a"});
            } else if (step == answer) {
                f.coordinator->refreshChanged({"com.a"});
            } else {
                f.h.clock->advance(std::chrono::seconds(5));
            }
        }
        const int before = f.resolutions("com.a");
        f.coordinator->refreshChanged({"com.a"}, false, c.sinceInstall);
        EXPECT_EQ(f.resolutions("com.a") - before, c.resolved ? 1 : 0);
    }
}

TEST(ScanCoordinatorChanged, WithoutAStoredScanTheFullPassAnswers) {
    TempDir folder;
    CoordinatorHarness h(folder);
    h.listing->install(app("com.a", "Alpha"));
    h.listing->install(app("com.b", "Beta"));
    auto coordinator = h.make();

    const ScanResult result = coordinator->refreshChanged({"com.a"});

    EXPECT_EQ(result.revision, 1);
    EXPECT_EQ(result.statuses.size(), 2u);
    EXPECT_EQ(h.resolver->calls("com.b"), 1);
    EXPECT_EQ(testing::held(coordinator->cached()), result);
    EXPECT_TRUE(coordinator->answeredAt().empty());  // full passes answer no since-install rule
}

TEST(ScanCoordinatorChanged, NothingChangedResolvesNothingAndWritesNothing) {
    ChangedFixture f;
    const auto writes = f.coordinator->writes();
    const int calls = f.h.resolver->totalCalls();
    int callbacks = 0;

    const ScanResult result = f.coordinator->refreshChanged({}, false, false, [&] { ++callbacks; });

    EXPECT_EQ(result, f.stored);
    EXPECT_EQ(f.h.resolver->totalCalls(), calls);
    EXPECT_EQ(f.coordinator->writes(), writes);
    EXPECT_EQ(callbacks, 0);  // Homebrew was not read, so nothing ran before it
}

TEST(ScanCoordinatorChanged, ResolvesChangedAndNewBundlesAndDropsRemovedOnes) {
    ChangedFixture f;
    f.h.listing->replaceBundle(newer(f.alpha, "2.0"));
    f.h.listing->removeBundle("com.b");
    f.h.listing->install(app("com.d", "Delta"));
    const Date began = f.h.clock->now();

    const ScanResult result = f.coordinator->refreshChanged({});

    std::vector<std::string> ids;
    for (const auto& row : result.statuses) {
        ids.push_back(row.app.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"com.a", "com.d", "com.c"}));
    EXPECT_EQ(result.statuses.at(0).app.shortVersion, "2.0");
    EXPECT_EQ(f.rereadAt(result, "com.a"), began);
    EXPECT_EQ(f.rereadAt(result, "com.c"), f.rereadAt(f.stored, "com.c"));
    EXPECT_EQ(f.resolutions("com.c"), 1);
    EXPECT_EQ(result.revision, f.stored.revision + 1);
    EXPECT_EQ(testing::held(f.coordinator->cached()), result);
    EXPECT_EQ(result.scannedAt, f.stored.scannedAt);  // a merge is no new scan
}

TEST(ScanCoordinatorChanged, AnInstallDuringThePassRunsExactlyOneMorePass) {
    ChangedFixture f;
    f.h.resolver->during([&](const InstalledApp& app, int) {
        // Every resolution notes an install; the one in the second pass too.
        f.coordinator->noteMutation({app.id});
        if (app.id == "com.a") {
            f.h.listing->replaceBundle(newer(f.beta, "3.0"));
        }
    });
    const int lists = f.h.listing->lists();

    const ScanResult result = f.coordinator->refreshChanged({"com.a"}, true);

    EXPECT_EQ(f.h.listing->lists(), lists + 2);  // two passes, no third
    EXPECT_EQ(f.resolutions("com.a"), 2);        // the second pass has no names
    EXPECT_EQ(f.resolutions("com.b"), 2);        // but sees the bundle that changed meanwhile
    EXPECT_EQ(result.statuses.at(1).app.shortVersion, "3.0");
    EXPECT_EQ(f.h.inventory->reads(), 2);  // the full pass and the first pass only
}

TEST(ScanCoordinatorChanged, WaitsForARunningFullPassAndDiffsAgainstWhatItStored) {
    ChangedFixture f;
    f.h.listing->replaceBundle(newer(f.alpha, "2.0"));
    f.h.resolver->gate.close();
    auto full = std::async(std::launch::async, [&] { return f.coordinator->refresh(); });
    ASSERT_TRUE(f.h.resolver->gate.waitForWaiting(1));

    auto changed =
        std::async(std::launch::async, [&] { return f.coordinator->refreshChanged({}); });
    ASSERT_TRUE(untilChanged(f.coordinator->stateChangedForTesting(),
                             [&] { return f.coordinator->changedRuns().first; }));
    EXPECT_EQ(f.h.listing->lists(), 2);  // the changed pass has not listed yet
    f.h.resolver->gate.open();
    const ScanResult fromFull = full.get();
    const ScanResult fromChanged = changed.get();

    EXPECT_EQ(fromChanged, fromFull);  // nothing differs from the stored full pass
    EXPECT_EQ(f.resolutions("com.a"), 2);
    EXPECT_EQ(f.h.listing->lists(), 3);
}

TEST(ScanCoordinatorChanged, AFullPassStoredMeanwhileTakesEveryRowOfThePass) {
    ChangedFixture f;
    f.h.listing->removeBundle("com.b");
    ScanResult fromFull;
    f.h.resolver->during([&](const InstalledApp& app, int call) {
        if (app.id == "com.a" && call == 2) {
            f.h.clock->advance(std::chrono::minutes(1));
            fromFull = f.coordinator->refresh();
        }
    });
    f.h.resolver->answer("com.a", &FakeResolver::uncovered);
    const auto writes = f.h.written().size();

    const ScanResult result = f.coordinator->refreshChanged({"com.a"});

    EXPECT_EQ(result, fromFull);
    EXPECT_EQ(testing::held(f.coordinator->cached()), fromFull);
    EXPECT_EQ(f.h.written().size(), writes + 1);  // the full pass's store only
    EXPECT_TRUE(f.coordinator->answeredAt().empty());
}

TEST(ScanCoordinatorChanged, AStoreDuringTheListingListsAgainFromANewStart) {
    ChangedFixture f;
    f.h.listing->gate.close();
    auto changed =
        std::async(std::launch::async, [&] { return f.coordinator->refreshChanged({"com.b"}); });
    ASSERT_TRUE(f.h.listing->gate.waitForWaiting(1));
    f.h.clock->advance(std::chrono::minutes(1));
    f.h.resolver->answer("com.a", &FakeResolver::failed);
    ASSERT_TRUE(f.coordinator->refresh(f.alpha).written);
    f.h.listing->gate.open();
    const ScanResult result = changed.get();

    EXPECT_EQ(f.h.listing->lists(), 3);
    EXPECT_EQ(f.rereadAt(result, "com.b"), f.h.clock->now());
    EXPECT_EQ(result.statuses.at(0).kind, Kind::checkFailed);  // the store is kept
}

TEST(ScanCoordinatorChanged, LeavesRowsThatAOneApplicationRequestHolds) {
    ChangedFixture f;
    f.h.resolver->holdOnly([](const InstalledApp& app, const auto&) { return app.id == "com.a"; });
    f.h.resolver->gate.close();
    auto single = std::async(std::launch::async, [&] { return f.coordinator->refresh(f.alpha); });
    ASSERT_TRUE(f.h.resolver->gate.waitForWaiting(1));
    f.h.listing->removeBundle("com.a");
    f.h.listing->replaceBundle(newer(f.beta, "2.0"));

    const ScanResult result = f.coordinator->refreshChanged({"com.a"});

    EXPECT_EQ(f.resolutions("com.a"), 2);              // the full pass and the held request only
    EXPECT_EQ(result.statuses.at(0).app.id, "com.a");  // not removed either
    EXPECT_EQ(result.statuses.at(1).app.shortVersion, "2.0");
    f.h.resolver->gate.open();
    single.get();
}

TEST(ScanCoordinatorChanged, HomebrewProblemsAndMovedCasks) {
    const auto earlier = casks({cask("alpha", "1.0"), cask("beta", "1.0")});
    ChangedFixture f(earlier);
    ASSERT_EQ(f.stored.homebrew, earlier);
    f.h.listing->install(fromCask(f.alpha, "alpha"));
    f.h.listing->install(fromCask(f.beta, "beta"));
    f.coordinator->refreshChanged({});  // the cask facts are now stored
    int callbacks = 0;

    // A problem: the rows are merged, the earlier inventory stays, the problem is noted.
    f.h.inventory->setState({std::nullopt, testing::problem("outdated")});
    const ScanResult troubled =
        f.coordinator->refreshChanged({}, true, false, [&] { ++callbacks; });
    EXPECT_EQ(troubled.homebrew, earlier);
    EXPECT_EQ(troubled.homebrewProblem, testing::problem("outdated"));
    EXPECT_EQ(callbacks, 1);

    // A cask that moved: its application is resolved although its bundle is as it was.
    const auto fresh = casks({cask("alpha", "2.0"), cask("beta", "1.0")});
    f.h.inventory->setState({fresh, std::nullopt});
    const int alphaBefore = f.resolutions("com.a");
    const int betaBefore = f.resolutions("com.b");
    const ScanResult moved = f.coordinator->refreshChanged({}, true, false, [&] { ++callbacks; });
    EXPECT_EQ(f.resolutions("com.a"), alphaBefore + 1);
    EXPECT_EQ(f.resolutions("com.b"), betaBefore);
    EXPECT_EQ(moved.homebrew, fresh);
    EXPECT_FALSE(moved.homebrewProblem);
    ASSERT_FALSE(f.h.inventory->adopted().empty());
    EXPECT_EQ(f.h.inventory->adopted().back(), fresh);
    EXPECT_EQ(callbacks, 2);
}

TEST(ScanCoordinatorChanged, RemembersAnswersOnlyForAnsweredRowsThatStillExist) {
    ChangedFixture f;
    f.h.resolver->answer("com.b", &FakeResolver::failed);
    const Date began = f.h.clock->now();

    f.coordinator->refreshChanged({"com.a", "com.b", "com.c"});
    EXPECT_EQ(f.coordinator->answeredAt(),
              (std::map<std::string, Date>{{"com.a", began}, {"com.c", began}}));

    f.coordinator->noteMutation({"com.c", "com.gone"});
    f.h.clock->advance(std::chrono::minutes(1));
    f.h.listing->removeBundle("com.a");
    f.coordinator->refreshChanged({});
    EXPECT_EQ(f.coordinator->answeredAt(), (std::map<std::string, Date>{{"com.c", began}}));
    EXPECT_EQ(f.coordinator->mutatedAt().count("com.gone"), 0u);
    EXPECT_EQ(f.coordinator->mutatedAt().count("com.c"), 1u);
}

}  // namespace
}  // namespace quellmark
