#pragma once
// Spaces the passes that folder events in the application folders start: at least
// `minimumSpacing` between the starts of two passes that really scanned, a change during a pass
// queues exactly one more, and changes while a delayed pass is pending fold into it. A pass that
// found nothing to do leaves the spacing measured from the last one that scanned. The throttle
// only answers what to do; `WatcherPassRunner` keeps the timer and runs the passes.
//
// Thread contract: a plain value without a lock; its owner calls it from one thread (or under its
// own mutex). The clock is read on every decision, from the calling thread.

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

#include "QuellmarkCore/support/Clock.hpp"

namespace quellmark {

class WatcherPassThrottle {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Seconds = std::chrono::duration<double>;

    /// Ask again through `timerFired()` after `seconds`.
    struct RunAfter {
        Seconds seconds{};
        friend bool operator==(const RunAfter&, const RunAfter&) = default;
    };
    struct Nothing {
        friend bool operator==(const Nothing&, const Nothing&) = default;
    };
    /// Start a pass now and report its end through `passFinished`.
    struct RunNow {
        friend bool operator==(const RunNow&, const RunNow&) = default;
    };
    using Action = std::variant<RunAfter, Nothing, RunNow>;

    /// Only differences of the clock's monotonic readings are used.
    explicit WatcherPassThrottle(Seconds minimumSpacing,
                                 std::shared_ptr<const Clock> clock = Clock::system());

    /// A batch of folder events that calls for a rescan arrived.
    Action changeArrived();
    /// The delay of an earlier `RunAfter` has passed.
    Action timerFired();
    /// The pass started by an earlier `RunNow` ended; `ranFullPass` says whether it really
    /// scanned.
    Action passFinished(bool ranFullPass);

    Seconds minimumSpacing() const { return minimumSpacing_; }
    std::optional<TimePoint> lastFullPassStart() const { return lastFullPassStart_; }
    bool running() const { return running_; }
    TimePoint runningSince() const { return runningSince_; }
    bool queued() const { return queued_; }
    bool armed() const { return armed_; }

  private:
    Action decide();

    Seconds minimumSpacing_;
    std::shared_ptr<const Clock> clock_;
    std::optional<TimePoint> lastFullPassStart_;
    bool running_ = false;
    TimePoint runningSince_{};
    bool queued_ = false;
    bool armed_ = false;
};

}  // namespace quellmark
