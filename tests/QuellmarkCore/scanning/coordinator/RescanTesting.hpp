#pragma once
// Clocks and printers for the rescan schedules' tests.

#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <stop_token>
#include <thread>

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

/// Really waits (polling briefly) until `condition` holds, for the state of work on other threads
/// that no clock reports; false after `timeout`.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/// The engine's states as a test sets them, counting how often they were read.
class FakeEngine {
  public:
    void set(AppUpdateStates states) {
        std::lock_guard lock(mutex_);
        states_ = std::move(states);
    }
    AppUpdateStates states() {
        std::lock_guard lock(mutex_);
        ++reads_;
        return states_;
    }
    int reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }

  private:
    mutable std::mutex mutex_;
    AppUpdateStates states_;
    int reads_ = 0;
};

}  // namespace quellmark::testing
