#pragma once
// Drives the `InstallRescanSchedule` for the environment: each report of applications an install
// changed on disk restarts the wait, and 2.5 seconds after the latest report, once no application
// is in a working engine state (looking again every 2.5 seconds), the collected ids go to one
// changed-applications rescan. The composition root calls `landed` from the engine's
// `noteMutation`, after the coordinator has noted the mutation.
//
// Thread contract: `landed` from any thread. One private mutex guards the schedule and the list of
// loop tasks; it is not held while reading the engine or running the rescan. The closures are
// called on pool workers, one loop at a time except that a cancelled loop already inside its
// rescan finishes it. The destructor cancels the loop and joins every loop task, so no closure
// runs after it returns.

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/scanning/coordinator/InstallRescanSchedule.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

namespace quellmark {

class InstallRescanner {
  public:
    struct Collaborators {
        /// The engine's state of every application it knows.
        std::function<AppUpdateStates()> engineStates;
        /// Runs one changed-applications pass over `ids` that skips applications a changed pass
        /// has answered since their install, and publishes its result (unless a newer scan is
        /// held). Blocking; the loop ends when it returns.
        std::function<void(const std::set<std::string>& ids)> rescanChanged;
    };

    InstallRescanner(std::shared_ptr<Clock> clock, Collaborators collaborators,
                     TaskPool& pool = TaskPool::shared());
    ~InstallRescanner();
    InstallRescanner(const InstallRescanner&) = delete;
    InstallRescanner& operator=(const InstallRescanner&) = delete;

    /// The engine changed these applications on disk.
    void landed(const std::set<std::string>& ids);

    InstallRescanSchedule schedule() const;

  private:
    void loop(const std::stop_token& stop);

    std::shared_ptr<Clock> clock_;
    Collaborators collaborators_;
    TaskPool& pool_;
    mutable std::mutex mutex_;
    InstallRescanSchedule schedule_;
    Task<void> current_;
    std::vector<Task<void>> tasks_;  // loops not yet finished, joined on destruction
};

}  // namespace quellmark
