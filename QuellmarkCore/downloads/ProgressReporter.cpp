#include "QuellmarkCore/downloads/ProgressReporter.hpp"

namespace quellmark {

std::shared_ptr<ProgressReporter> ProgressReporter::make(Report report,
                                                         std::optional<std::int64_t> expectedTotal,
                                                         std::shared_ptr<Clock> clock) {
    return std::shared_ptr<ProgressReporter>(
        new ProgressReporter(std::move(report), expectedTotal, std::move(clock)));
}

ProgressReporter::ProgressReporter(Report report, std::optional<std::int64_t> expectedTotal,
                                   std::shared_ptr<Clock> clock)
    : report_(std::move(report)),
      seededTotal_(expectedTotal && *expectedTotal > 0 ? expectedTotal : std::nullopt),
      clock_(std::move(clock)),
      meter_(seededTotal_) {}

void ProgressReporter::deliver(std::optional<TransferProgress> sample) const {
    if (sample && report_) {
        report_(sample->held(false));
    }
}

void ProgressReporter::record(std::int64_t received, std::int64_t expected) {
    const auto now = clock_->monotonicNow();
    std::optional<TransferProgress> sample;
    {
        std::lock_guard lock(mutex_);
        sample = meter_.note(received, expected, now);
        if (sample) {
            sample->startedOver = startedOver_;
        }
    }
    deliver(sample);
}

void ProgressReporter::startOver() {
    std::lock_guard lock(mutex_);
    ++startedOver_;
    meter_ = freshMeter();
}

void ProgressReporter::release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    meter_ = freshMeter();
}

void ProgressReporter::setHeld(bool held) {
    std::lock_guard lock(mutex_);
    held_ = held;
}

void ProgressReporter::end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
}

std::optional<TransferProgress> ProgressReporter::beat() {
    const auto now = clock_->monotonicNow();
    std::optional<TransferProgress> sample;
    {
        std::lock_guard lock(mutex_);
        if (ended_ || held_) {
            return std::nullopt;
        }
        sample = meter_.tick(now);
        if (sample) {
            sample->startedOver = startedOver_;
        }
    }
    deliver(sample);
    return sample;
}

std::optional<std::jthread> ProgressReporter::startHeartbeat() {
    if (!report_) {
        return std::nullopt;
    }
    std::weak_ptr<ProgressReporter> weak = weak_from_this();
    const std::shared_ptr<Clock> clock = clock_;
    return std::jthread([weak, clock](std::stop_token stop) {
        while (!stop.stop_requested()) {
            clock->sleepFor(std::chrono::seconds(1), stop);
            if (stop.stop_requested()) {
                return;
            }
            const auto reporter = weak.lock();
            if (!reporter) {
                return;
            }
            reporter->beat();
        }
    });
}

}  // namespace quellmark
