#include "QuellmarkCore/platform/RunningApplicationsWatch.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

namespace quellmark {

namespace {

auto identity(const RunningApplication& application) {
    return std::make_tuple(application.pid, application.startTicks);
}

bool lessByIdentity(const RunningApplication& a, const RunningApplication& b) {
    return identity(a) < identity(b);
}

}  // namespace

RunningApplicationsWatch::RunningApplicationsWatch(std::shared_ptr<Clock> clock,
                                                   std::chrono::nanoseconds interval, Lister lister)
    : clock_(std::move(clock)), interval_(interval), lister_(std::move(lister)) {}

RunningApplicationsWatch::~RunningApplicationsWatch() {
    stop();
}

void RunningApplicationsWatch::start() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) {
        return;
    }
    thread_ = std::jthread([this](std::stop_token stop) {
        poll();
        while (clock_->sleepFor(interval_, stop)) {
            poll();
        }
    });
}

void RunningApplicationsWatch::stop() {
    std::jthread thread;
    {
        std::lock_guard lock(mutex_);
        thread = std::move(thread_);
    }
    // The jthread's destructor requests stop, which ends the clock's sleep, and joins.
}

void RunningApplicationsWatch::poll() {
    std::lock_guard serial(pollSerial_);
    auto now = lister_();
    std::ranges::sort(now, lessByIdentity);

    std::vector<RunningApplication> gone;
    std::vector<RunningApplication> arrived;
    bool announce = false;
    {
        std::lock_guard lock(mutex_);
        announce = hasBaseline_;
        std::ranges::set_difference(known_, now, std::back_inserter(gone), lessByIdentity);
        std::ranges::set_difference(now, known_, std::back_inserter(arrived), lessByIdentity);
        known_ = now;
        hasBaseline_ = true;
    }
    if (!announce) {
        return;
    }
    for (const auto& application : gone) {
        terminated.emit(application);
    }
    for (const auto& application : arrived) {
        launched.emit(application);
    }
}

std::vector<RunningApplication> RunningApplicationsWatch::current() const {
    std::lock_guard lock(mutex_);
    auto result = known_;
    std::ranges::sort(result, {}, &RunningApplication::pid);
    return result;
}

}  // namespace quellmark
