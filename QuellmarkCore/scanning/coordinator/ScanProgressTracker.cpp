#include "QuellmarkCore/scanning/coordinator/ScanProgressTracker.hpp"

#include <algorithm>
#include <chrono>

namespace quellmark {

std::size_t ScanProgressTracker::Snapshot::found(
    const std::function<std::size_t(const ScanResult&)>& countedUpdates, Date now) const {
    ScanResult found{now, {}, std::nullopt, std::nullopt, 0};
    found.statuses.reserve(offers.size());
    for (const auto& offer : offers) {
        found.statuses.push_back(*offer);
    }
    return countedUpdates(found);
}

bool operator==(const ScanProgressTracker::Snapshot& a, const ScanProgressTracker::Snapshot& b) {
    return a.pass == b.pass && a.revision == b.revision && a.progress == b.progress &&
           a.names == b.names && a.endedAt == b.endedAt &&
           std::equal(a.offers.begin(), a.offers.end(), b.offers.begin(), b.offers.end(),
                      [](const auto& x, const auto& y) { return x == y || *x == *y; });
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
        // The band only counts offers; their update is shared with the pass's row.
        auto offer = std::make_shared<ScanResult::StoredStatus>();
        offer->app = row.app;
        offer->kind = row.kind;
        offer->update = row.update;
        offer->managedBy = row.managedBy;
        offer->latestSelfUpdating = row.latestSelfUpdating;
        offer->resolvedBy = row.resolvedBy;
        offer->errorDescription = row.errorDescription;
        offer->vendorPage = row.vendorPage;
        offer->rereadAt = row.rereadAt;
        offers_.push_back(std::move(offer));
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
