#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>

#include "QuellmarkCore/scanning/coordinator/ScanStore.hpp"
#include "ScanCoordinatorTesting.hpp"

namespace quellmark {
namespace {

using Kind = ScanResult::StoredStatus::Kind;
using testing::app;
using testing::CoordinatorHarness;
using testing::FakeResolver;
using testing::kPatience;
using testing::TempDir;
using testing::untilChanged;

std::vector<std::string> ids(const ScanResult& scan) {
    std::vector<std::string> out;
    for (const auto& row : scan.statuses) {
        out.push_back(row.app.id);
    }
    return out;
}

/// Stores `scan` in the file before a coordinator looks at it, as an earlier launch would.
void storeEarlier(const std::filesystem::path& file, const ScanResult& scan) {
    ScanStore(file).persist(scan, nullptr);
}

TEST(ScanCoordinatorPass, ConcurrentCallersShareOnePassAndEachStoresIt) {
    TempDir folder;
    CoordinatorHarness h(folder);
    h.listing->install(app("com.b", "Beta"));
    h.listing->install(app("com.a", "Alpha"));
    h.listing->gate.close();
    auto coordinator = h.make();

    auto first = std::async(std::launch::async, [&] { return coordinator->refresh(); });
    ASSERT_TRUE(h.listing->gate.waitForWaiting(1));
    auto second = std::async(std::launch::async, [&] { return coordinator->refresh(); });
    ASSERT_TRUE(untilChanged(coordinator->stateChangedForTesting(),
                             [&] { return coordinator->fullPassWaiters() == 2; }));
    h.listing->gate.open();
    const ScanResult a = first.get();
    const ScanResult b = second.get();

    EXPECT_EQ(h.listing->lists(), 1);
    EXPECT_EQ(h.resolver->totalCalls(), 2);
    EXPECT_EQ(a.statuses, b.statuses);
    EXPECT_EQ(ids(a), (std::vector<std::string>{"com.a", "com.b"}));  // name order
    EXPECT_EQ(std::set<std::int64_t>({a.revision, b.revision}), (std::set<std::int64_t>{1, 2}));
    EXPECT_EQ(coordinator->cached()->revision, 2);
    EXPECT_FALSE(coordinator->fullPassRunning());
    // The later store finds equal rows: the revision rises, the count of row changes does not.
    EXPECT_EQ(coordinator->writes(), 1);
    ASSERT_EQ(h.written().size(), 2u);
    EXPECT_EQ(h.connections->events(), (std::vector<std::string>{"begin", "finish"}));
    EXPECT_EQ(h.connections->answers().size(), 2u);
    EXPECT_EQ(h.connections->answers()[0].first, "com.a");
}

TEST(ScanCoordinatorPass, APassThatFailsOtherwiseThanByAStopStillEndsItsProgressAndCheck) {
    struct NotAStandardError {};
    const std::vector<std::pair<std::string, std::function<void()>>> failures = {
        {"a standard error", [] { throw std::runtime_error("the disk went away"); }},
        {"anything else", [] { throw NotAStandardError{}; }},
    };
    for (const auto& [name, failure] : failures) {
        SCOPED_TRACE(name);
        TempDir folder;
        CoordinatorHarness h(folder);
        h.listing->install(app("com.a", "Alpha"));
        h.listing->failsWith = failure;
        auto coordinator = h.make();

        EXPECT_ANY_THROW(coordinator->refresh());
        const auto progress = h.progress->snapshot();
        ASSERT_TRUE(progress);
        EXPECT_EQ(progress->progress.phase, ScanProgress::Phase::ended(false));
        EXPECT_EQ(h.connections->events(), (std::vector<std::string>{"begin", "finish"}));
        EXPECT_FALSE(coordinator->fullPassRunning());
    }
}

TEST(ScanCoordinatorPass, AChangeDuringAPassRepeatsItExactlyOnce) {
    struct Case {
        const char* name;
        std::function<void(ScanCoordinator&)> change;
        bool stale;
    };
    const std::vector<Case> cases = {
        {"the same folders again", [](ScanCoordinator& c) { c.configure({"/Applications"}, {}); },
         false},
        {"other folders",
         [](ScanCoordinator& c) {
             c.configure({"/Applications", "/Games"}, {});
         },
         true},
        {"other exclusions",
         [](ScanCoordinator& c) { c.configure({"/Applications"}, {"/Applications/Old"}); }, true},
        {"the sources changed", [](ScanCoordinator& c) { c.noteSourcesChanged(); }, true},
        {"a mutation naming nothing", [](ScanCoordinator& c) { c.noteMutation({}); }, true},
        {"a mutation", [](ScanCoordinator& c) { c.noteMutation({"com.a"}); }, true},
    };
    for (const auto& current : cases) {
        SCOPED_TRACE(current.name);
        TempDir folder;
        CoordinatorHarness h(folder);
        h.listing->install(app("com.a", "Alpha"));
        h.listing->gate.close();
        auto coordinator = h.make();

        auto refresh = std::async(std::launch::async, [&] { return coordinator->refresh(); });
        ASSERT_TRUE(h.listing->gate.waitForArrivals(1));
        current.change(*coordinator);
        h.listing->gate.release("list#1");
        if (current.stale) {
            // The repeat goes stale too; it is given all the same: at most two passes.
            ASSERT_TRUE(h.listing->gate.waitForArrivals(2));
            EXPECT_TRUE(h.progress->snapshot()->progress.repeated);
            current.change(*coordinator);
            h.listing->gate.release("list#2");
        }
        const ScanResult result = refresh.get();

        EXPECT_EQ(h.listing->lists(), current.stale ? 2 : 1);
        EXPECT_EQ(result.revision, 1);  // only the pass given back was stored
        EXPECT_EQ(h.written().size(), 1u);
        EXPECT_EQ(ids(result), std::vector<std::string>{"com.a"});
    }
}

TEST(ScanCoordinatorPass, AskingGitHubAfreshReachesEveryResolutionOfThePassItRuns) {
    TempDir folder;
    CoordinatorHarness h(folder);
    h.listing->install(app("com.a", "Alpha"));
    h.listing->install(app("com.b", "Beta"));
    auto coordinator = h.make();
    coordinator->refresh({}, {.asksGitHubAfresh = true});
    EXPECT_EQ(h.resolver->afresh(), (std::vector<bool>{true, true}));

    // A caller asking afresh who joins a plain pass may have been served from the cache: it
    // runs the repeat with its own options. The plain caller takes the first pass.
    h.listing->gate.close();
    auto plain = std::async(std::launch::async, [&] { return coordinator->refresh(); });
    ASSERT_TRUE(h.listing->gate.waitForWaiting(1));
    auto asking = std::async(std::launch::async, [&] {
        return coordinator->refresh({}, {.asksGitHubAfresh = true});
    });
    ASSERT_TRUE(untilChanged(coordinator->stateChangedForTesting(),
                             [&] { return coordinator->fullPassWaiters() == 2; }));
    h.listing->gate.open();
    plain.get();
    asking.get();
    EXPECT_EQ(h.listing->lists(), 3);
    EXPECT_EQ(h.resolver->afresh(), (std::vector<bool>{true, true, false, false, true, true}));

    // A plain caller joining a pass that asks afresh has nothing to repeat.
    h.listing->gate.close();
    auto first = std::async(std::launch::async, [&] {
        return coordinator->refresh({}, {.asksGitHubAfresh = true});
    });
    ASSERT_TRUE(h.listing->gate.waitForWaiting(1));
    auto second = std::async(std::launch::async, [&] { return coordinator->refresh(); });
    ASSERT_TRUE(untilChanged(coordinator->stateChangedForTesting(),
                             [&] { return coordinator->fullPassWaiters() == 2; }));
    h.listing->gate.open();
    first.get();
    second.get();
    EXPECT_EQ(h.listing->lists(), 4);
}

TEST(ScanCoordinatorPass, ResolvesAtMostEightAtOnceInListOrderAndStoresInNameOrder) {
    TempDir folder;
    CoordinatorHarness h(folder);
    std::vector<std::string> listed;
    for (int i = 20; i >= 1; --i) {  // listed in reverse name order
        const std::string id = "com.app" + std::to_string(i);
        h.listing->install(app(id, "App " + std::to_string(i)));
        listed.push_back(id);
    }
    h.resolver->gate.close();
    auto coordinator = h.make();
    auto refresh = std::async(std::launch::async, [&] { return coordinator->refresh(); });

    // Let the checks go newest-arrival first, so completion order is not list order.
    std::set<std::string> released;
    std::vector<std::string> releaseOrder;
    while (released.size() < listed.size()) {
        const std::size_t expected = std::min(listed.size(), released.size() + 8);
        ASSERT_TRUE(h.resolver->gate.waitForArrivals(expected));
        ASSERT_TRUE(h.resolver->gate.waitForWaiting(expected - released.size()));
        EXPECT_LE(h.resolver->inFlight(), 8);
        const auto arrived = h.resolver->gate.arrived();
        for (auto it = arrived.rbegin(); it != arrived.rend(); ++it) {
            if (released.insert(*it).second) {
                releaseOrder.push_back(it->substr(0, it->find('#')));
                h.resolver->gate.release(*it);
                break;
            }
        }
        ASSERT_TRUE(untilChanged(h.progress->stateChangedForTesting(), [&] {
            const auto snapshot = h.progress->snapshot();
            return snapshot &&
                   snapshot->progress.finished == static_cast<std::int64_t>(released.size());
        }));
    }
    const ScanResult result = refresh.get();

    EXPECT_EQ(h.resolver->maxInFlight(), 8);
    std::vector<std::string> arrivedIDs;
    for (const auto& key : h.resolver->gate.arrived()) {
        arrivedIDs.push_back(key.substr(0, key.find('#')));
    }
    // Fed in list order: the first eight start together, then one for each check that ends.
    ASSERT_EQ(arrivedIDs.size(), listed.size());
    EXPECT_EQ(std::set<std::string>(arrivedIDs.begin(), arrivedIDs.begin() + 8),
              std::set<std::string>(listed.begin(), listed.begin() + 8));
    EXPECT_EQ(std::vector<std::string>(arrivedIDs.begin() + 8, arrivedIDs.end()),
              std::vector<std::string>(listed.begin() + 8, listed.end()));
    std::vector<std::string> progressNames;
    const auto snapshot = h.progress->snapshot();
    for (const auto& arrival : snapshot->names) {
        progressNames.push_back(arrival.name);
    }
    std::vector<std::string> expectedNames;
    for (const auto& id : releaseOrder) {
        expectedNames.push_back("App " + id.substr(std::string("com.app").size()));
    }
    EXPECT_EQ(progressNames, expectedNames);  // completion order
    ASSERT_EQ(result.statuses.size(), 20u);
    EXPECT_EQ(result.statuses.front().app.name, "App 1");
    EXPECT_EQ(result.statuses[8].app.name, "App 9");
    EXPECT_EQ(result.statuses[9].app.name, "App 10");
    EXPECT_FALSE(snapshot->progress.isRunning());
}

TEST(ScanCoordinatorPass, APassThatAnsweredNothingIsStoredOnlyOverAScanThatDidNot) {
    struct Case {
        const char* name;
        std::optional<Kind> earlier;
        bool stored;
    };
    const std::vector<Case> cases = {
        {"over a scan that answered", Kind::upToDate, false},
        {"over no scan", std::nullopt, true},
        {"over a scan that answered nothing", Kind::checkFailed, true},
    };
    for (const auto& current : cases) {
        SCOPED_TRACE(current.name);
        TempDir folder;
        CoordinatorHarness h(folder);
        if (current.earlier) {
            storeEarlier(h.cacheFile, testing::result({testing::row("com.a", *current.earlier)}));
        }
        h.listing->install(app("com.a", "Alpha"));
        h.resolver->answerAll(&FakeResolver::failed);
        auto coordinator = h.make();

        const ScanResult result = coordinator->refresh();

        EXPECT_TRUE(result.answeredNothing());
        EXPECT_EQ(result.statuses.at(0).kind, Kind::checkFailed);
        const auto stored = testing::held(coordinator->cached());
        if (current.stored) {
            EXPECT_EQ(result.revision, current.earlier ? 2 : 1);
            EXPECT_EQ(stored, result);
            EXPECT_EQ(h.written().size(), 1u);
        } else {
            EXPECT_EQ(result.revision, 0);
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->revision, 1);
            EXPECT_EQ(stored->statuses.at(0).kind, Kind::upToDate);
            EXPECT_TRUE(h.written().empty());
        }
    }
}

TEST(ScanCoordinatorPass, AnEmptyListIsStoredAndAnsweredSomething) {
    TempDir folder;
    CoordinatorHarness h(folder);
    auto coordinator = h.make();
    const ScanResult result = coordinator->refresh();
    EXPECT_TRUE(result.statuses.empty());
    EXPECT_FALSE(result.answeredNothing());
    EXPECT_EQ(result.revision, 1);
    EXPECT_EQ(h.resolver->totalCalls(), 0);
}

TEST(ScanCoordinatorPass, RevisionsRiseAcrossCoordinatorsSharingOneFile) {
    TempDir folder;
    CoordinatorHarness h(folder);
    storeEarlier(h.cacheFile, testing::result({testing::row("com.a", Kind::uncovered)}, 6));
    h.listing->install(app("com.a", "Alpha"));
    auto first = h.make();
    auto second = h.make();

    EXPECT_EQ(first->refresh().revision, 8);   // one above the file's 7
    EXPECT_EQ(second->refresh().revision, 9);  // reads the first one's store from the file
    EXPECT_EQ(first->refresh().revision, 10);  // the file now holds more than it stored itself
    EXPECT_EQ(second->cached()->revision, 10);

    const auto written = h.written();
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0].previous->revision, 7);
    EXPECT_EQ(written[1].previous->revision, 8);
    EXPECT_EQ(written[2].previous->revision, 9);
    // The first store changed the rows (uncovered to up to date); the later ones did not.
    EXPECT_EQ(first->writes(), 1);
    EXPECT_EQ(second->writes(), 0);
}

