#include "QuellmarkCore/scanning/coordinator/WatcherPassRunner.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "QuellmarkCore/scanning/coordinator/RescanAfterChange.hpp"
#include "QuellmarkCore/support/Overloaded.hpp"

namespace quellmark {

WatcherPassRunner::WatcherPassRunner(std::shared_ptr<Clock> clock, Collaborators collaborators,
                                     WatcherPassThrottle::Seconds minimumSpacing, TaskPool& pool)
    : clock_(std::move(clock)),
      collaborators_(std::move(collaborators)),
      pool_(pool),
      throttle_(minimumSpacing, clock_) {
    if (!collaborators_.engineStates || !collaborators_.homebrewRunning ||
        !collaborators_.homebrewRescansLanding || !collaborators_.pass) {
        throw std::invalid_argument("the watcher pass runner needs every collaborator");
    }
}

WatcherPassRunner::~WatcherPassRunner() {
    std::vector<Task<void>> tasks;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        tasks = std::move(tasks_);
    }
    cancelAndJoin(tasks);
}

void WatcherPassRunner::changeArrived() {
    std::lock_guard lock(mutex_);
    act(throttle_.changeArrived());
}

WatcherPassThrottle WatcherPassRunner::throttle() const {
    std::lock_guard lock(mutex_);
    return throttle_;
}

void WatcherPassRunner::track(Task<void> task) {
    std::erase_if(tasks_, [](const Task<void>& t) { return t.ready(); });
    tasks_.push_back(std::move(task));
}

void WatcherPassRunner::act(const WatcherPassThrottle::Action& action) {
    // Every change of the throttle ends here, whether or not it leads to work.
    stateChangedForTesting_.emit();
    if (closing_) {
        return;
    }
    std::visit(Overloaded{
                   [&](const WatcherPassThrottle::RunAfter& after) {
                       if (timer_.valid()) {
                           timer_.cancel();  // the new timer replaces it
                       }
                       timer_ = pool_.submit([this, delay = after.seconds](std::stop_token stop) {
                           timer(delay, stop);
                       });
                       track(timer_);
                   },
                   [](const WatcherPassThrottle::Nothing&) {},
                   [&](const WatcherPassThrottle::RunNow&) {
                       track(pool_.submit([this](std::stop_token stop) { runPass(stop); }));
                   },
               },
               action);
}

void WatcherPassRunner::timer(WatcherPassThrottle::Seconds delay, const std::stop_token& stop) {
    const auto duration = std::max(std::chrono::nanoseconds{0},
                                   std::chrono::duration_cast<std::chrono::nanoseconds>(delay));
    if (!clock_->sleepFor(duration, stop)) {
        return;
    }
    std::lock_guard lock(mutex_);
    if (!stop.stop_requested()) {
        act(throttle_.timerFired());
    }
}

void WatcherPassRunner::runPass(const std::stop_token& stop) {
    const bool scanned = passScanned(stop);
    std::lock_guard lock(mutex_);
    act(throttle_.passFinished(scanned));
}

bool WatcherPassRunner::passScanned(const std::stop_token& stop) {
    try {
        if (RescanAfterChange::watcherDefers(collaborators_.engineStates(),
                                             collaborators_.homebrewRunning(),
                                             collaborators_.homebrewRescansLanding())) {
            return false;
        }
        return collaborators_.pass(stop);
    } catch (...) {
        // A failed pass did not scan; the throttle must still hear that it ended, or no later
        // change would ever start another.
        return false;
    }
}

}  // namespace quellmark
