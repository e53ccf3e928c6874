#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <memory>
#include <vector>

#include "QuellmarkCore/scanning/coordinator/RescanAfterChange.hpp"

namespace quellmark {
namespace {

using StateKind = AppUpdateState::Kind;
using namespace std::chrono_literals;

TEST(RescanAfterChange, WhoOwnsTheNextRescan) {
    EXPECT_FALSE(RescanAfterChange::homebrewOwnsTheNextRescan(false, 0));
    EXPECT_TRUE(RescanAfterChange::homebrewOwnsTheNextRescan(false, 1));
    EXPECT_TRUE(RescanAfterChange::homebrewOwnsTheNextRescan(true, 0));

    struct Row {
        const char* name;
        AppUpdateStates engine;
        bool homebrewRunning;
        int rescansLanding;
        bool defers;
    };
    const std::vector<Row> rows{
        {"all quiet", {}, false, 0, false},
        {"engine waits on the user", {{"a", {StateKind::waitingOnDecision}}}, false, 0, false},
        {"engine installing", {{"a", {StateKind::installing}}}, false, 0, true},
        {"Homebrew operation", {}, true, 0, true},
        {"Homebrew rescan landing", {}, false, 2, true},
        {"a negative count is no rescan", {}, false, -1, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(
            RescanAfterChange::watcherDefers(row.engine, row.homebrewRunning, row.rescansLanding),
            row.defers)
            << row.name;
    }
}

// Work that runs until the test lets it end, and says when it did.
struct HeldWork {
    std::shared_ptr<std::promise<void>> release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::shared_ptr<std::promise<void>> ended = std::make_shared<std::promise<void>>();
    std::future<void> endedSignal = ended->get_future();

    std::function<void()> work() {
        return [released = released, ended = ended] {
            released.wait();
            ended->set_value();
        };
    }
    void finish() { release->set_value(); }
};

TEST(RescanAfterChange, WaitAnswersTrueWhenTheWorkEndsFirst) {
    ManualClock clock;
    HeldWork held;
    auto waiting = std::async(std::launch::async, [&] {
        return RescanAfterChange::wait(RescanAfterChange::runWaitSeconds, held.work(), clock);
    });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(29s);
    held.finish();
    EXPECT_TRUE(waiting.get());
    EXPECT_EQ(clock.sleeperCount(), 0u) << "the timer ends with the race";
}

TEST(RescanAfterChange, WaitAnswersFalseAtTheLimitAndTheWorkGoesOn) {
    ManualClock clock;
    HeldWork held;
    auto waiting = std::async(std::launch::async,
                              [&] { return RescanAfterChange::wait(30s, held.work(), clock); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(30s);
    EXPECT_FALSE(waiting.get());

    held.finish();
    EXPECT_EQ(held.endedSignal.wait_for(30s), std::future_status::ready)
        << "the work is never cancelled by the wait";
}

TEST(RescanAfterChange, WaitClampsItsLimit) {
    struct Row {
        const char* name;
        RescanAfterChange::Seconds atMost;
        std::chrono::nanoseconds stillWaitingAfter;  // zero: answers without any time passing
        std::chrono::nanoseconds endsAfter;
    };
    const std::vector<Row> rows{
        {"negative", RescanAfterChange::Seconds{-5}, 0s, 0s},
        {"not a number", RescanAfterChange::Seconds{std::numeric_limits<double>::quiet_NaN()}, 0s,
         0s},
        {"beyond a day", RescanAfterChange::Seconds{200'000}, 86'399s, 1s},
    };
    for (const auto& row : rows) {
        ManualClock clock;
        HeldWork held;
        auto waiting = std::async(std::launch::async, [&] {
            return RescanAfterChange::wait(row.atMost, held.work(), clock);
        });
        if (row.stillWaitingAfter > 0s) {
            ASSERT_TRUE(clock.waitForSleepers(1)) << row.name;
            clock.advance(row.stillWaitingAfter);
            EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout) << row.name;
            clock.advance(row.endsAfter);
        }
        EXPECT_FALSE(waiting.get()) << row.name;
        held.finish();
    }
}

TEST(RescanAfterChange, WaitAnswersFalseWhenTheWaiterIsCancelled) {
    for (const bool before : {true, false}) {
        ManualClock clock;
        HeldWork held;
        std::stop_source stop;
        if (before) {
            stop.request_stop();
        }
        auto waiting = std::async(std::launch::async, [&] {
            return RescanAfterChange::wait(30s, held.work(), clock, stop.get_token());
        });
        if (!before) {
            ASSERT_TRUE(clock.waitForSleepers(1));
            stop.request_stop();
        }
        EXPECT_FALSE(waiting.get()) << (before ? "cancelled before" : "cancelled while waiting");
        held.finish();
        EXPECT_EQ(held.endedSignal.wait_for(30s), std::future_status::ready)
            << "cancelling the waiter leaves the work running";
    }
}

TEST(RescanAfterChange, WorkThatThrowsHasEnded) {
    ManualClock clock;
    EXPECT_TRUE(RescanAfterChange::wait(
        30s, [] { throw std::runtime_error("brew went away"); }, clock));
}

}  // namespace
}  // namespace quellmark