TEST(ScanCoordinatorPass, HomebrewIsAdoptedFirstAndReadWhileTheAppsResolve) {
    TempDir folder;
    CoordinatorHarness h(folder);
    const auto earlier = testing::inventory(1);
    const auto fresh = testing::inventory(2);
    storeEarlier(
        h.cacheFile,
        testing::result({testing::row("com.a", Kind::upToDate)}).replacingHomebrew(earlier));
    h.listing->install(app("com.a", "Alpha"));
    h.inventory->setState({fresh, testing::problem("outdated")});
    h.resolver->gate.close();
    bool adoptedBeforeResolving = false;
    h.resolver->during([&](const InstalledApp&, int) {
        adoptedBeforeResolving = h.inventory->adopted() == std::vector<HomebrewInventory>{earlier};
    });
    // The read lets the resolver go only once a check is held: read after resolving would
    // never get there.
    h.inventory->during([&] {
        EXPECT_TRUE(h.resolver->gate.waitForWaiting(1));
        h.resolver->gate.open();
    });
    auto coordinator = h.make(true);

    const ScanResult result = coordinator->refresh();

    EXPECT_TRUE(adoptedBeforeResolving);
    EXPECT_EQ(h.inventory->reads(), 1);
    EXPECT_EQ(result.homebrew, fresh);
    EXPECT_EQ(result.homebrewProblem, testing::problem("outdated"));
}

