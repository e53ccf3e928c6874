#include "Quellmark/support/QtMainQueue.hpp"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quellmark {
namespace {

TEST(QtMainQueue, RunsJobsFromAnyThreadOnTheGuiThreadInOrder) {
    QtMainQueue queue;
    std::vector<int> ran;  // only touched on the GUI thread
    bool allOnGuiThread = true;
    auto record = [&](int n) {
        return [&, n] {
            allOnGuiThread &= QThread::currentThread() == qApp->thread();
            ran.push_back(n);
        };
    };

    queue.post(record(0));
    EXPECT_TRUE(ran.empty()) << "a job ran inside post()";
    std::thread worker([&] {
        for (int n = 1; n <= 50; ++n) {
            queue.post(record(n));
        }
    });
    worker.join();

    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 51; }, 10000)) << ran.size();
    for (int n = 0; n <= 50; ++n) {
        EXPECT_EQ(ran[static_cast<std::size_t>(n)], n);
    }
    EXPECT_TRUE(allOnGuiThread);
}

TEST(QtMainQueue, AThrowingJobDoesNotStopTheOthers) {
    QtMainQueue queue;
    bool after = false;
    queue.post([] { throw std::runtime_error("boom"); });
    queue.post([&] { after = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return after; }, 10000));
}

TEST(QtMainQueue, JobsPendingAtDestructionAreDropped) {
    auto ran = std::make_shared<bool>(false);
    {
        QtMainQueue queue;
        queue.post([ran] { *ran = true; });
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(*ran);
}

}  // namespace
}  // namespace quellmark
