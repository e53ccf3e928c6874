#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/scanning/coordinator/InstallRescanner.hpp"
#include "RescanTesting.hpp"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using Ids = std::set<std::string>;
using StateKind = AppUpdateState::Kind;

// The changed-applications rescans the rescanner started, in order.
class RescanLog {
  public:
    void record(const Ids& ids) {
        std::lock_guard lock(mutex_);
        calls_.push_back(ids);
        changed_.notify_all();
    }
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 30s, [&] { return calls_.size() >= count; });
    }
    std::vector<Ids> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Ids> calls_;
};

struct RescannerFixture {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<testing::ClockWaiters> waiters = std::make_shared<testing::ClockWaiters>(clock);
    testing::FakeEngine engine;
    RescanLog rescans;
    InstallRescanner rescanner{
        waiters,
        {[this] { return engine.states(); }, [this](const Ids& ids) { rescans.record(ids); }}};

    // The one live loop, the one that read the engine last, waits on the clock after `reads` reads
    // in all; a loop that a landing cancelled has left its wait.
    bool asleepAfter(int reads) {
        return engine.waitForReads(reads) && engine.reads() == reads &&
               waiters->waitUntilOnlyWaiter(engine.lastReader());
    }
};

TEST(InstallRescanner, RescansOnceAfterTheLatestLandingHasBeenQuiet) {
    RescannerFixture f;
    f.rescanner.landed({"a"});
    ASSERT_TRUE(f.asleepAfter(1));
    f.clock->advance(2s);
    f.rescanner.landed({"b"});
    ASSERT_TRUE(f.asleepAfter(2)) << "the new landing restarts the loop";

    f.clock->advance(2s);
    EXPECT_TRUE(f.rescans.calls().empty()) << "2.5 s after the first landing is not enough";
    f.clock->advance(500ms);
    ASSERT_TRUE(f.rescans.waitFor(1));
    EXPECT_EQ(f.rescans.calls(), (std::vector<Ids>{{"a", "b"}}));
    EXPECT_EQ(f.rescanner.schedule(), InstallRescanSchedule{});

    f.rescanner.landed({"c"});
    ASSERT_TRUE(f.asleepAfter(4));
    f.clock->advance(2500ms);
    ASSERT_TRUE(f.rescans.waitFor(2));
    EXPECT_EQ(f.rescans.calls(), (std::vector<Ids>{{"a", "b"}, {"c"}}))
        << "a landing after the start leads to its own rescan";
}

TEST(InstallRescanner, WaitsForTheEngineToGoIdle) {
    RescannerFixture f;
    f.engine.set({{"a", {StateKind::installing}}, {"b", {StateKind::waitingOnDecision}}});
    f.rescanner.landed({"a"});
    ASSERT_TRUE(f.asleepAfter(1));
    f.clock->advance(2500ms);
    ASSERT_TRUE(f.asleepAfter(2)) << "looks again while the engine works";
    f.clock->advance(2500ms);
    ASSERT_TRUE(f.asleepAfter(3));
    EXPECT_TRUE(f.rescans.calls().empty());

    f.engine.set({{"a", {StateKind::installed}}, {"b", {StateKind::waitingOnDecision}}});
    f.clock->advance(2500ms);
    ASSERT_TRUE(f.rescans.waitFor(1));
    EXPECT_EQ(f.rescans.calls(), (std::vector<Ids>{{"a"}}));
}

TEST(InstallRescanner, GoingAwayEndsAWaitingLoopWithoutARescan) {
    auto clock = std::make_shared<ManualClock>();
    testing::FakeEngine engine;
    RescanLog rescans;
    {
        InstallRescanner rescanner(
            clock, {[&] { return engine.states(); }, [&](const Ids& ids) { rescans.record(ids); }});
        rescanner.landed({"a"});
        ASSERT_TRUE(clock->waitForSleepers(1));
    }
    EXPECT_EQ(clock->sleeperCount(), 0u);
    clock->advance(1h);
    EXPECT_TRUE(rescans.calls().empty());
}

}  // namespace
}  // namespace quellmark
