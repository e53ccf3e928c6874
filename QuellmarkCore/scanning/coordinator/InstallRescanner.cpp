#include "QuellmarkCore/scanning/coordinator/InstallRescanner.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "QuellmarkCore/support/Overloaded.hpp"

namespace quellmark {

InstallRescanner::InstallRescanner(std::shared_ptr<Clock> clock, Collaborators collaborators,
                                   TaskPool& pool)
    : clock_(std::move(clock)), collaborators_(std::move(collaborators)), pool_(pool) {
    if (!clock_ || !collaborators_.engineStates || !collaborators_.rescanChanged) {
        throw std::invalid_argument(
            "the install rescanner needs a clock, the engine's states and "
            "a changed-applications rescan");
    }
}

InstallRescanner::~InstallRescanner() {
    std::vector<Task<void>> tasks;
    {
        std::lock_guard lock(mutex_);
        tasks = std::move(tasks_);
    }
    cancelAndJoin(tasks);
}

void InstallRescanner::landed(const std::set<std::string>& ids) {
    std::lock_guard lock(mutex_);
    schedule_.landed(clock_->monotonicNow(), ids);
    // Cancelled under the lock, so the old loop cannot start a rescan of the new ids.
    if (current_.valid()) {
        current_.cancel();
    }
    std::erase_if(tasks_, [](const Task<void>& task) { return task.ready(); });
    current_ = pool_.submit([this](std::stop_token stop) { loop(stop); });
    tasks_.push_back(current_);
}

InstallRescanSchedule InstallRescanner::schedule() const {
    std::lock_guard lock(mutex_);
    return schedule_;
}

void InstallRescanner::loop(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        const bool working = InstallRescanSchedule::engineWorking(collaborators_.engineStates());
        std::set<std::string> ids;
        InstallRescanSchedule::Step step;
        {
            std::lock_guard lock(mutex_);
            if (stop.stop_requested()) {
                return;
            }
            step = schedule_.step(clock_->monotonicNow(), working);
            if (std::holds_alternative<InstallRescanSchedule::Start>(step)) {
                ids = schedule_.started();
            }
        }
        const bool again = std::visit(
            Overloaded{
                [&](const InstallRescanSchedule::Wait& wait) {
                    const auto duration = std::max(
                        std::chrono::nanoseconds{0},
                        std::chrono::duration_cast<std::chrono::nanoseconds>(wait.seconds));
                    return clock_->sleepFor(duration, stop);
                },
                [](const InstallRescanSchedule::Nothing&) { return false; },
                [&](const InstallRescanSchedule::Start&) {
                    collaborators_.rescanChanged(ids);
                    return false;
                },
            },
            step);
        if (!again) {
            return;
        }
    }
}

}  // namespace quellmark
