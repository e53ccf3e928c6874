#pragma once
// Time as the rest of the program sees it: wall time for dates that are stored or shown, monotonic
// time for ages and deadlines, and a sleep that ends early when the caller's stop is requested.
// Everything that schedules, retries or waits takes a `Clock&` so tests drive it with a
// `ManualClock` instead of really waiting.
//
// Thread contract: every member of both clocks may be called from any thread at once.
// `ManualClock` guards its two times and its sleeper count with one private mutex; sleepers wait on
// a condition variable that `advance()` and the sleeper's own stop token wake.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stop_token>

namespace quellmark {

class Clock {
  public:
    virtual ~Clock();

    /// Wall time: for dates that are stored or shown, never for measuring ages.
    virtual std::chrono::system_clock::time_point now() const = 0;
    virtual std::chrono::steady_clock::time_point monotonicNow() const = 0;

    /// Sleeps for `duration` of monotonic time. Returns true when the time passed, false as soon as
    /// `stop` is requested (also when it already was). A zero or negative duration returns at once.
    virtual bool sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) = 0;

    /// The real clocks; one instance shared by the whole process.
    static std::shared_ptr<Clock> system();
};

/// A clock that moves only when told to. Sleepers block until `advance()` carries monotonic time
/// past their deadline or their stop token is triggered.
class ManualClock final : public Clock {
  public:
    /// Starts at `wallStart` (2024-01-01T00:00:00Z by default); monotonic time starts at an
    /// arbitrary fixed point, so only differences between its readings mean anything.
    explicit ManualClock(std::chrono::system_clock::time_point wallStart = defaultStart());

    std::chrono::system_clock::time_point now() const override;
    std::chrono::steady_clock::time_point monotonicNow() const override;
    bool sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) override;

    /// Moves wall and monotonic time forward together and wakes the sleepers whose time came.
    /// A negative amount is refused (std::invalid_argument): monotonic time never goes back.
    void advance(std::chrono::nanoseconds amount);

    /// Sets wall time only, like the user changing the computer's date: sleeps and ages, which run
    /// on monotonic time, are not affected.
    void setNow(std::chrono::system_clock::time_point wall);

    /// Number of threads currently inside `sleepFor`.
    std::size_t sleeperCount() const;

    /// Test helper: blocks (really) until at least `count` threads sleep on this clock, so a test
    /// can advance time only once the code under test is waiting. False when `timeout` passed.
    bool waitForSleepers(std::size_t count,
                         std::chrono::nanoseconds timeout = std::chrono::seconds(30)) const;

    static std::chrono::system_clock::time_point defaultStart();

  private:
    mutable std::mutex mutex_;
    std::condition_variable_any timeMoved_;
    mutable std::condition_variable sleepersChanged_;
    std::chrono::system_clock::time_point wall_;
    std::chrono::steady_clock::time_point monotonic_;
    std::size_t sleepers_ = 0;
};

}  // namespace quellmark
