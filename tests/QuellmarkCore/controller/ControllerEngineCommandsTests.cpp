// The engine commands: the person's gestures reach the engine in the order they were made, and
// none is left running once the controller is gone.

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "tests/QuellmarkCore/controller/ControllerTestKit.hpp"

namespace quellmark {
namespace {

/// An engine that keeps a queue the way the real one does: an update handed over waits until it
/// is cancelled; a cancel of an update not (yet) handed over does nothing. A cancel may be held
/// on a latch, so a test can end the controller while the engine works on it.
class CommandOrderEngine final : public ControllerEngine {
  public:
    EngineRecords records() override { return {}; }
    void cancel(const std::string& id) override {
        {
            std::lock_guard lock(mutex_);
            ++cancelsEntered_;
            entered_.notify_all();
        }
        if (holdCancels) {
            holdCancels->wait();
        }
        std::lock_guard lock(mutex_);
        if (queued_.erase(id) > 0) {
            cancelled_.insert(id);
        }
        ++commandsFinished_;
        entered_.notify_all();
    }
    void cancelAll(const std::vector<std::string>& ids) override {
        for (const auto& id : ids) {
            cancel(id);
        }
    }
    std::shared_ptr<RunPause> runPause() override { return pause_; }
    void pauseChanged() override {}
    void enqueue(const std::vector<AvailableUpdate>& updates, const EnginePolicy&,
                 const std::set<std::string>&) override {
        std::lock_guard lock(mutex_);
        for (const auto& update : updates) {
            queued_.insert(update.app.id);
        }
        ++commandsFinished_;
        entered_.notify_all();
    }

    /// Whether the update ended cancelled (true) or would go ahead (false).
    bool endedCancelled(const std::string& id) {
        std::lock_guard lock(mutex_);
        return cancelled_.contains(id) && !queued_.contains(id);
    }
    bool waitForCommands(int finished) {
        std::unique_lock lock(mutex_);
        return entered_.wait_for(lock, kControllerPatience,
                                 [&] { return commandsFinished_ >= finished; });
    }
    bool waitForCancelEntered() {
        std::unique_lock lock(mutex_);
        return entered_.wait_for(lock, kControllerPatience, [&] { return cancelsEntered_ > 0; });
    }
    int commandsFinished() {
        std::lock_guard lock(mutex_);
        return commandsFinished_;
    }

    std::shared_ptr<std::latch> holdCancels;

  private:
    std::mutex mutex_;
    std::condition_variable entered_;
    std::set<std::string> queued_;
    std::set<std::string> cancelled_;
    int cancelsEntered_ = 0;
    int commandsFinished_ = 0;
    std::shared_ptr<RunPause> pause_ = std::make_shared<RunPause>();
};

TEST(ControllerEngineCommands, UpdateThenStopPressedBackToBackEndsCancelledEveryTime) {
    ControllerKit kit;
    const auto engine = std::make_shared<CommandOrderEngine>();
    kit.adjust = [&](UpdateController::Dependencies& deps) { deps.engine = engine; };
    kit.build();

    // The shared pool has many workers: independent tasks would race each other.
    constexpr int kPresses = 200;
    for (int round = 0; round < kPresses; ++round) {
        const auto id = "app" + std::to_string(round);
        ASSERT_TRUE(kit.controller->enqueue({feedUpdate(id)}, false, {}));
        kit.controller->cancel(id);
    }
    ASSERT_TRUE(engine->waitForCommands(2 * kPresses));
    for (int round = 0; round < kPresses; ++round) {
        const auto id = "app" + std::to_string(round);
        EXPECT_TRUE(engine->endedCancelled(id)) << id << " went ahead after its Stop";
    }
}

/// The kit's clock, telling when the controller's destructor has started: its first step stops
/// the controller's clock thread, whose sleep then ends without its time having come.
class DestructionWatchClock final : public Clock {
  public:
    DestructionWatchClock(std::shared_ptr<ManualClock> inner, std::shared_ptr<std::latch> started)
        : inner_(std::move(inner)), started_(std::move(started)) {}
    std::chrono::system_clock::time_point now() const override { return inner_->now(); }
    std::chrono::steady_clock::time_point monotonicNow() const override {
        return inner_->monotonicNow();
    }
    bool sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) override {
        const bool slept = inner_->sleepFor(duration, stop);
        if (stop.stop_requested() && !told_.exchange(true)) {
            started_->count_down();
        }
        return slept;
    }

  private:
    std::shared_ptr<ManualClock> inner_;
    std::shared_ptr<std::latch> started_;
    std::atomic<bool> told_ = false;
};

TEST(ControllerEngineCommands, TheControllerEndsOnlyAfterTheEngineCommandItStartedRanOut) {
    ControllerKit kit;
    const auto engine = std::make_shared<CommandOrderEngine>();
    // The cancel below is held until the controller's destructor has started.
    engine->holdCancels = std::make_shared<std::latch>(1);
    kit.adjust = [&](UpdateController::Dependencies& deps) {
        deps.engine = engine;
        deps.clock = std::make_shared<DestructionWatchClock>(kit.clock, engine->holdCancels);
    };
    kit.build();

    kit.controller->cancel("a");
    ASSERT_TRUE(engine->waitForCancelEntered());
    EXPECT_EQ(engine->commandsFinished(), 0);

    // The controller goes while the engine still works on its cancel: the destructor lets the
    // cancel go on and must wait for it, and no task may hold the engine afterwards.
    kit.controller.reset();
    EXPECT_EQ(engine->commandsFinished(), 1) << "the cancel was still running after the controller";
    EXPECT_EQ(engine.use_count(), 1) << "a task still held the engine";
}

}  // namespace
}  // namespace quellmark
