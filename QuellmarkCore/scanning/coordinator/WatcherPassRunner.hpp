#pragma once
// Drives the `WatcherPassThrottle` for the background checker: keeps the delay timer, runs the
// watcher pass when the throttle says so and reports its end back. The pass holds back (answers
// that it did not scan) while the update engine works on any application, a Homebrew operation
// runs or rescans after a Homebrew change are still landing; otherwise the given pass decides
// whether anything changed and runs the changed-applications pass.
//
// Thread contract: `changeArrived` from any thread. One private mutex guards the throttle and the
// tasks; it is not held while a collaborator runs, but it is while `stateChangedForTesting` is
// emitted (its slots must not call back into the runner). Collaborators are called on pool workers,
// at most one pass at a time. The destructor cancels the timer and the pass (through the pass's
// stop token) and joins both, so nothing is called after it returns.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/scanning/coordinator/WatcherPassThrottle.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Signal.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

namespace quellmark {

class WatcherPassRunner {
  public:
    static constexpr WatcherPassThrottle::Seconds defaultSpacing{60};

    struct Collaborators {
        std::function<AppUpdateStates()> engineStates;
        /// Whether a Homebrew operation is running.
        std::function<bool()> homebrewRunning;
        /// The Homebrew controller's count of rescans still landing.
        std::function<int()> homebrewRescansLanding;
        /// Lists the folders, compares with the latest scan and, when they differ, runs the
        /// changed-applications pass and publishes it. True when it really scanned.
        std::function<bool(std::stop_token)> pass;
    };

    WatcherPassRunner(std::shared_ptr<Clock> clock, Collaborators collaborators,
                      WatcherPassThrottle::Seconds minimumSpacing = defaultSpacing,
                      TaskPool& pool = TaskPool::shared());
    ~WatcherPassRunner();
    WatcherPassRunner(const WatcherPassRunner&) = delete;
    WatcherPassRunner& operator=(const WatcherPassRunner&) = delete;

    /// A batch of folder events that calls for a rescan arrived
    /// (`AppFolderChange::requiresRescan`).
    void changeArrived();

    WatcherPassThrottle throttle() const;

    /// For tests only: emitted after each change of the throttle (a change arrived, the timer
    /// fired, a pass ended), so a test can wait for one without polling.
    Signal<>& stateChangedForTesting() noexcept { return stateChangedForTesting_; }

  private:
    // Both with the mutex held.
    void act(const WatcherPassThrottle::Action& action);
    void track(Task<void> task);

    void timer(WatcherPassThrottle::Seconds delay, const std::stop_token& stop);
    void runPass(const std::stop_token& stop);
    bool passScanned(const std::stop_token& stop);

    std::shared_ptr<Clock> clock_;
    Collaborators collaborators_;
    TaskPool& pool_;
    mutable std::mutex mutex_;
    WatcherPassThrottle throttle_;
    Task<void> timer_;
    std::vector<Task<void>> tasks_;  // timers and passes not yet finished, joined on destruction
    bool closing_ = false;
    Signal<> stateChangedForTesting_;
};

}  // namespace quellmark