TEST(ScanCoordinatorPass, WithoutAnInventoryTheStoredOneIsCarriedForward) {
    TempDir folder;
    CoordinatorHarness h(folder);
    const auto earlier = testing::inventory(1);
    storeEarlier(
        h.cacheFile,
        testing::result({testing::row("com.a", Kind::upToDate)}).replacingHomebrew(earlier));
    h.listing->install(app("com.a", "Alpha"));
    auto coordinator = h.make(false);

    const ScanResult result = coordinator->refresh();

    EXPECT_EQ(result.homebrew, earlier);
    EXPECT_FALSE(result.homebrewProblem);
    EXPECT_EQ(h.inventory->reads(), 0);
    EXPECT_TRUE(h.inventory->adopted().empty());
}

TEST(ScanCoordinatorPass, ACallerThatStopsWaitingLeavesThePassToTheOthers) {
    TempDir folder;
    CoordinatorHarness h(folder);
    h.listing->install(app("com.a", "Alpha"));
    h.resolver->gate.close();
    auto coordinator = h.make();

    std::stop_source quitting;
    auto leaving =
        std::async(std::launch::async, [&] { return coordinator->refresh(quitting.get_token()); });
    ASSERT_TRUE(h.resolver->gate.waitForWaiting(1));
    quitting.request_stop();
    EXPECT_THROW(leaving.get(), CancelledError);
    EXPECT_TRUE(coordinator->fullPassRunning());

    auto staying = std::async(std::launch::async, [&] { return coordinator->refresh(); });
    ASSERT_TRUE(untilChanged(coordinator->stateChangedForTesting(),
                             [&] { return coordinator->fullPassWaiters() == 1; }));
    h.resolver->gate.open();
    const ScanResult result = staying.get();

    EXPECT_EQ(h.listing->lists(), 1);
    EXPECT_EQ(result.revision, 1);
    EXPECT_EQ(result.statuses.at(0).kind, Kind::upToDate);
}

