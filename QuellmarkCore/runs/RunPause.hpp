#pragma once
// The pause of one update run. The person pauses and resumes the run; everything that works for
// it shares this one object: work between steps waits while it is paused, and work that can stop
// mid-way (a transfer) runs under `interrupting`, which a pause stops at once so that the work
// can pick up where it was after the pause. Nothing of it is stored: a pause lives in memory only.
//
// The run's pause travels as an explicit argument (a `std::shared_ptr<RunPause>`, absent outside a
// run) down to the work it holds, never as a thread-local value.
//
// Thread contract: every member may be called from any thread at once. One private mutex guards
// the flag, the waiters' count and the stop handlers of interruptible work; stop handlers are
// called and waiters woken only after it is released, so a handler may call back into the pause.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace quellmark {

class RunPause {
  public:
    /// How a piece of work run under `interrupting` ended.
    struct Ending {
        /// The error the work ended with; empty when it succeeded.
        std::exception_ptr failure;
        /// A pause cut the work short: it must be taken up again after `waitWhilePaused`.
        bool interrupted = false;
    };

    /// What the person sees of a run's pause.
    enum class Phase {
        running,
        /// A pause was asked for and some work still finishes its step.
        pausing,
        /// Everything that can hold is holding.
        paused,
    };

    /// How one item of the run reacts to a pause.
    enum class Step {
        /// Stops where it is while paused.
        holds,
        /// Finishes its current step before the pause takes effect.
        finishesFirst,
    };

    /// The line put in front of the run's progress: none while running, "Pausing after the current
    /// step" while pausing, "Paused" when paused.
    static std::optional<std::string> lead(Phase phase);
    /// Only a run that has come to rest may be left by quitting.
    static bool letsQuit(Phase phase) noexcept { return phase == Phase::paused; }

    RunPause() = default;
    RunPause(const RunPause&) = delete;
    RunPause& operator=(const RunPause&) = delete;

    bool isPaused() const;

    /// Pauses and stops every piece of work running under `interrupting`. False, and nothing
    /// done, when the run was already paused.
    bool pause();
    /// Ends the pause and releases every waiter. False when the run was not paused.
    bool resume();

    /// Returns at once when the run is not paused or `stop` was requested; otherwise blocks until
    /// `resume()` or until `stop` is requested. The caller tests `stop` itself afterwards.
    void waitWhilePaused(std::stop_token stop);

    /// Runs `body` on the calling thread with a stop token of its own, which a pause (or `stop`)
    /// triggers. When the run is already paused, the body's token is stopped before it starts.
    /// Never throws: the body's error comes back in the ending.
    Ending interrupting(const std::function<void(std::stop_token)>& body, std::stop_token stop);

    /// Test seam: blocks (really) until `count` callers wait in `waitWhilePaused`; false when
    /// `patience` passed first.
    bool waitForWaiters(std::size_t count,
                        std::chrono::nanoseconds patience = std::chrono::seconds(30)) const;
    /// Test seam: pieces of work running under `interrupting` now.
    std::size_t interruptibleCount() const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;  // resumes and changes of the waiters' count
    bool paused_ = false;
    std::uint64_t resumes_ = 0;  // a waiter leaves when this moves on
    std::size_t waiters_ = 0;
    std::uint64_t nextInterrupt_ = 0;
    std::map<std::uint64_t, std::function<void()>> interrupts_;
};

}  // namespace quellmark
