#include "QuellmarkCore/support/Clock.hpp"

#include <algorithm>
#include <stdexcept>

namespace quellmark {

namespace {

// Far enough for any real wait, near enough that adding it to a steady time cannot overflow.
constexpr std::chrono::nanoseconds kLongestSleep = std::chrono::hours(24 * 365 * 100);

class SystemClock final : public Clock {
  public:
    std::chrono::system_clock::time_point now() const override {
        return std::chrono::system_clock::now();
    }
    std::chrono::steady_clock::time_point monotonicNow() const override {
        return std::chrono::steady_clock::now();
    }
    bool sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) override {
        if (stop.stop_requested()) {
            return false;
        }
        if (duration <= std::chrono::nanoseconds::zero()) {
            return true;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::min(duration, kLongestSleep);
        // A private mutex and condition per sleep: nothing else ever notifies it, so the only ways
        // out are the deadline and the stop callback that the wait registers on `stop`.
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        wake.wait_until(lock, stop, deadline, [] { return false; });
        return !stop.stop_requested();
    }
};

}  // namespace

Clock::~Clock() = default;

std::shared_ptr<Clock> Clock::system() {
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

std::chrono::system_clock::time_point ManualClock::defaultStart() {
    // 2024-01-01T00:00:00Z
    return std::chrono::system_clock::time_point(std::chrono::seconds(1704067200));
}

ManualClock::ManualClock(std::chrono::system_clock::time_point wallStart)
    : wall_(wallStart), monotonic_(std::chrono::steady_clock::time_point(std::chrono::hours(24))) {}

std::chrono::system_clock::time_point ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

std::chrono::steady_clock::time_point ManualClock::monotonicNow() const {
    std::lock_guard lock(mutex_);
    return monotonic_;
}

bool ManualClock::sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (stop.stop_requested()) {
        return false;
    }
    if (duration <= std::chrono::nanoseconds::zero()) {
        return true;
    }
    const auto deadline = monotonic_ + std::min(duration, kLongestSleep);
    ++sleepers_;
    sleepersChanged_.notify_all();
    const bool reached = timeMoved_.wait(lock, stop, [&] { return monotonic_ >= deadline; });
    --sleepers_;
    sleepersChanged_.notify_all();
    return reached;
}

void ManualClock::advance(std::chrono::nanoseconds amount) {
    if (amount < std::chrono::nanoseconds::zero()) {
        throw std::invalid_argument("ManualClock::advance needs a non-negative amount");
    }
    {
        std::lock_guard lock(mutex_);
        monotonic_ += amount;
        wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(amount);
    }
    timeMoved_.notify_all();
}

void ManualClock::setNow(std::chrono::system_clock::time_point wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

std::size_t ManualClock::sleeperCount() const {
    std::lock_guard lock(mutex_);
    return sleepers_;
}

bool ManualClock::waitForSleepers(std::size_t count, std::chrono::nanoseconds timeout) const {
    std::unique_lock lock(mutex_);
    return sleepersChanged_.wait_for(lock, timeout, [&] { return sleepers_ >= count; });
}

}  // namespace quellmark
