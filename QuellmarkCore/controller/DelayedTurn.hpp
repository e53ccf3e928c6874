#pragma once
// One thread that waits out a delay on the injected clock and then runs a job (which posts to the
// main queue): the controller's held progress reading waits its turn here, so paced snapshots do
// not start a thread each.
//
// Thread contract: `after` is called from the main thread, one wait at a time (the caller asks
// again only once the previous job has run); the job runs on this object's thread. The destructor
// stops the wait and joins the thread; a job whose wait was stopped never runs.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace quellmark {

class Clock;

class DelayedTurn {
  public:
    DelayedTurn() = default;
    ~DelayedTurn();
    DelayedTurn(const DelayedTurn&) = delete;
    DelayedTurn& operator=(const DelayedTurn&) = delete;

    /// Runs `job` on this object's thread once `wait` has passed on `clock`.
    void after(std::shared_ptr<Clock> clock, std::chrono::nanoseconds wait,
               std::function<void()> job);

  private:
    struct Pending {
        std::shared_ptr<Clock> clock;
        std::chrono::nanoseconds wait;
        std::function<void()> job;
    };
    void run(std::stop_token stop);

    std::mutex mutex_;  // guards pending_ and the start of thread_
    std::condition_variable_any asked_;
    std::optional<Pending> pending_;
    std::jthread thread_;  // last: stopped and joined before the rest goes
};

}  // namespace quellmark
