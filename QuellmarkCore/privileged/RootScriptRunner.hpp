#pragma once
// Runs one root shell script (a whole batch) as a child process and acts as its step timer: it
// reads the step lines the script prints, and when an entry's current step outlives the limit the
// caller gives for it, it takes that entry's gate and stops and kills every process the script
// started, so the script reports the entry as failed and goes on with the next one.
//
// The shell is started with posix_spawn in a session of its own, with standard input on
// /dev/null, default signals and no descriptor but 0, 1 and 2. Both pipes are drained with
// poll() on the calling thread, so step lines are seen while the script runs and a large
// standard error never blocks it; the timer runs on a thread of its own, on the given clock.
//
// Thread contract: `run` blocks the calling thread (never the GUI thread) until the shell has
// ended and both pipes are closed; its timer thread ends before `run` returns.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "QuellmarkCore/privileged/RootStep.hpp"
#include "QuellmarkCore/support/Clock.hpp"

namespace quellmark {

class RootScriptRunner {
  public:
    RootScriptRunner() = delete;

    using Cut = RootStepCut;
    /// The time limit of an entry's step in seconds; nothing: no limit.
    using Limit = std::function<std::optional<double>(const std::string& bundleID, RootStep step)>;

    struct Result {
        std::int32_t status = 0;  // the exit status; 128 + the signal when a signal ended it
        std::string stdoutText;
        std::string stderrText;
        std::map<std::string, Cut> cuts;
    };

    /// What a run is timed on, and who hears of each step line once the timer has noted it.
    struct Timing {
        std::shared_ptr<Clock> clock = Clock::system();
        std::function<void(const RootStepLine&)> stepNoted{};
        /// Called after every check of the timer.
        std::function<void()> checked{};
    };

    /// Runs `/bin/sh -c script`. Entries' work folders lie in `workRoot`; the timer checks every
    /// `tick` seconds and ends the children again every `regrace` seconds while the script still
    /// works in a cut entry's folder. Throws `PosixError` only when the shell cannot be started.
    static Result run(std::string_view script, Limit limit, std::filesystem::path workRoot,
                      double tick, double regrace);
    static Result run(std::string_view script, Limit limit, std::filesystem::path workRoot,
                      double tick, double regrace, const Timing& timing);

    /// Every descendant of `pid` (children, their children, …), without `pid` itself.
    static std::set<pid_t> descendants(pid_t pid);
    /// Stops every descendant of `pid` (in up to eight passes, so children started meanwhile are
    /// found too), then kills them all. `pid` itself is not signalled.
    static void endChildren(pid_t pid);
};

}  // namespace quellmark
