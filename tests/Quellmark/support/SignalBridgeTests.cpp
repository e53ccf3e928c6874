#include "Quellmark/support/SignalBridge.hpp"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quellmark {
namespace {

struct Delivery {
    std::string name;
    int count;
    bool onGuiThread;
};

TEST(SignalBridge, DeliversOnTheReceiversThreadWithTheValues) {
    Signal<const std::string&, int> progress;
    QObject receiver;
    std::vector<Delivery> seen;
    bridge(progress, &receiver, [&](const std::string& name, int count) {
        seen.push_back({name, count, QThread::currentThread() == receiver.thread()});
    });

    progress.emit("same thread", 1);  // delivered at once
    ASSERT_EQ(seen.size(), 1u);

    std::thread worker([&] {
        std::string temporary = "from a worker";
        progress.emit(temporary, 2);
        temporary.assign("overwritten before delivery");
    });
    worker.join();
    EXPECT_EQ(seen.size(), 1u) << "a cross-thread emission ran on the worker";
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 10000));

    EXPECT_EQ(seen[0].name, "same thread");
    EXPECT_EQ(seen[1].name, "from a worker");
    EXPECT_EQ(seen[1].count, 2);
    EXPECT_TRUE(seen[0].onGuiThread);
    EXPECT_TRUE(seen[1].onGuiThread);
}

// A view that goes away must never be called again, not even by emissions already in flight.
TEST(SignalBridge, StopsWithTheReceiver) {
    Signal<int> changed;
    auto calls = std::make_shared<int>(0);
    auto receiver = std::make_unique<QObject>();
    bridge(changed, receiver.get(), [calls](int) { ++*calls; });

    std::thread([&] { changed.emit(1); }).join();  // queued, not yet delivered
    receiver.reset();
    changed.emit(2);
    std::thread([&] { changed.emit(3); }).join();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(*calls, 0);
}

TEST(SignalBridge, RelayReEmitsAsAQtSignal) {
    Signal<> listChanged;
    QObject owner;
    auto* relay = new SignalRelay(listChanged, &owner);
    QSignalSpy spy(relay, &SignalRelay::fired);

    listChanged.emit();
    std::thread([&] { listChanged.emit(); }).join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() == 2; }, 10000)) << spy.count();
}

}  // namespace
}  // namespace quellmark
