#include "QuellmarkCore/support/MainQueue.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace quellmark {
namespace {

TEST(ManualMainQueue, RunsPostedJobsInOrderOnlyWhenAsked) {
    ManualMainQueue queue;
    std::vector<int> order;
    queue.post([&] {
        order.push_back(1);
        queue.post([&] { order.push_back(3); });  // posted by a job: runs in the same pass
    });
    std::thread other([&] { queue.post([&] { order.push_back(2); }); });
    other.join();

    EXPECT_TRUE(order.empty());
    EXPECT_EQ(queue.pendingCount(), 2u);
    EXPECT_EQ(queue.runUntilIdle(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(queue.runUntilIdle(), 0u);
}

TEST(ManualMainQueue, ExceptionFromAJobLeavesTheRestQueued) {
    ManualMainQueue queue;
    int ran = 0;
    queue.post([] { throw std::runtime_error("boom"); });
    queue.post([&] { ++ran; });
    EXPECT_THROW(queue.runUntilIdle(), std::runtime_error);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(queue.runUntilIdle(), 1u);
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace quellmark
