#include "QuellmarkCore/controller/DelayedTurn.hpp"

#include <utility>

#include "QuellmarkCore/support/Clock.hpp"

namespace quellmark {

DelayedTurn::~DelayedTurn() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

void DelayedTurn::after(std::shared_ptr<Clock> clock, std::chrono::nanoseconds wait,
                        std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        pending_ = Pending{std::move(clock), wait, std::move(job)};
        // Started at the first wait: a controller that never paces keeps no thread.
        if (!thread_.joinable()) {
            thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
        }
    }
    asked_.notify_one();
}

void DelayedTurn::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        Pending pending;
        {
            std::unique_lock lock(mutex_);
            if (!asked_.wait(lock, stop, [this] { return pending_.has_value(); })) {
                return;
            }
            pending = std::move(*pending_);
            pending_.reset();
        }
        if (!pending.clock->sleepFor(pending.wait, stop)) {
            return;  // the owner is going away
        }
        pending.job();
    }
}

}  // namespace quellmark
