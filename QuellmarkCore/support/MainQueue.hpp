#pragma once
// The way plain C++ controllers and view models reach the UI thread: they post a job and return.
// The application posts onto its event loop; tests use `ManualMainQueue` and run the posted jobs
// themselves on the test's thread with `runUntilIdle()`.
//
// Thread contract: `post` may be called from any thread; the jobs run on the thread that owns the
// queue (the UI thread, or whoever calls `runUntilIdle`), one at a time, in the order posted.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace quellmark {

class MainQueue {
  public:
    virtual ~MainQueue();
    virtual void post(std::function<void()> job) = 0;
};

class ManualMainQueue final : public MainQueue {
  public:
    void post(std::function<void()> job) override;

    /// Runs posted jobs in order, including jobs those jobs post, until none is left; returns how
    /// many ran. An exception from a job propagates and leaves the later jobs queued.
    std::size_t runUntilIdle();

    std::size_t pendingCount() const;

  private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
};

}  // namespace quellmark
