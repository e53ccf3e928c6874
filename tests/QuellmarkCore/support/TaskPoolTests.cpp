#include "QuellmarkCore/support/TaskPool.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Error.hpp"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

// Generous bound for waits that only fail when something is broken (a deadlock, a lost wake-up).
constexpr auto kBroken = 60s;

enum class FetchErrorKind { notFound };
using FetchError = KindedError<FetchErrorKind>;

// Work that runs until stop is requested, then ends the way cancelled work does.
void runUntilStopped(std::stop_token stop) {
    while (!stop.stop_requested()) {
        std::this_thread::yield();
    }
    throw CancelledError();
}

TEST(TaskPool, ResultsAndExceptionsReachTheWaiter) {
    TaskPool pool(2);
    auto value = pool.submit([](std::stop_token) { return std::string("done"); });
    auto failing = pool.submit([](std::stop_token) -> int {
        throw FetchError(FetchErrorKind::notFound, "The page was not found.");
    });
    std::atomic<bool> ran{false};
    auto nothing = pool.submit([&](std::stop_token) { ran = true; });
    auto moveOnly = pool.submit([](std::stop_token) { return std::make_unique<int>(7); });

    EXPECT_EQ(value.wait(), "done");
    EXPECT_EQ(value.wait(), "done");  // a copyable result can be read by every holder
    try {
        failing.wait();
        FAIL() << "expected the work's exception";
    } catch (const FetchError& e) {
        EXPECT_EQ(e.kind(), FetchErrorKind::notFound);
    }
    nothing.wait();
    EXPECT_TRUE(ran);
    EXPECT_EQ(*moveOnly.wait(), 7);
    EXPECT_THROW(moveOnly.wait(), std::logic_error);
    EXPECT_THROW(Task<int>().wait(), std::logic_error);
}

TEST(TaskPool, CancelBeforeStartFinishesAtOnceWithoutRunning) {
    TaskPool pool(1);
    std::latch release(1);
    auto blocker = pool.submit([&](std::stop_token) { release.wait(); });
    std::atomic<bool> ran{false};
    auto queued = pool.submit([&](std::stop_token) {
        ran = true;
        return 1;
    });

    queued.cancel();
    // The only worker is still busy, yet the cancelled task is already finished.
    EXPECT_TRUE(queued.ready());
    EXPECT_THROW(queued.wait(), CancelledError);
    EXPECT_TRUE(queued.token().stop_requested());

    release.count_down();
    blocker.wait();
    pool.submit([](std::stop_token) {}).wait();  // the queue has moved past the cancelled task
    EXPECT_FALSE(ran);
}

TEST(TaskPool, CancelReachesRunningWorkAndParentStopReachesTasks) {
    TaskPool pool(2);
    std::latch started(1);
    auto running = pool.submit([&](std::stop_token stop) {
        started.count_down();
        runUntilStopped(stop);
    });
    started.wait();
    running.cancel();
    EXPECT_THROW(running.wait(), CancelledError);

    std::stop_source parent;
    auto child = pool.submit(runUntilStopped, parent.get_token());
    parent.request_stop();
    EXPECT_THROW(child.wait(), CancelledError);

    // A parent already stopped: the task never starts.
    std::atomic<bool> ran{false};
    auto late = pool.submit([&](std::stop_token) { ran = true; }, parent.get_token());
    EXPECT_THROW(late.wait(), CancelledError);
    EXPECT_FALSE(ran);
}

TEST(TaskPool, WaitForGivesUpWithoutCancelling) {
    TaskPool pool(2);
    std::latch release(1);
    auto task = pool.submit([&](std::stop_token) {
        release.wait();
        return 5;
    });
    EXPECT_EQ(task.waitFor(1ms), std::nullopt);
    EXPECT_FALSE(task.token().stop_requested());
    release.count_down();
    EXPECT_EQ(task.waitFor(kBroken), std::optional<int>(5));

    auto voidTask = pool.submit([](std::stop_token) {});
    EXPECT_TRUE(voidTask.waitFor(kBroken));
}

