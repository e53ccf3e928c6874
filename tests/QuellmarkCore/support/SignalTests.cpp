#include "QuellmarkCore/support/Signal.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace quellmark {
namespace {

TEST(Signal, ConnectionControlsDelivery) {
    Signal<int, const std::string&> changed;
    std::vector<std::string> seen;

    auto first = changed.connect(
        [&](int n, const std::string& s) { seen.push_back("a" + std::to_string(n) + s); });
    {
        auto scoped = changed.connect(
            [&](int n, const std::string&) { seen.push_back("b" + std::to_string(n)); });
        EXPECT_TRUE(scoped.connected());
        changed.emit(1, "x");
    }  // `scoped` disconnects here
    changed.emit(2, "y");

    changed.connect([&](int n, const std::string&) { seen.push_back("c" + std::to_string(n)); })
        .release();  // kept for the signal's life
    first.disconnect();
    EXPECT_FALSE(first.connected());
    changed.emit(3, "z");

    EXPECT_EQ(seen, (std::vector<std::string>{"a1x", "b1", "a2y", "c3"}));
}

TEST(Signal, MoveAssignmentDisconnectsThePreviousSlot) {
    Signal<> ping;
    int a = 0;
    int b = 0;
    Connection held = ping.connect([&] { ++a; });
    held = ping.connect([&] { ++b; });
    ping.emit();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}

TEST(Signal, SlotDisconnectedDuringEmitIsNotCalledAfterwards) {
    Signal<> ping;
    int laterCalls = 0;
    Connection later;
    Connection self;
    int selfCalls = 0;

    auto first = ping.connect([&] { later.disconnect(); });
    self = ping.connect([&] {
        ++selfCalls;
        self.disconnect();  // disconnecting itself from inside its own call must not hang
    });
    later = ping.connect([&] { ++laterCalls; });

    ping.emit();
    ping.emit();
    EXPECT_EQ(laterCalls, 0);
    EXPECT_EQ(selfCalls, 1);
}

TEST(Signal, ConnectionMayOutliveTheSignal) {
    Connection c;
    {
        Signal<int> s;
        c = s.connect([](int) {});
    }
    EXPECT_FALSE(c.connected());
    c.disconnect();
}

TEST(Signal, EmitFromManyThreadsWhileOthersConnectAndDisconnect) {
    Signal<int> tick;
    std::atomic<int> total{0};
    auto counter = tick.connect([&](int n) { total += n; });

    constexpr int kThreads = 8;
    constexpr int kEmits = 2000;
    std::atomic<bool> emitting{true};
    std::thread churn([&] {
        std::atomic<int> sink{0};
        while (emitting) {
            auto c = tick.connect([&](int n) { sink += n; });
        }
    });
    std::vector<std::thread> emitters;
    for (int t = 0; t < kThreads; ++t) {
        emitters.emplace_back([&] {
            for (int i = 0; i < kEmits; ++i) {
                tick.emit(1);
            }
        });
    }
    for (auto& e : emitters) {
        e.join();
    }
    emitting = false;
    churn.join();
    EXPECT_EQ(total, kThreads * kEmits);
}

TEST(Signal, DisconnectWaitsForACallRunningOnAnotherThread) {
    Signal<> ping;
    std::latch entered(1);
    std::atomic<bool> first{true};
    std::atomic<int> laterCalls{0};
    std::atomic<bool> mayLeave{false};
    std::atomic<bool> slotFinished{false};
    auto connection = ping.connect([&] {
        if (!first.exchange(false)) {
            ++laterCalls;  // the probes below: back at once
            return;
        }
        entered.count_down();
        while (!mayLeave) {
            std::this_thread::yield();
        }
        slotFinished = true;
    });

    std::thread emitter([&] { ping.emit(); });
    entered.wait();
    std::atomic<bool> finishedWhenDisconnectReturned{false};
    std::thread disconnecter([&] {
        connection.disconnect();
        finishedWhenDisconnectReturned = slotFinished.load();
    });
    // The disconnect has arrived once an emit no longer reaches the slot; only then may the
    // running call end.
    for (;;) {
        const int before = laterCalls;
        ping.emit();
        if (laterCalls == before) {
            break;
        }
        std::this_thread::yield();
    }
    mayLeave = true;
    disconnecter.join();
    emitter.join();
    EXPECT_TRUE(finishedWhenDisconnectReturned);
}

}  // namespace
}  // namespace quellmark
