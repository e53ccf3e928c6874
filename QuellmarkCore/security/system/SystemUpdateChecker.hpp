#pragma once
// The one owner of `softwareupdate --list` runs: it joins concurrent checks into one run, keeps
// a success for an hour and a failure for ten minutes, and keeps showing the last good list (with
// its date) while runs fail. Nothing is written to disk; after a restart the first check runs the
// tool.
//
// The tool is found by the Mac-tools table at its fixed place (rooted under the platform root, or
// the configured override), never on PATH; where it is absent the check fails with the reason
// that it is not available on this system.
//
// `expire()` forgets when the last success and failure happened, so the next check runs the tool;
// a run already under way then still answers its waiters and sets the state, but its time no
// longer counts as fresh (it started before the expiry). Switching checking off does the same.
//
// Thread contract: every member may be called from any worker thread at once (never the GUI
// thread: a check may wait for the tool, up to its 120 s limit). One private mutex guards the
// state and is never held while the tool runs; the run happens on the thread of the check that
// started it, without that caller's stop, so a waiter's stop only ends its own wait (it then gets
// the state as it stands).

#include "QuellmarkCore/models/SystemUpdateState.hpp"
#include "QuellmarkCore/platform/MacTools.hpp"
#include "QuellmarkCore/preferences/SystemUpdateChoices.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Date.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace quellmark {

class SystemUpdateChecker {
  public:
    /// Runs the tool with "--list" once. May throw as `MacTools::run` does.
    using Run = std::function<ToolOutcome()>;

    static constexpr std::chrono::seconds kSuccessKept{3'600};
    static constexpr std::chrono::seconds kFailureKept{600};
    static constexpr double kTimeLimitSeconds = 120;
    static constexpr std::int64_t kOutputLimit = 262'144;

    /// `clock` gives wall time (null: the system's); `currentMajor` is handed to the parser.
    SystemUpdateChecker(Run run, std::shared_ptr<Clock> clock, int currentMajor);

    /// The program's checker over `MacTools::live()`, the system clock and the running major
    /// version; made on first use, lives for the process.
    static const std::shared_ptr<SystemUpdateChecker>& shared();
    /// `softwareupdate --list` through `tools`: 120 s, 262,144 bytes of each stream, no added
    /// environment.
    static ToolOutcome runList(const MacTools& tools);

    /// With checking off: unknown at once, the kept times cleared, nothing run or joined.
    /// Otherwise `check(force)`.
    SystemUpdateState check(bool force, const SystemUpdateChoices& choices,
                            std::stop_token stop = {});
    /// Joins a run under way (even when forced); else, unless forced, the kept state while the
    /// last success is under an hour old or the last failure under ten minutes; else runs.
    SystemUpdateState check(bool force, std::stop_token stop = {});
    /// Forgets when the last success and failure happened; the state stays.
    void expire();
    SystemUpdateState state() const;
    /// How many checks are waiting for a run another check started (diagnostics, tests).
    std::size_t joiningChecks() const;

  private:
    struct Flight {
        bool landed = false;
        bool expired = false;  // its time no longer counts as fresh
        SystemUpdateState outcome;
    };
    SystemUpdateState perform(const std::shared_ptr<Flight>& flight);
    void forgetTimes();  // lock held

    Run run_;
    std::shared_ptr<Clock> clock_;
    int currentMajor_;
    mutable std::mutex lock_;
    std::condition_variable_any landed_;
    SystemUpdateState state_;           // guarded by lock_
    std::optional<Date> lastSuccess_;   // guarded by lock_
    std::optional<Date> lastFailure_;   // guarded by lock_
    std::shared_ptr<Flight> inFlight_;  // guarded by lock_
    std::size_t joining_ = 0;           // guarded by lock_
};

}  // namespace quellmark
