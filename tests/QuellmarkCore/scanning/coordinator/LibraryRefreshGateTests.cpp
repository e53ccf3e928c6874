#include <gtest/gtest.h>

#include "QuellmarkCore/scanning/coordinator/LibraryRefreshGate.hpp"

namespace quellmark {
namespace {

TEST(LibraryRefreshGate, OneRefreshAtATimeWithOneQueued) {
    LibraryRefreshGate gate;
    EXPECT_FALSE(gate.isRunning());
    EXPECT_EQ(gate.begin(), 1);
    EXPECT_TRUE(gate.isRunning());
    EXPECT_TRUE(gate.isCurrent(1));
    EXPECT_EQ(gate.begin(), std::nullopt);
    EXPECT_EQ(gate.begin(), std::nullopt) << "requests fold into one queued refresh";
    EXPECT_TRUE(gate.finish(1)) << "the queued request starts again at once";
    EXPECT_FALSE(gate.isRunning());
    EXPECT_EQ(gate.begin(), 2);
    EXPECT_FALSE(gate.finish(2)) << "nothing was queued behind the second";
    EXPECT_FALSE(gate.finish(2)) << "finishing twice does nothing";
}

TEST(LibraryRefreshGate, ResetMakesEveryTokenStale) {
    LibraryRefreshGate gate;
    ASSERT_EQ(gate.begin(), 1);
    ASSERT_TRUE(gate.finish(1) == false);
    ASSERT_EQ(gate.begin(), 2);
    ASSERT_EQ(gate.begin(), std::nullopt);
    gate.reset();
    EXPECT_FALSE(gate.isCurrent(2));
    EXPECT_FALSE(gate.finish(2));
    EXPECT_FALSE(gate.queued()) << "the queued request is forgotten too";

    EXPECT_EQ(gate.begin(), 4) << "tokens never repeat across a reset";
    const LibraryRefreshGate running = gate;
    EXPECT_FALSE(gate.finish(2)) << "the superseded refresh cannot end the newer one";
    EXPECT_FALSE(gate.isCurrent(3));
    EXPECT_EQ(gate, running);
    EXPECT_TRUE(gate.isCurrent(4));
}

}  // namespace
}  // namespace quellmark
