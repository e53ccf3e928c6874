#include "QuellmarkCore/scanning/coordinator/ScanProgressTracker.hpp"

#include <algorithm>
#include <chrono>

namespace quellmark {

std::size_t ScanProgressTracker::Snapshot::found(
    const std::function<std::size_t(const ScanResult&)>& countedUpdates, Date now) const {
    return countedUpdates(ScanResult{now, offers, std::nullopt, std::nullopt, 0});
}

bool ScanProgressTracker::Snapshot::isShowing(double now, ScanNameTape::Pace pace) const {
    if (!endedAt) {
        return true;
    }
    if (progress.phase.kind() == ScanProgress::Phase::Case::ended && !progress.phase.completed()) {
        return false;
    }
    const auto slots = ScanNameTape::schedule(names, pace);
    if (slots.empty()) {
        return false;
    }
    return now < std::min(*endedAt + pace.maxLag, slots.back().at + pace.interval);
}

ScanProgressTracker::ScanProgressTracker(std::shared_ptr<const Clock> clock)
    : clock_(clock ? std::move(clock) : Clock::system()) {}

double ScanProgressTracker::now() const {
    return std::chrono::duration<double>(clock_->monotonicNow().time_since_epoch()).count();
}

void ScanProgressTracker::onPassBegan(std::function<void()> passBegan) {
    std::lock_guard lock(mutex_);
    passBegan_ = std::move(passBegan);
}

std::optional<ScanProgressTracker::Snapshot> ScanProgressTracker::snapshot() const {
    std::lock_guard lock(mutex_);
    if (!progress_) {
        return std::nullopt;
    }
    return Snapshot{pass_, revision_, *progress_, names_, offers_, endedAt_};
}

void ScanProgressTracker::beginPass(bool repeated) {
    std::function<void()> passBegan;
    {
        std::lock_guard lock(mutex_);
        ++pass_;
        revision_ = 0;
        progress_ = ScanProgress(repeated);
        names_.clear();
        offers_.clear();
        endedAt_.reset();
        passBegan = passBegan_;
    }
    if (passBegan) {
        passBegan();
    }
    stateChangedForTesting_.emit();
}

void ScanProgressTracker::listed(std::int64_t count) {
    std::lock_guard lock(mutex_);
    if (!progress_) {
        return;
    }
    ScanProgress next = *progress_;
    next.listed(count);
    if (next != *progress_) {
        progress_ = next;
        ++revision_;
        stateChangedForTesting_.emit();
    }
}

void ScanProgressTracker::finished(const ScanResult::StoredStatus& row) {
    std::lock_guard lock(mutex_);
    if (!progress_) {
        return;
    }
    const std::int64_t before = progress_->finished;
    progress_->appFinished();
    if (progress_->finished == before) {
        return;
    }
    ++revision_;
    names_.push_back(ScanNameTape::Arrival{row.app.displayName(), now()});
    if (row.update) {
        offers_.push_back(row);
    }
    stateChangedForTesting_.emit();
}

void ScanProgressTracker::appsFinished() {
    std::lock_guard lock(mutex_);
    if (!progress_) {
        return;
    }
    ScanProgress next = *progress_;
    next.appsFinished();
    if (next != *progress_) {
        progress_ = next;
        ++revision_;
        stateChangedForTesting_.emit();
    }
}

void ScanProgressTracker::endPass(bool completed) {
    std::lock_guard lock(mutex_);
    if (!progress_ || !progress_->isRunning()) {
        return;
    }
    progress_->end(completed);
    endedAt_ = now();
    ++revision_;
    stateChangedForTesting_.emit();
}

}  // namespace quellmark