TEST(TaskPool, NestedWaitsDoNotDeadlockASmallPool) {
    // Two base workers; one task waits on 50 tasks that each wait on a task of their own. With a
    // fixed pool every worker would be waiting on work queued behind it.
    TaskPool pool(2);
    auto outer = pool.submit([&pool](std::stop_token) {
        std::vector<Task<int>> children;
        for (int i = 0; i < 50; ++i) {
            children.push_back(pool.submit([&pool, i](std::stop_token) {
                return pool.submit([i](std::stop_token) { return i; }).wait();
            }));
        }
        int sum = 0;
        for (auto& c : children) {
            sum += c.wait();
        }
        return sum;
    });
    ASSERT_EQ(outer.waitFor(kBroken), std::optional<int>(49 * 50 / 2));
}

TEST(TaskPool, DestructionRunsQueuedWorkAndJoins) {
    auto counter = std::make_shared<std::atomic<int>>(0);
    {
        TaskPool pool(1);
        for (int i = 0; i < 20; ++i) {
            (void)pool.submit([counter](std::stop_token) { ++*counter; });
        }
    }
    EXPECT_EQ(*counter, 20);
}

TEST(TaskPool, WaitUnlessStoppedEndsOnlyTheWait) {
    TaskPool pool(2);
    std::latch release(1);
    auto task = pool.submit([&](std::stop_token) {
        release.wait();
        return 5;
    });
    std::stop_source stop;
    auto waiter =
        std::async(std::launch::async, [&] { return task.waitUnlessStopped(stop.get_token()); });
    stop.request_stop();
    EXPECT_THROW(waiter.get(), CancelledError);
    EXPECT_FALSE(task.token().stop_requested());  // the work itself runs on

    release.count_down();
    std::stop_source unused;
    EXPECT_EQ(task.waitUnlessStopped(unused.get_token()), 5);
    EXPECT_EQ(task.waitUnlessStopped({}), 5);
}

TEST(TaskPool, ShutdownCancelsQueuedWorkAndStopsRunningWork) {
    TaskPool pool(1);
    std::latch started(1);
    auto running = pool.submit([&](std::stop_token stop) {
        started.count_down();
        runUntilStopped(stop);
    });
    std::atomic<bool> ran{false};
    auto queued = pool.submit([&](std::stop_token) { ran = true; });
    started.wait();

    ManualClock clock;
    EXPECT_TRUE(pool.shutdown(kBroken, clock));  // no time had to pass: the work honoured stop
    EXPECT_THROW(running.wait(), CancelledError);
    EXPECT_THROW(queued.wait(), CancelledError);
    EXPECT_FALSE(ran);
    EXPECT_EQ(pool.threadCount(), 0u);
    EXPECT_THROW(pool.submit([](std::stop_token) {}).wait(), CancelledError);
    EXPECT_TRUE(pool.shutdown(kBroken, clock));  // a second call finds nothing left
}

