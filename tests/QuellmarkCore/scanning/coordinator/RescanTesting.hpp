#pragma once
// Clocks, printers and a fake engine for the rescan schedules' and runners' tests.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <stop_token>
#include <thread>

#include "ChangeWaiting.hpp"
#include "QuellmarkCore/scanning/coordinator/InstallRescanSchedule.hpp"
#include "QuellmarkCore/scanning/coordinator/WatcherPassThrottle.hpp"
#include "QuellmarkCore/support/Clock.hpp"

namespace quellmark {

inline void PrintTo(const InstallRescanSchedule::Wait& wait, std::ostream* os) {
    *os << "wait " << wait.seconds.count() << " s";
}
inline void PrintTo(const InstallRescanSchedule::Nothing&, std::ostream* os) {
    *os << "nothing";
}
inline void PrintTo(const InstallRescanSchedule::Start&, std::ostream* os) {
    *os << "start";
}
inline void PrintTo(const WatcherPassThrottle::RunAfter& after, std::ostream* os) {
    *os << "run after " << after.seconds.count() << " s";
}
inline void PrintTo(const WatcherPassThrottle::Nothing&, std::ostream* os) {
    *os << "nothing";
}
inline void PrintTo(const WatcherPassThrottle::RunNow&, std::ostream* os) {
    *os << "run now";
}

namespace testing {

/// Seconds on the steady clock from a fixed origin, for pure schedules.
inline std::chrono::steady_clock::time_point steadyAt(double seconds) {
    return std::chrono::steady_clock::time_point{} + std::chrono::hours(1) +
           std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::duration<double>(seconds));
}

/// A clock whose monotonic reading is set directly, also backwards (which `ManualClock` refuses),
/// for decisions that read the clock but never sleep.
class SetMonotonicClock final : public Clock {
  public:
    void set(double seconds) {
        std::lock_guard lock(mutex_);
        now_ = steadyAt(seconds);
    }
    std::chrono::system_clock::time_point now() const override { return {}; }
    std::chrono::steady_clock::time_point monotonicNow() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    bool sleepFor(std::chrono::nanoseconds, std::stop_token stop) override {
        return !stop.stop_requested();
    }

  private:
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point now_ = steadyAt(0);
};

}  // namespace testing
}  // namespace quellmark

namespace quellmark::testing {

/// The engine's states as a test sets them, counting how often (and by whom, last) they were read.
class FakeEngine {
  public:
    void set(AppUpdateStates states) {
        std::lock_guard lock(mutex_);
        states_ = std::move(states);
    }
    AppUpdateStates states() {
        std::lock_guard lock(mutex_);
        ++reads_;
        lastReader_ = std::this_thread::get_id();
        read_.notify_all();
        return states_;
    }
    int reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    /// Waits until the states were read `count` times in all.
    bool waitForReads(int count) const {
        std::unique_lock lock(mutex_);
        return read_.wait_for(lock, kPatience, [&] { return reads_ >= count; });
    }
    std::thread::id lastReader() const {
        std::lock_guard lock(mutex_);
        return lastReader_;
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable read_;
    AppUpdateStates states_;
    int reads_ = 0;
    std::thread::id lastReader_;
};

/// The clock a runner waits on: a `ManualClock` that also knows which threads wait on it, so a
/// test can tell the live loop's wait from that of a cancelled loop that has not left yet.
class ClockWaiters final : public Clock {
  public:
    explicit ClockWaiters(std::shared_ptr<ManualClock> clock) : clock_(std::move(clock)) {}

    std::chrono::system_clock::time_point now() const override { return clock_->now(); }
    std::chrono::steady_clock::time_point monotonicNow() const override {
        return clock_->monotonicNow();
    }
    bool sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) override {
        const auto waiter = std::this_thread::get_id();
        note([&] { inside_.insert(waiter); });
        const bool reached = clock_->sleepFor(duration, std::move(stop));
        note([&] { inside_.erase(waiter); });
        return reached;
    }

    /// Waits until `waiter` is the only thread waiting and the manual clock has taken its wait,
    /// so that time advanced from now on wakes it as scheduled.
    bool waitUntilOnlyWaiter(std::thread::id waiter) const {
        {
            std::unique_lock lock(mutex_);
            if (!changed_.wait_for(lock, kPatience, [&] {
                    return inside_.size() == 1 && *inside_.begin() == waiter;
                })) {
                return false;
            }
        }
        // Only `waiter` can be inside the manual clock now; only time or a stop ends its wait.
        return clock_->waitForSleepers(1, kPatience);
    }

  private:
    void note(const std::function<void()>& change) {
        {
            std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_all();
    }

    const std::shared_ptr<ManualClock> clock_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::set<std::thread::id> inside_;
};

}  // namespace quellmark::testing
