#pragma once
// Area-private: the supervision core shared by `run` and `runBlocking`. Tests reach it to shorten
// the abandonment delay and to watch (or withhold) the signals a run sends.

#include "QuellmarkCore/process/CommandRequest.hpp"
#include "QuellmarkCore/process/CommandResult.hpp"

#include <sys/types.h>

#include <functional>
#include <mutex>

namespace quellmark::command_run {

/// The only state of a run shared across threads: a flag a stop callback sets, plus an optional
/// probe the supervising thread asks. The flag is read and written under the lock; the probe is
/// called outside it.
class Cancellation {
  public:
    Cancellation() = default;
    explicit Cancellation(std::function<bool()> probe) : probe_(std::move(probe)) {}

    void cancel() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }

    bool isCancelled() const {
        {
            std::lock_guard lock(mutex_);
            if (cancelled_) {
                return true;
            }
        }
        return probe_ && probe_();
    }

  private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::function<bool()> probe_;
};

/// Delivers a signal to a run's process group (given the group leader's pid).
using SignalSender = std::function<void(pid_t, int)>;

/// `kill(-pid, signal)`.
void signalGroup(pid_t pid, int signal);

/// The production delay before a child that survives SIGKILL is abandoned (counted from SIGKILL).
inline constexpr double kAbandonAfterSeconds = 5.0;

CommandResult runCore(const CommandRequest& request, const Cancellation& cancellation,
                      double abandonAfterSeconds, const SignalSender& sendSignal);

}  // namespace quellmark::command_run
