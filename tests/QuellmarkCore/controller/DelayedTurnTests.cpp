#include "QuellmarkCore/controller/DelayedTurn.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "QuellmarkCore/support/Clock.hpp"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

TEST(DelayedTurn, RunsEachJobAfterItsWaitOnOneThread) {
    const auto clock = std::make_shared<ManualClock>();
    DelayedTurn turn;
    std::vector<std::thread::id> ranOn;
    for (int i = 0; i < 3; ++i) {
        std::promise<std::thread::id> ran;
        auto done = ran.get_future();
        turn.after(clock, 250ms, [&ran] { ran.set_value(std::this_thread::get_id()); });
        ASSERT_TRUE(clock->waitForSleepers(1));
        clock->advance(249ms);
        EXPECT_NE(done.wait_for(0s), std::future_status::ready) << "ran before its wait, turn " << i;
        clock->advance(1ms);
        ranOn.push_back(done.get());
    }
    EXPECT_NE(ranOn[0], std::this_thread::get_id());
    EXPECT_EQ(ranOn[1], ranOn[0]) << "each paced turn started a thread of its own";
    EXPECT_EQ(ranOn[2], ranOn[0]);
}

TEST(DelayedTurn, AJobStillWaitingWhenTheOwnerGoesNeverRuns) {
    const auto clock = std::make_shared<ManualClock>();
    bool ran = false;
    {
        DelayedTurn turn;
        turn.after(clock, 250ms, [&ran] { ran = true; });
        ASSERT_TRUE(clock->waitForSleepers(1));
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(clock->sleeperCount(), 0u);
    DelayedTurn unused;  // one that never waited ends without a thread to join
}

}  // namespace
}  // namespace quellmark