TEST(TaskPool, ShutdownWaitsNoLongerThanItsBound) {
    TaskPool pool(1);
    std::latch started(1);
    std::latch release(1);
    auto stubborn = pool.submit([&](std::stop_token) {
        started.count_down();
        release.wait();  // ignores stop
    });
    started.wait();
    ManualClock clock;
    auto ended = std::async(std::launch::async, [&] { return pool.shutdown(5s, clock); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(5s);
    EXPECT_FALSE(ended.get());
    release.count_down();
    stubborn.wait();  // the pool's destructor joins its worker
}

TEST(TaskPool, SharedPoolIsGenerous) {
    EXPECT_EQ(&TaskPool::shared(), &TaskPool::shared());
    EXPECT_GE(TaskPool::shared().baseThreadCount(), 8u);
    EXPECT_EQ(TaskPool::shared().submit([](std::stop_token) { return 3; }).wait(), 3);
}

TEST(TaskGroup, ResultsKeepStartOrderWhenLaterChildrenFinishFirst) {
    TaskPool pool(8);
    constexpr int kChildren = 5;
    // Child i finishes only after child i + 1 did, so they finish in reverse order.
    std::vector<std::unique_ptr<std::latch>> finished;
    for (int i = 0; i < kChildren; ++i) {
        finished.push_back(std::make_unique<std::latch>(1));
    }
    std::mutex orderMutex;
    std::vector<int> finishOrder;

    TaskGroup<int> group({}, pool);
    for (int i = 0; i < kChildren; ++i) {
        group.add([&, i](std::stop_token) {
            if (i + 1 < kChildren) {
                TaskPool::BlockingScope blocking;
                finished[i + 1]->wait();
            }
            {
                std::lock_guard lock(orderMutex);
                finishOrder.push_back(i);
            }
            finished[i]->count_down();
            return i * 10;
        });
    }
    EXPECT_EQ(group.waitAll(), (std::vector<int>{0, 10, 20, 30, 40}));
    EXPECT_EQ(finishOrder, (std::vector<int>{4, 3, 2, 1, 0}));
}

TEST(TaskGroup, ParentStopReachesEveryChild) {
    std::stop_source parent;
    TaskGroup<> group(parent.get_token());
    std::latch started(3);
    for (int i = 0; i < 3; ++i) {
        group.add([&](std::stop_token stop) {
            started.count_down();
            runUntilStopped(stop);
        });
    }
    started.wait();
    parent.request_stop();
    EXPECT_THROW(group.waitAll(), CancelledError);

    std::atomic<bool> ran{false};
    group.add([&](std::stop_token) { ran = true; });  // the group stays stopped
    EXPECT_THROW(group.waitAll(), CancelledError);
    EXPECT_FALSE(ran);
}

TEST(TaskGroup, FirstRealFailureStopsSiblingsAndIsRethrown) {
    TaskGroup<int> group;
    std::latch siblingStarted(1);
    group.add([&](std::stop_token stop) -> int {
        siblingStarted.count_down();
        runUntilStopped(stop);
        return 0;
    });
    group.add([&](std::stop_token) -> int {
        siblingStarted.wait();
        throw FetchError(FetchErrorKind::notFound, "The page was not found.");
    });
    // The first child started first and failed with CancelledError, but the error the caller
    // needs is the one that caused the stop.
    EXPECT_THROW(group.waitAll(), FetchError);
}

TEST(TaskGroup, DestructorStopsAndWaitsForChildren) {
    auto finished = std::make_shared<std::atomic<int>>(0);
    std::latch started(4);
    {
        TaskGroup<> group;
        for (int i = 0; i < 4; ++i) {
            group.add([finished, &started](std::stop_token stop) {
                started.count_down();
                while (!stop.stop_requested()) {
                    std::this_thread::yield();
                }
                ++*finished;
            });
        }
        started.wait();
    }
    EXPECT_EQ(*finished, 4);
}

TEST(AsyncLimiter, NeverExceedsItsBoundUnderLoad) {
    constexpr std::size_t kLimit = 3;
    AsyncLimiter limiter(kLimit);
    std::atomic<int> inFlight{0};
    std::atomic<int> highest{0};
    TaskGroup<> group;
    for (int i = 0; i < 60; ++i) {
        group.add([&](std::stop_token stop) {
            auto permit = limiter.acquire(stop);
            const int now = ++inFlight;
            int seen = highest.load();
            while (now > seen && !highest.compare_exchange_weak(seen, now)) {
            }
            // Holds the permit a moment, so that holders overlap.
            for (int spin = 0; spin < 200; ++spin) {
                std::this_thread::yield();
            }
            --inFlight;
        });
    }
    group.waitAll();
    EXPECT_LE(highest, static_cast<int>(kLimit));
    EXPECT_GE(highest, 1);
    EXPECT_EQ(inFlight, 0);
}

TEST(AsyncLimiter, StoppedWaiterThrowsAndGivesUpItsPlace) {
    AsyncLimiter limiter(1);
    auto held = limiter.acquire({});
    EXPECT_TRUE(held);

    std::stop_source stop;
    auto waiter = std::async(std::launch::async, [&] { return limiter.acquire(stop.get_token()); });
    stop.request_stop();
    EXPECT_THROW(waiter.get(), CancelledError);
    EXPECT_THROW(limiter.acquire(stop.get_token()), CancelledError);

    // The cancelled waiter left the line: the next one gets the permit once it is released.
    auto next = std::async(std::launch::async, [&] { return limiter.acquire({}); });
    AsyncLimiter::Permit moved = std::move(held);
    EXPECT_FALSE(held);
    moved.release();
    auto granted = next.get();
    EXPECT_TRUE(granted);
    EXPECT_THROW(AsyncLimiter(0), std::invalid_argument);
}

TEST(WithDeadline, ReturnsAtTheDeadlineAndStopsTheWork) {
    ManualClock clock;
    auto task = TaskPool::shared().submit([](std::stop_token stop) -> int {
        runUntilStopped(stop);
        return 0;
    });
    auto outcome = std::async(std::launch::async, [&] { return withDeadline(task, 10s, clock); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(9s);
    EXPECT_EQ(outcome.wait_for(0s), std::future_status::timeout);
    EXPECT_FALSE(task.token().stop_requested());

    clock.advance(1s);
    EXPECT_EQ(outcome.get(), std::nullopt);
    EXPECT_TRUE(task.token().stop_requested());
    EXPECT_THROW(task.wait(), CancelledError);
}

TEST(WithDeadline, WorkFinishingInTimeGivesItsResult) {
    ManualClock clock;
    const auto start = clock.monotonicNow();
    auto& pool = TaskPool::shared();
    EXPECT_EQ(withDeadline(pool.submit([](std::stop_token) { return 4; }), 10s, clock),
              std::optional<int>(4));
    EXPECT_TRUE(withDeadline(pool.submit([](std::stop_token) {}), 10s, clock));
    EXPECT_THROW(withDeadline(pool.submit([](std::stop_token) -> int {
                     throw FetchError(FetchErrorKind::notFound, "Not found.");
                 }),
                              10s, clock),
                 FetchError);
    EXPECT_EQ(clock.monotonicNow(), start);  // no time had to pass
}

TEST(SerialQueue, RunsJobsOneAtATimeInOrder) {
    std::vector<int> order;  // unguarded on purpose: only one job may touch it at a time
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    SerialQueue queue;
    auto job = [&](int i) {
        return [&, i] {
            if (++running > 1) {
                ++overlaps;
            }
            order.push_back(i);
            --running;
        };
    };
    for (int i = 0; i < 100; ++i) {
        queue.post(job(i));
    }
    queue.post([&] { queue.post(job(100)); });  // a job may post more
    queue.post([] { throw std::runtime_error("a failed job does not stop the queue"); });
    queue.drain();

    ASSERT_EQ(order.size(), 101u);
    std::vector<int> expected(101);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(overlaps, 0);
}

TEST(SerialQueue, DestructorWaitsForPendingJobs) {
    auto ran = std::make_shared<std::atomic<int>>(0);
    std::atomic<bool> drainFromJobRefused{false};
    {
        SerialQueue queue;
        queue.post([&] {
            try {
                queue.drain();
            } catch (const std::logic_error&) {
                drainFromJobRefused = true;
            }
        });
        for (int i = 0; i < 50; ++i) {
            queue.post([ran] {
                std::this_thread::yield();
                ++*ran;
            });
        }
    }
    EXPECT_EQ(*ran, 50);
    EXPECT_TRUE(drainFromJobRefused);
}

TEST(TaskPool, DefaultSizeFollowsTheProcessorsThisThreadMayUse) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    EXPECT_EQ(TaskPool::usableProcessorCount(), static_cast<std::size_t>(CPU_COUNT(&allowed)));

    // Confined to one processor (as by taskset), whatever the machine has.
    std::size_t confined = 0;
    std::size_t threads = 0;
    std::thread pinned([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        confined = TaskPool::usableProcessorCount();
        threads = TaskPool::defaultThreadCount();
    });
    pinned.join();
    EXPECT_EQ(confined, 1u);
    EXPECT_EQ(threads, 8u);
}

}  // namespace
}  // namespace quellmark
