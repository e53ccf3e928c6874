#pragma once
// One operation run against a time limit: the caller gets whichever comes first, the operation's
// result (or its own error), the end of the limit (`CommandExecutionError::timedOut`) or the stop
// of the caller's own token (`CancelledError`). Whatever loses is asked to stop, and what it
// produces later is dropped. Built on the pool's `withDeadline` wait.
//
// Thread contract: `value` blocks the calling thread (a worker, never the UI thread) and may be
// called from any number of threads at once. The operation runs on the pool and must hold only
// what it owns: after a time limit or a stop it may run on until it notices its own stop.

#include <chrono>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "QuellmarkCore/process/CommandExecutionError.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

namespace quellmark {

class AsyncDeadline {
  public:
    AsyncDeadline() = delete;

    /// The longest limit honoured; a longer one waits this long.
    static constexpr std::chrono::seconds kLongestLimit{86'400};

    /// `seconds` as a wait: a negative limit or one that is not a number gives none at all, one
    /// above a day gives a day, any other the seconds truncated to whole nanoseconds.
    static std::chrono::nanoseconds limitOf(double seconds);

    /// Runs `operation(std::stop_token)` on `pool` and waits for it at most `seconds` on `clock`.
    /// A caller already stopped throws `CancelledError` at once, and nothing is started.
    template <class F>
    static detail::WorkResult<F> value(double seconds, F&& operation, std::stop_token caller,
                                       Clock& clock = *Clock::system(),
                                       TaskPool& pool = TaskPool::shared()) {
        if (caller.stop_requested()) {
            throw CancelledError();
        }
        // Not linked to the caller's token: the wait below asks the task to stop itself, once
        // the race is decided.
        auto task = pool.submit(std::forward<F>(operation));
        auto result = withDeadline(task, limitOf(seconds), clock, std::move(caller));
        if (!result) {
            throw CommandExecutionError::timedOut();
        }
        if constexpr (!std::is_void_v<detail::WorkResult<F>>) {
            return std::move(*result);
        }
    }
};

}  // namespace quellmark
