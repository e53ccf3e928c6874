#include "QuellmarkCore/process/AsyncDeadline.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "QuellmarkCore/process/CommandResult.hpp"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

/// Says it started, blocks until its own stop is requested, then says so; what it returns is
/// never seen.
std::optional<CommandResult> untilDeadlineStop(std::stop_token stop,
                                               const std::shared_ptr<std::latch>& stopped,
                                               const std::shared_ptr<std::latch>& started = {}) {
    if (started) {
        started->count_down();
    }
    std::mutex lock;
    std::condition_variable_any woken;
    std::unique_lock held(lock);
    woken.wait(held, stop, [] { return false; });
    stopped->count_down();
    return CommandResult(0, "late", "", 64);
}

TEST(AsyncDeadline, LimitsAreBoundedAndNeverNegative) {
    const std::pair<double, std::chrono::nanoseconds> cases[] = {
        {std::nan(""), 0ns},    {-1, 0ns},         {0, 0ns},
        {1.5, 1'500'000'000ns}, {86'400, 86'400s}, {100'000, 86'400s},
    };
    for (const auto& [seconds, limit] : cases) {
        EXPECT_EQ(AsyncDeadline::limitOf(seconds), limit) << seconds;
    }
}

TEST(AsyncDeadline, TheFirstOfResultErrorAndLimitDecides) {
    ManualClock clock;
    const auto start = clock.monotonicNow();
    const auto result = AsyncDeadline::value(
        30,
        [](std::stop_token) {
            return std::optional<CommandResult>(CommandResult(0, "ok", "", 64));
        },
        {}, clock);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->stdout, "ok");
    EXPECT_THROW(
        AsyncDeadline::value(
            30, [](std::stop_token) -> int { throw std::runtime_error("own"); }, {}, clock),
        std::runtime_error);
    EXPECT_EQ(clock.monotonicNow(), start) << "no time had to pass";

    // The limit passes first: timed out, and the operation is asked to stop.
    auto stopped = std::make_shared<std::latch>(1);
    auto started = std::make_shared<std::latch>(1);
    auto outcome = std::async(std::launch::async, [&] {
        return AsyncDeadline::value(
            30,
            [stopped, started](std::stop_token stop) {
                return untilDeadlineStop(stop, stopped, started);
            },
            {}, clock);
    });
    // Work still queued when the limit passes never runs, so the limit waits for it to start.
    started->wait();
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(29s);
    EXPECT_EQ(outcome.wait_for(0s), std::future_status::timeout);
    clock.advance(1s);
    try {
        outcome.get();
        ADD_FAILURE() << "the limit passed first";
    } catch (const CommandExecutionError& error) {
        EXPECT_EQ(error, CommandExecutionError::timedOut());
    }
    stopped->wait();

    // A zero limit: the operation wins only if it is already done (here it may not even start:
    // work still queued when it is asked to stop never runs).
    const auto unstopped = std::make_shared<std::latch>(1);
    EXPECT_THROW(
        AsyncDeadline::value(
            0, [unstopped](std::stop_token stop) { return untilDeadlineStop(stop, unstopped); }, {},
            clock),
        CommandExecutionError);
}

TEST(AsyncDeadline, TheCallersStopEndsTheWaitAtOnce) {
    ManualClock clock;
    std::stop_source caller;
    caller.request_stop();
    std::atomic<int> started{0};
    EXPECT_THROW(
        AsyncDeadline::value(
            30, [&started](std::stop_token) { return ++started; }, caller.get_token(), clock),
        CancelledError);
    EXPECT_EQ(started.load(), 0) << "nothing starts for a caller already stopped";

    std::stop_source waiting;
    auto stopped = std::make_shared<std::latch>(1);
    auto running = std::make_shared<std::latch>(1);
    auto outcome = std::async(std::launch::async, [&] {
        return AsyncDeadline::value(
            86'400,
            [stopped, running](std::stop_token stop) {
                running->count_down();
                return untilDeadlineStop(stop, stopped);
            },
            waiting.get_token(), clock);
    });
    running->wait();
    waiting.request_stop();
    EXPECT_THROW(outcome.get(), CancelledError);
    stopped->wait();  // the operation was asked to stop too
}

TEST(AsyncDeadline, RacesBetweenResultAndStopResumeTheCallerExactlyOnce) {
    // The operation's end and the caller's stop (or a zero limit) race; each call returns once,
    // with one of the two outcomes, and never hangs.
    std::atomic<int> values{0};
    std::atomic<int> cancellations{0};
    std::atomic<int> timeouts{0};
    for (int round = 0; round < 400; ++round) {
        std::stop_source caller;
        const bool againstLimit = round % 2 == 1;
        // Against the stop the operation is surely running when the stop comes; against a zero
        // limit it may be stopped before it starts, so it waits for nobody.
        auto gate = std::make_shared<std::latch>(againstLimit ? 1 : 2);
        auto outcome = std::async(std::launch::async, [&] {
            try {
                AsyncDeadline::value(
                    againstLimit ? 0.0 : 86'400.0,
                    [gate](std::stop_token) {
                        gate->arrive_and_wait();
                        return 7;
                    },
                    caller.get_token());
                ++values;
            } catch (const CancelledError&) {
                ++cancellations;
            } catch (const CommandExecutionError&) {
                ++timeouts;
            }
        });
        if (!againstLimit) {
            gate->arrive_and_wait();
            caller.request_stop();
        }
        outcome.get();
        ASSERT_EQ(values + cancellations + timeouts, round + 1) << "round " << round;
    }
    EXPECT_EQ(timeouts + values + cancellations, 400);
}

}  // namespace
}  // namespace quellmark
