#pragma once
// Area-private: waits for children that a run gave up on (they survived SIGKILL, e.g. stuck in the
// kernel), so none is left a zombie. One thread for the whole process, started on first use; it
// polls its list without blocking in waitpid, so it can stop at exit.
// Thread contract: `adopt` may be called from any thread; the list is guarded by one mutex.

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quellmark {

class BackgroundReaper {
  public:
    static BackgroundReaper& shared();

    /// Takes over waiting for `pid`; returns at once.
    void adopt(pid_t pid);

    BackgroundReaper() = default;
    ~BackgroundReaper();
    BackgroundReaper(const BackgroundReaper&) = delete;
    BackgroundReaper& operator=(const BackgroundReaper&) = delete;

  private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<pid_t> pending_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace quellmark
