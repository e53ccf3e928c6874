#pragma once
// Who owns the next rescan after a change, and the bounded wait for a rescan after a Homebrew
// change. While the Homebrew controller runs an operation or has rescans landing, it owns the
// next rescan: the controller's own rescan of changed applications and the folder watcher's pass
// hold back. The watcher also holds back while the update engine works on any application.
//
// Thread contract: static functions; any thread. `wait` blocks its caller (never the UI thread)
// and shares its race state with the work's task under one private mutex.

#include <chrono>
#include <functional>
#include <stop_token>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

namespace quellmark {

class RescanAfterChange {
  public:
    using Seconds = std::chrono::duration<double>;

    RescanAfterChange() = delete;

    /// How long a Homebrew action waits for its rescan before going on.
    static constexpr Seconds runWaitSeconds{30};
    /// The longest limit `wait` honours.
    static constexpr Seconds longestWait{86'400};

    static bool homebrewOwnsTheNextRescan(bool running, int rescansLanding);
    static bool watcherDefers(const AppUpdateStates& engineStates, bool homebrewRunning,
                              int homebrewRescansLanding);

    /// Starts `work` on `pool` and waits for it at most `atMost` (clamped to 0 … `longestWait`;
    /// not a number counts as 0) on `clock`. True when the work ended first; false when the time
    /// ran out first or `stop` was requested (at once, also when it already was). The work is
    /// never cancelled: it runs to its end in the background, so it must own what it uses. A work
    /// that throws has ended all the same.
    static bool wait(Seconds atMost, std::function<void()> work, Clock& clock,
                     std::stop_token stop = {}, TaskPool& pool = TaskPool::shared());
};

}  // namespace quellmark
