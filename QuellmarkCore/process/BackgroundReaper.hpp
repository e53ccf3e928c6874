#pragma once
// Area-private: waits for children that a run gave up on (they survived SIGKILL, e.g. stuck in the
// kernel), so none is left a zombie. One thread for the whole process, started on first use; it
// polls its list without blocking in waitpid, so it can stop at exit.
// Thread contract: `adopt` may be called from any thread; the list is guarded by one mutex.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace quellmark {

class BackgroundReaper {
  public:
    static BackgroundReaper& shared();

    /// Takes over waiting for `pid`; returns at once.
    void adopt(pid_t pid);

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
    std::deque<pid_t> collected_;  // the newest last
    std::condition_variable collectedChanged_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace quellmark
