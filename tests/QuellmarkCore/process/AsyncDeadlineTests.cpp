#include "QuellmarkCore/process/AsyncDeadline.hpp"

#include "QuellmarkCore/support/TaskPool.hpp"

#include "tests/QuellmarkCore/process/FakeTools.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <limits>
#include <stdexcept>
#include <thread>

namespace quellmark {
namespace {

using testing::secondsSince;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

/// Sleeps up to `limit`, returning early when stop is requested; true when it slept the whole way.
bool sleepUnlessStopped(std::stop_token stop, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (stop.stop_requested()) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(AsyncDeadline, FirstOutcomeWins) {
    EXPECT_EQ(AsyncDeadline::value(5, [](std::stop_token) { return 42; }, {}), 42);

    EXPECT_THROW(AsyncDeadline::value(
                     5, [](std::stop_token) -> int { throw std::runtime_error("broken"); }, {}),
                 std::runtime_error);

    auto stopSeen = std::make_shared<std::atomic<bool>>(false);
    const auto start = Clock::now();
    try {
        AsyncDeadline::value(0.3,
                             [stopSeen](std::stop_token stop) {
                                 if (!sleepUnlessStopped(stop, 10s)) {
                                     stopSeen->store(true);
                                 }
                                 return 1;
                             },
                             {});
        FAIL() << "expected timedOut";
    } catch (const CommandExecutionError& e) {
        EXPECT_EQ(e, CommandExecutionError::timedOut());
    }
    EXPECT_GE(secondsSince(start), 0.29);
    EXPECT_LT(secondsSince(start), 3.0);
    for (int i = 0; i < 200 && !stopSeen->load(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(stopSeen->load()) << "the losing operation is asked to stop";
}

TEST(AsyncDeadline, OperationIgnoringStopDoesNotHoldTheCaller) {
    const auto start = Clock::now();
    EXPECT_THROW(AsyncDeadline::value(0.1,
                                      [](std::stop_token) {
                                          std::this_thread::sleep_for(1500ms);
                                          return std::string("late");
                                      },
                                      {}),
                 CommandExecutionError);
    EXPECT_LT(secondsSince(start), 1.2);
}

TEST(AsyncDeadline, CallerCancellation) {
    std::atomic<bool> ran = false;
    std::stop_source before;
    before.request_stop();
    EXPECT_THROW(AsyncDeadline::value(
                     5,
                     [&](std::stop_token) {
                         ran = true;
                         return 0;
                     },
                     before.get_token()),
                 CancelledError);
    EXPECT_FALSE(ran.load()) << "nothing starts when the caller is already cancelled";

    std::stop_source during;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(200ms);
        during.request_stop();
    });
    const auto start = Clock::now();
    EXPECT_THROW(AsyncDeadline::value(
                     30, [](std::stop_token stop) { return sleepUnlessStopped(stop, 10s); },
                     during.get_token()),
                 CancelledError);
    EXPECT_GE(secondsSince(start), 0.19);
    EXPECT_LT(secondsSince(start), 3.0);
}

TEST(AsyncDeadline, UnusableDurationsCountAsZero) {
    for (double seconds : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(
            AsyncDeadline::value(
                seconds, [](std::stop_token stop) { return sleepUnlessStopped(stop, 5s); }, {}),
            CommandExecutionError)
            << seconds;
    }
}

TEST(AsyncDeadline, WaitsOnEveryPoolWorkerStillFindAWorkerForTheirOperations) {
    // More races than the pool has workers, each started from a worker once every worker is
    // busy: the waits must not starve the operations queued behind them.
    auto& pool = TaskPool::shared();
    const std::size_t races = pool.baseThreadCount() + 4;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::vector<Task<int>> tasks;
    for (std::size_t i = 0; i < races; ++i) {
        tasks.push_back(pool.submit([opened](std::stop_token) {
            opened.wait();
            return AsyncDeadline::value(20,
                                        [](std::stop_token) {
                                            std::this_thread::sleep_for(20ms);
                                            return 7;
                                        },
                                        {});
        }));
    }
    gate.set_value();
    for (auto& task : tasks) {
        EXPECT_EQ(task.wait(), 7);
    }
}

}  // namespace
}  // namespace quellmark
