#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QuellmarkCore/scanning/coordinator/WatcherPassThrottle.hpp"
#include "RescanTesting.hpp"

namespace quellmark {
namespace {

using Throttle = WatcherPassThrottle;
using namespace std::chrono_literals;

enum class Op { change, timer, finishedScanning, finishedIdle };

struct Event {
    double at;
    Op op;
    Throttle::Action expected;
};

const Throttle::Action runNow = Throttle::RunNow{};
const Throttle::Action nothing = Throttle::Nothing{};
Throttle::Action runAfter(double seconds) {
    return Throttle::RunAfter{Throttle::Seconds{seconds}};
}

// Plays the events in order on a throttle with a 60-second spacing; each failure names the
// scenario and the event.
void play(const std::string& scenario, const std::vector<Event>& events) {
    auto clock = std::make_shared<testing::SetMonotonicClock>();
    Throttle throttle(60s, clock);
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& event = events[i];
        clock->set(event.at);
        Throttle::Action action;
        switch (event.op) {
            case Op::change:
                action = throttle.changeArrived();
                break;
            case Op::timer:
                action = throttle.timerFired();
                break;
            case Op::finishedScanning:
                action = throttle.passFinished(true);
                break;
            case Op::finishedIdle:
                action = throttle.passFinished(false);
                break;
        }
        EXPECT_EQ(action, event.expected) << scenario << ", event " << i << " at " << event.at;
    }
}

TEST(WatcherPassThrottle, Scenarios) {
    play("first change runs at once, later ones wait out the spacing in one timer",
         {{100, Op::change, runNow},
          {104, Op::finishedScanning, nothing},
          {130, Op::change, runAfter(30)},
          {140, Op::change, nothing},
          {160, Op::timer, runNow},
          {161, Op::timer, nothing}});
    play("a change during a pass queues exactly one more",
         {{0, Op::change, runNow},
          {5, Op::change, nothing},
          {6, Op::change, nothing},
          {50, Op::finishedScanning, runAfter(10)},
          {60, Op::timer, runNow},
          {61, Op::finishedScanning, nothing},
          {62, Op::timer, nothing}});
    play("spacing runs from the start of the pass that scanned, not its end",
         {{0, Op::change, runNow},
          {1, Op::finishedScanning, nothing},
          {60, Op::change, runNow},
          {61, Op::change, nothing},
          {90, Op::finishedScanning, runAfter(30)}});
    play("a pass that found nothing leaves the spacing where it was",
         {{0, Op::change, runNow},
          {1, Op::finishedScanning, nothing},
          {61, Op::change, runNow},
          {62, Op::finishedIdle, nothing},
          {70, Op::change, runNow}});
    play("a queued change after an idle pass decides at once", {{0, Op::change, runNow},
                                                                {1, Op::finishedScanning, nothing},
                                                                {61, Op::change, runNow},
                                                                {62, Op::change, nothing},
                                                                {63, Op::finishedIdle, runNow}});
    play("a clock before the last start runs at once", {{100, Op::change, runNow},
                                                        {101, Op::finishedScanning, nothing},
                                                        {40, Op::change, runNow}});
    play("stray reports change nothing", {{0, Op::timer, nothing},
                                          {0, Op::finishedScanning, nothing},
                                          {0, Op::change, runNow},
                                          {1, Op::timer, nothing},
                                          {2, Op::finishedScanning, nothing}});
}

TEST(WatcherPassThrottle, StateFollowsTheDecisions) {
    auto clock = std::make_shared<testing::SetMonotonicClock>();
    Throttle throttle(60s, clock);
    clock->set(10);
    ASSERT_EQ(throttle.changeArrived(), runNow);
    EXPECT_TRUE(throttle.running());
    EXPECT_EQ(throttle.runningSince(), testing::steadyAt(10));
    EXPECT_EQ(throttle.timerFired(), nothing);
    EXPECT_FALSE(throttle.armed()) << "a timer while running leaves armed as it was";

    clock->set(20);
    ASSERT_EQ(throttle.passFinished(true), nothing);
    EXPECT_EQ(throttle.lastFullPassStart(), testing::steadyAt(10));
    ASSERT_EQ(throttle.changeArrived(), runAfter(50));
    EXPECT_TRUE(throttle.armed());
    EXPECT_FALSE(throttle.running());
}

}  // namespace
}  // namespace quellmark
