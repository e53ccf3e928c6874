#pragma once
// Area-private: the supervision core `run` drives. Tests reach it to shorten
// the abandonment delay, to watch (or withhold) the signals a run sends and to drive its clock.

#include "QuellmarkCore/process/CommandRequest.hpp"
#include "QuellmarkCore/process/CommandResult.hpp"
#include "QuellmarkCore/support/Clock.hpp"

#include <sys/types.h>

#include <functional>
#include <mutex>

namespace quellmark::command_run {

/// The only state of a run shared across threads: a flag a stop callback sets and the supervising
/// thread reads, under the lock.
class Cancellation {
  public:
    void cancel() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }

    bool isCancelled() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

  private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
};

/// Delivers a signal to a run's process group (given the group leader's pid).
using SignalSender = std::function<void(pid_t, int)>;

/// `kill(-pid, signal)`.
void signalGroup(pid_t pid, int signal);

/// The production delay before a child that survives SIGKILL is abandoned (counted from SIGKILL).
inline constexpr double kAbandonAfterSeconds = 5.0;

/// Every limit of the run (time, stall, first output, the signals' delays) is measured on
/// `clock`'s monotonic time.
CommandResult runCore(const CommandRequest& request, const Cancellation& cancellation,
                      double abandonAfterSeconds, const SignalSender& sendSignal,
                      const Clock& clock = *Clock::system());

}  // namespace quellmark::command_run
