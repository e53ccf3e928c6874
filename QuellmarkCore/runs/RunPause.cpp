#include "QuellmarkCore/runs/RunPause.hpp"

#include "QuellmarkCore/support/Localized.hpp"

#include <atomic>
#include <memory>
#include <vector>

namespace quellmark {

std::optional<std::string> RunPause::lead(Phase phase) {
    switch (phase) {
        case Phase::running:
            return std::nullopt;
        case Phase::pausing:
            return tr("Pausing after the current step");
        case Phase::paused:
            return tr("Paused");
    }
    return std::nullopt;
}

bool RunPause::isPaused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

bool RunPause::pause() {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(mutex_);
        if (paused_) {
            return false;
        }
        paused_ = true;
        for (const auto& [id, handler] : interrupts_) {
            handlers.push_back(handler);
        }
    }
    for (const auto& handler : handlers) {
        handler();
    }
    return true;
}

bool RunPause::resume() {
    {
        std::lock_guard lock(mutex_);
        if (!paused_) {
            return false;
        }
        paused_ = false;
        ++resumes_;
    }
    changed_.notify_all();
    return true;
}

void RunPause::waitWhilePaused(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!paused_ || stop.stop_requested()) {
        return;
    }
    // Released by the next resume even if another pause follows it before this thread wakes.
    const auto generation = resumes_;
    ++waiters_;
    changed_.notify_all();
    changed_.wait(lock, stop, [&] { return resumes_ != generation; });
    --waiters_;
    lock.unlock();
    changed_.notify_all();
}

RunPause::Ending RunPause::interrupting(const std::function<void(std::stop_token)>& body,
                                        std::stop_token stop) {
    // Shared with the stop handler, which a pause may still call after this call returned.
    std::stop_source own;
    const auto mark = std::make_shared<std::atomic<bool>>(false);
    std::function<void()> handler = [own, mark]() mutable {
        mark->store(true);
        own.request_stop();
    };
    std::optional<std::uint64_t> id;
    {
        std::lock_guard lock(mutex_);
        if (!paused_) {
            id = ++nextInterrupt_;
            interrupts_.emplace(*id, handler);
        }
    }
    if (!id) {
        handler();
    }
    // The caller's own stop reaches the body too; the body's stop never reaches the caller.
    std::stop_callback forward(stop, [own]() mutable { own.request_stop(); });

    Ending ending;
    try {
        body(own.get_token());
    } catch (...) {
        ending.failure = std::current_exception();
    }
    if (id) {
        std::lock_guard lock(mutex_);
        interrupts_.erase(*id);
    }
    ending.interrupted = mark->load();
    return ending;
}

bool RunPause::waitForWaiters(std::size_t count, std::chrono::nanoseconds patience) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, patience, [&] { return waiters_ >= count; });
}

std::size_t RunPause::interruptibleCount() const {
    std::lock_guard lock(mutex_);
    return interrupts_.size();
}

}  // namespace quellmark
