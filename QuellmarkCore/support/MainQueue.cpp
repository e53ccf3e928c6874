#include "QuellmarkCore/support/MainQueue.hpp"

#include <utility>

namespace quellmark {

MainQueue::~MainQueue() = default;

void ManualMainQueue::post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
}

std::size_t ManualMainQueue::runUntilIdle() {
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) {
                return ran;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        ++ran;
        if (job) {
            job();
        }
    }
}

std::size_t ManualMainQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

}  // namespace quellmark
