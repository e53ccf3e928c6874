#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "QuellmarkCore/scanning/coordinator/WatcherPassRunner.hpp"
#include "RescanTesting.hpp"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using StateKind = AppUpdateState::Kind;
using testing::untilChanged;

// The watcher pass as the checker would give it: records when each pass started (seconds on the
// test clock) and answers what the test says; can be held open to show a change arriving mid-pass.
class FakePass {
  public:
    explicit FakePass(std::shared_ptr<ManualClock> clock)
        : clock_(std::move(clock)), origin_(clock_->monotonicNow()) {}

    bool run() {
        std::unique_lock lock(mutex_);
        starts_.push_back(std::chrono::duration<double>(clock_->monotonicNow() - origin_).count());
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_; });
        if (throws_) {
            throw std::runtime_error("the listing failed");
        }
        return scanned_;
    }
    void hold(bool held) {
        std::lock_guard lock(mutex_);
        held_ = held;
        changed_.notify_all();
    }
    void answer(bool scanned, bool throws = false) {
        std::lock_guard lock(mutex_);
        scanned_ = scanned;
        throws_ = throws;
    }
    bool waitForStarts(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 30s, [&] { return starts_.size() >= count; });
    }
    std::vector<double> starts() const {
        std::lock_guard lock(mutex_);
        return starts_;
    }

  private:
    std::shared_ptr<ManualClock> clock_;
    std::chrono::steady_clock::time_point origin_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<double> starts_;
    bool held_ = false;
    bool scanned_ = true;
    bool throws_ = false;
};

struct WatcherFixture {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    testing::FakeEngine engine;
    std::atomic<bool> homebrewRunning = false;
    FakePass pass{clock};
    WatcherPassRunner runner{
        clock,
        {[this] { return engine.states(); }, [this] { return homebrewRunning.load(); },
         [] { return 0; }, [this](std::stop_token) { return pass.run(); }}};

    bool idle() {
        return untilChanged(runner.stateChangedForTesting(),
                            [&] { return !runner.throttle().running(); });
    }
};

TEST(WatcherPassRunner, SpacesPassesThatScannedAndFoldsChangesIntoOneTimer) {
    WatcherFixture f;
    f.runner.changeArrived();
    ASSERT_TRUE(f.pass.waitForStarts(1));
    ASSERT_TRUE(f.idle());

    f.clock->advance(30s);
    f.runner.changeArrived();
    ASSERT_TRUE(f.clock->waitForSleepers(1));
    f.runner.changeArrived();
    f.clock->advance(29s);
    EXPECT_EQ(f.pass.starts().size(), 1u);
    f.clock->advance(1s);
    ASSERT_TRUE(f.pass.waitForStarts(2));
    ASSERT_TRUE(f.idle());
    EXPECT_EQ(f.pass.starts(), (std::vector<double>{0, 60}));
    EXPECT_EQ(f.clock->sleeperCount(), 0u) << "one timer for both changes";
}

TEST(WatcherPassRunner, AChangeDuringAPassQueuesOneMore) {
    WatcherFixture f;
    f.pass.hold(true);
    f.runner.changeArrived();
    ASSERT_TRUE(f.pass.waitForStarts(1));
    f.runner.changeArrived();
    f.runner.changeArrived();
    f.clock->advance(10s);
    f.pass.hold(false);
    ASSERT_TRUE(f.clock->waitForSleepers(1)) << "the queued pass waits out the spacing";
    f.clock->advance(50s);
    ASSERT_TRUE(f.pass.waitForStarts(2));
    ASSERT_TRUE(f.idle());
    EXPECT_EQ(f.pass.starts(), (std::vector<double>{0, 60}));
}

TEST(WatcherPassRunner, PassesThatDidNotScanDoNotCountTowardTheSpacing) {
    struct Row {
        const char* name;
        std::function<void(WatcherFixture&)> arrange;
        bool passRuns;
    };
    const std::vector<Row> rows{
        {"engine working",
         [](WatcherFixture& f) {
             f.engine.set({{"a", {StateKind::downloading}}});
         },
         false},
        {"Homebrew operation", [](WatcherFixture& f) { f.homebrewRunning = true; }, false},
        {"nothing changed on disk", [](WatcherFixture& f) { f.pass.answer(false); }, true},
        {"pass failed", [](WatcherFixture& f) { f.pass.answer(true, true); }, true},
    };
    for (const auto& row : rows) {
        WatcherFixture f;
        row.arrange(f);
        f.runner.changeArrived();
        ASSERT_TRUE(f.engine.waitForReads(1)) << row.name;
        ASSERT_TRUE(f.idle()) << row.name;
        EXPECT_EQ(f.pass.starts().size(), row.passRuns ? 1u : 0u) << row.name;

        f.engine.set({});
        f.homebrewRunning = false;
        f.pass.answer(true);
        f.clock->advance(1s);
        f.runner.changeArrived();
        ASSERT_TRUE(f.pass.waitForStarts(row.passRuns ? 2 : 1))
            << row.name << ": the next change runs at once";
        ASSERT_TRUE(f.idle());
    }
}

TEST(WatcherPassRunner, GoingAwayDropsThePendingTimer) {
    auto clock = std::make_shared<ManualClock>();
    testing::FakeEngine engine;
    FakePass pass{clock};
    {
        WatcherPassRunner runner{clock,
                                 {[&] { return engine.states(); }, [] { return false; },
                                  [] { return 0; }, [&](std::stop_token) { return pass.run(); }}};
        runner.changeArrived();
        ASSERT_TRUE(pass.waitForStarts(1));
        ASSERT_TRUE(untilChanged(runner.stateChangedForTesting(),
                                 [&] { return !runner.throttle().running(); }));
        runner.changeArrived();
        ASSERT_TRUE(clock->waitForSleepers(1));
    }
    EXPECT_EQ(clock->sleeperCount(), 0u);
    clock->advance(1h);
    EXPECT_EQ(pass.starts().size(), 1u);
}

}  // namespace
}  // namespace quellmark
