// The run pause: pausing and resuming, waiters released or cancelled, and work run under
// `interrupting` stopped by a pause. Threads meet on the pause's own waiter count and on the
// bodies' stop tokens, never on sleeps.

#include "QuellmarkCore/runs/RunPause.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <stdexcept>

namespace quellmark {
namespace {

// A body that blocks until its stop token is triggered, and says when it has started.
struct BlockingBody {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool started = false;

    void operator()(std::stop_token stop) {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait(lock, stop, [] { return false; });
        throw std::runtime_error("stopped");
    }
    bool waitUntilStarted() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(1), [&] { return started; });
    }
};

TEST(RunPauseTest, PauseAndResumeAnswerWhetherTheyChangedAnything) {
    RunPause pause;
    EXPECT_FALSE(pause.isPaused());
    EXPECT_FALSE(pause.resume());
    EXPECT_TRUE(pause.pause());
    EXPECT_TRUE(pause.isPaused());
    EXPECT_FALSE(pause.pause());
    EXPECT_TRUE(pause.resume());
    EXPECT_FALSE(pause.isPaused());
}

TEST(RunPauseTest, WaitingReturnsAtOnceWhenRunningOrAlreadyCancelled) {
    RunPause pause;
    pause.waitWhilePaused({});  // not paused: returns without blocking
    pause.pause();
    std::stop_source cancelled;
    cancelled.request_stop();
    pause.waitWhilePaused(cancelled.get_token());
    EXPECT_TRUE(pause.isPaused());
}

TEST(RunPauseTest, ResumeReleasesEveryWaiterAndACancelledOneLeavesAlone) {
    RunPause pause;
    pause.pause();
    std::stop_source leaving;
    auto first = std::async(std::launch::async, [&] { pause.waitWhilePaused({}); });
    auto second = std::async(std::launch::async, [&] { pause.waitWhilePaused({}); });
    auto third = std::async(std::launch::async,
                            [&] { pause.waitWhilePaused(leaving.get_token()); });
    ASSERT_TRUE(pause.waitForWaiters(3));

    leaving.request_stop();
    third.get();
    EXPECT_TRUE(pause.isPaused()) << "a cancelled waiter ended the pause";
    EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    EXPECT_TRUE(pause.resume());
    first.get();
    second.get();
}

TEST(RunPauseTest, AWaiterReleasedByAResumeLeavesEvenWhenAnotherPauseFollowsAtOnce) {
    RunPause pause;
    pause.pause();
    auto waiter = std::async(std::launch::async, [&] { pause.waitWhilePaused({}); });
    ASSERT_TRUE(pause.waitForWaiters(1));
    pause.resume();
    pause.pause();
    waiter.get();
}

TEST(RunPauseTest, APauseStopsRunningWorkOnceAndMarksItInterrupted) {
    RunPause pause;
    BlockingBody first;
    BlockingBody second;
    auto one = std::async(std::launch::async, [&] {
        return pause.interrupting([&](std::stop_token stop) { first(stop); }, {});
    });
    auto two = std::async(std::launch::async, [&] {
        return pause.interrupting([&](std::stop_token stop) { second(stop); }, {});
    });
    ASSERT_TRUE(first.waitUntilStarted());
    ASSERT_TRUE(second.waitUntilStarted());
    EXPECT_EQ(pause.interruptibleCount(), 2u);

    EXPECT_TRUE(pause.pause());
    EXPECT_FALSE(pause.pause());
    for (auto* ending : {&one, &two}) {
        const auto result = ending->get();
        EXPECT_TRUE(result.interrupted);
        ASSERT_TRUE(result.failure);
        EXPECT_THROW(std::rethrow_exception(result.failure), std::runtime_error);
    }
    EXPECT_EQ(pause.interruptibleCount(), 0u);
}

TEST(RunPauseTest, WorkStartedDuringAPauseIsStoppedBeforeItBegins) {
    RunPause pause;
    pause.pause();
    bool stoppedAtStart = false;
    const auto ending = pause.interrupting(
        [&](std::stop_token stop) { stoppedAtStart = stop.stop_requested(); }, {});
    EXPECT_TRUE(stoppedAtStart);
    EXPECT_TRUE(ending.interrupted);
    EXPECT_FALSE(ending.failure);
}

TEST(RunPauseTest, WorkThatEndsByItselfIsNotInterruptedAndKeepsItsError) {
    RunPause pause;
    const auto fine = pause.interrupting([](std::stop_token) {}, {});
    EXPECT_FALSE(fine.interrupted);
    EXPECT_FALSE(fine.failure);
    const auto failed =
        pause.interrupting([](std::stop_token) { throw std::logic_error("broken"); }, {});
    EXPECT_FALSE(failed.interrupted);
    ASSERT_TRUE(failed.failure);
    EXPECT_THROW(std::rethrow_exception(failed.failure), std::logic_error);
    EXPECT_EQ(pause.interruptibleCount(), 0u);
}

TEST(RunPauseTest, TheCallersStopReachesTheWorkWithoutCountingAsAPause) {
    RunPause pause;
    BlockingBody body;
    std::stop_source caller;
    auto ending = std::async(std::launch::async, [&] {
        return pause.interrupting([&](std::stop_token stop) { body(stop); }, caller.get_token());
    });
    ASSERT_TRUE(body.waitUntilStarted());
    caller.request_stop();
    const auto result = ending.get();
    EXPECT_FALSE(result.interrupted);
    EXPECT_TRUE(result.failure);
}

TEST(RunPauseTest, EachPhaseHasItsLeadAndOnlyARestingRunLetsQuit) {
    EXPECT_EQ(RunPause::lead(RunPause::Phase::running), std::nullopt);
    EXPECT_EQ(RunPause::lead(RunPause::Phase::pausing), "Pausing after the current step");
    EXPECT_EQ(RunPause::lead(RunPause::Phase::paused), "Paused");
    EXPECT_FALSE(RunPause::letsQuit(RunPause::Phase::running));
    EXPECT_FALSE(RunPause::letsQuit(RunPause::Phase::pausing));
    EXPECT_TRUE(RunPause::letsQuit(RunPause::Phase::paused));
}

}  // namespace
}  // namespace quellmark
