#pragma once
// Notices of applications that launch and terminate, found by reading the process table again
// at a fixed interval and comparing it with the last reading. A process is the same one while
// its pid and start time are (a pid given to a new process is a termination and a launch).
//
// The first reading is the baseline: what already runs when the watch starts is not announced.
//
// Thread contract: `start()` reads the table on the watch's own thread, which the destructor (or
// `stop()`) stops and joins; `poll()` may also be called from any thread (tests drive it directly).
// Polls run one at a time; the signals fire on the polling thread with no lock of the watch held
// except that serialisation, so a slot must not call `poll()` itself. `current()` is safe anywhere.

#include "QuellmarkCore/platform/RunningApplications.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Signal.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quellmark {

class RunningApplicationsWatch {
  public:
    using Lister = std::function<std::vector<RunningApplication>()>;
    static constexpr std::chrono::seconds kDefaultInterval{2};

    explicit RunningApplicationsWatch(std::shared_ptr<Clock> clock,
                                      std::chrono::nanoseconds interval = kDefaultInterval,
                                      Lister lister = running_applications::list);
    ~RunningApplicationsWatch();
    RunningApplicationsWatch(const RunningApplicationsWatch&) = delete;
    RunningApplicationsWatch& operator=(const RunningApplicationsWatch&) = delete;

    /// Takes the baseline, then reads the table once per interval of the clock until stopped.
    /// A second call does nothing.
    void start();
    /// Stops the polling thread and waits for it. Idempotent.
    void stop();

    /// Reads the table once and announces the differences from the last reading (none for the
    /// first reading, which becomes the baseline).
    void poll();

    /// The applications of the last reading, in process-id order.
    std::vector<RunningApplication> current() const;

    Signal<const RunningApplication&> launched;
    Signal<const RunningApplication&> terminated;

  private:
    std::shared_ptr<Clock> clock_;
    std::chrono::nanoseconds interval_;
    Lister lister_;
    std::mutex pollSerial_;     // one poll at a time, held while it announces
    mutable std::mutex mutex_;  // guards known_, hasBaseline_ and thread_
    std::vector<RunningApplication> known_;
    bool hasBaseline_ = false;
    std::jthread thread_;
};

}  // namespace quellmark
