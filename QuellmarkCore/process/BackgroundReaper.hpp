#pragma once
// Waits for children nobody else waits for: those a run gave up on (they survived SIGKILL, e.g.
// stuck in the kernel) and programs started without being waited for (the terminal of a hand-off),
// so none is left a zombie, and runs what the adopter asked for once such a child has ended. One
// thread for the whole process, started on first use; it polls its list without blocking in
// waitpid, so it can stop at exit (what is still pending then is not run).
// Thread contract: `adopt` may be called from any thread; the list is guarded by one mutex. The
// actions run on the reaper's thread, outside the lock, before the child counts as collected.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quellmark {

class BackgroundReaper {
  public:
    static BackgroundReaper& shared();

    /// Takes over waiting for `pid`; returns at once. `whenEnded` (if any) runs once it ended.
    void adopt(pid_t pid, std::function<void()> whenEnded = {});

    /// Blocks until this reaper has collected `pid` (one of the last few it collected); false
    /// after `timeout`. A test seam: tests learn of the collection without looking again and again.
    bool waitUntilCollected(pid_t pid, std::chrono::nanoseconds timeout = std::chrono::minutes(1));

    BackgroundReaper() = default;
    ~BackgroundReaper();
    BackgroundReaper(const BackgroundReaper&) = delete;
    BackgroundReaper& operator=(const BackgroundReaper&) = delete;

  private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<pid_t> pending_;
    std::vector<std::pair<pid_t, std::function<void()>>> actions_;
    std::deque<pid_t> collected_;  // the newest last
    std::condition_variable collectedChanged_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace quellmark
