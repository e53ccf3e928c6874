#include "QuellmarkCore/process/BackgroundReaper.hpp"

#include "QuellmarkCore/support/Log.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace quellmark {

namespace {

constexpr std::size_t kCollectedKept = 64;

}  // namespace

BackgroundReaper& BackgroundReaper::shared() {
    static BackgroundReaper reaper;
    return reaper;
}

BackgroundReaper::~BackgroundReaper() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void BackgroundReaper::adopt(pid_t pid, std::function<void()> whenEnded) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(pid);
        if (whenEnded) {
            actions_.emplace_back(pid, std::move(whenEnded));
        }
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { loop(); });
        }
    }
    wake_.notify_all();
}

bool BackgroundReaper::waitUntilCollected(pid_t pid, std::chrono::nanoseconds timeout) {
    std::unique_lock lock(mutex_);
    return collectedChanged_.wait_for(lock, timeout, [&] {
        return std::find(collected_.begin(), collected_.end(), pid) != collected_.end();
    });
}

void BackgroundReaper::loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (pending_.empty()) {
            wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            continue;
        }
        std::vector<pid_t> pids = pending_;
        lock.unlock();
        std::vector<pid_t> done;
        for (pid_t pid : pids) {
            int status = 0;
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid || (r < 0 && errno != EINTR)) {
                done.push_back(pid);  // reaped, or not ours to wait for any more
            }
        }
        lock.lock();
        std::vector<std::function<void()>> due;
        std::erase_if(actions_, [&](auto& action) {
            if (std::find(done.begin(), done.end(), action.first) == done.end()) {
                return false;
            }
            due.push_back(std::move(action.second));
            return true;
        });
        if (!due.empty()) {
            lock.unlock();
            for (auto& action : due) {
                try {
                    action();
                } catch (const std::exception& error) {
                    Log::engine().error("the clean-up after a child failed: {}", error.what());
                }
            }
            lock.lock();
        }
        std::erase_if(pending_, [&](pid_t p) {
            return std::find(done.begin(), done.end(), p) != done.end();
        });
        for (pid_t pid : done) {
            collected_.push_back(pid);
            if (collected_.size() > kCollectedKept) {
                collected_.pop_front();
            }
        }
        if (!done.empty()) {
            collectedChanged_.notify_all();
            Log::engine().info("background reaper collected {} abandoned child(ren)", done.size());
        }
        wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; });
    }
}

}  // namespace quellmark