TEST(ScanCoordinatorPass, APassNobodyWaitsForIsNotHandedToALaterCaller) {
    TempDir folder;
    CoordinatorHarness h(folder);
    h.listing->install(app("com.a", "Alpha"));
    h.resolver->gate.close();
    auto coordinator = h.make();

    std::stop_source quitting;
    auto leaving =
        std::async(std::launch::async, [&] { return coordinator->refresh(quitting.get_token()); });
    ASSERT_TRUE(h.resolver->gate.waitForWaiting(1));
    quitting.request_stop();
    EXPECT_THROW(leaving.get(), CancelledError);
    h.resolver->gate.open();
    ASSERT_TRUE(coordinator->waitForFullPassForTesting(kPatience));
    EXPECT_FALSE(coordinator->fullPassRunning());

    h.listing->install(app("com.b", "Beta"));
    const ScanResult result = coordinator->refresh();
    EXPECT_EQ(h.listing->lists(), 2);
    EXPECT_EQ(ids(result), (std::vector<std::string>{"com.a", "com.b"}));
}

TEST(ScanCoordinatorPass, TheDestructorStopsAndJoinsAPassStillRunning) {
    TempDir folder;
    CoordinatorHarness h(folder);
    for (int i = 0; i < 12; ++i) {
        h.listing->install(app("com.app" + std::to_string(i), "App " + std::to_string(i)));
    }
    h.resolver->gate.close();
    auto coordinator = h.make();

    std::stop_source quitting;
    auto leaving =
        std::async(std::launch::async, [&] { return coordinator->refresh(quitting.get_token()); });
    ASSERT_TRUE(h.resolver->gate.waitForWaiting(8));
    quitting.request_stop();
    EXPECT_THROW(leaving.get(), CancelledError);

    coordinator.reset();  // the gate stays closed: only the stop can end the held checks

    EXPECT_EQ(h.resolver->inFlight(), 0);
    EXPECT_EQ(h.resolver->gate.arrived().size(), 8u);  // nothing started after
    const auto snapshot = h.progress->snapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->progress.phase, ScanProgress::Phase::ended(false));
    EXPECT_FALSE(std::filesystem::exists(h.cacheFile));
}

TEST(ScanCoordinatorPass, NoteMutationStampsEveryNamedRowAtOneTime) {
    TempDir folder;
    CoordinatorHarness h(folder);
    auto coordinator = h.make();
    coordinator->noteMutation({"com.a", "com.b"});
    const auto first = coordinator->mutatedAt();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first.at("com.a"), first.at("com.b"));

    h.clock->advance(std::chrono::seconds(5));
    coordinator->noteMutation({"com.b"});
    const auto second = coordinator->mutatedAt();
    EXPECT_EQ(second.at("com.a"), first.at("com.a"));
    EXPECT_EQ(second.at("com.b"), first.at("com.b") + std::chrono::seconds(5));
}

}  // namespace
}  // namespace quellmark
