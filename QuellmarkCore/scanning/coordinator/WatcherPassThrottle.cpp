#include "QuellmarkCore/scanning/coordinator/WatcherPassThrottle.hpp"

#include <stdexcept>
#include <utility>

namespace quellmark {

WatcherPassThrottle::WatcherPassThrottle(Seconds minimumSpacing, std::shared_ptr<const Clock> clock)
    : minimumSpacing_(minimumSpacing), clock_(std::move(clock)) {
    if (!clock_) {
        throw std::invalid_argument("the watcher pass throttle needs a clock");
    }
}

WatcherPassThrottle::Action WatcherPassThrottle::decide() {
    const TimePoint now = clock_->monotonicNow();
    // A reading before the last start (another clock, or one set back) runs at once rather than
    // waiting for an interval that cannot be trusted.
    if (lastFullPassStart_ && now >= *lastFullPassStart_) {
        const Seconds since = now - *lastFullPassStart_;
        if (minimumSpacing_ > since) {
            armed_ = true;
            return RunAfter{minimumSpacing_ - since};
        }
    }
    running_ = true;
    runningSince_ = now;
    return RunNow{};
}

WatcherPassThrottle::Action WatcherPassThrottle::changeArrived() {
    if (running_) {
        queued_ = true;
        return Nothing{};
    }
    if (armed_) {
        return Nothing{};  // the pending timer runs the pass
    }
    return decide();
}

WatcherPassThrottle::Action WatcherPassThrottle::timerFired() {
    if (!armed_ || running_) {
        return Nothing{};
    }
    armed_ = false;
    return decide();
}

WatcherPassThrottle::Action WatcherPassThrottle::passFinished(bool ranFullPass) {
    if (!running_) {
        return Nothing{};
    }
    running_ = false;
    if (ranFullPass) {
        lastFullPassStart_ = runningSince_;
    }
    if (queued_) {
        queued_ = false;
        return decide();
    }
    return Nothing{};
}

}  // namespace quellmark
