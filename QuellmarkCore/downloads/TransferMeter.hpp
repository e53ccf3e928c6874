#pragma once
// Turns a stream of byte counts into progress snapshots: smooths the rate over a few seconds,
// notices stalls, keeps the expected total honest and throttles how often a snapshot is due.
//
// Thread contract: plain values without locking; the owner serialises every call. The meter never
// reads a clock: every operation takes the monotonic time (a `Clock::monotonicNow()` reading).

#include "QuellmarkCore/downloads/TransferProgress.hpp"

#include <chrono>
#include <cstdint>
#include <optional>

namespace quellmark {

/// Reports a fraction only when it rose by at least `step` (and always the first and completion).
class DownloadProgress {
  public:
    explicit DownloadProgress(double step) : step_(step) {}

    /// The fraction to report now, or nullopt.
    std::optional<double> note(std::int64_t received, std::int64_t total);

    double lastReported() const noexcept { return lastReported_; }

  private:
    double lastReported_ = -1;
    double step_;
};

class TransferMeter {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    /// Only a total above 0 is kept.
    explicit TransferMeter(std::optional<std::int64_t> seededTotal = std::nullopt);

    void record(std::int64_t received, std::optional<std::int64_t> expected, TimePoint now);
    /// A snapshot now, with startedOver 0 and not paused (the reporter fills those in).
    TransferProgress sample(TimePoint now);
    /// Records, then returns a snapshot when one is due: each whole percent or each second with a
    /// total, each quarter second without one.
    std::optional<TransferProgress> note(std::int64_t received, std::optional<std::int64_t> expected,
                                         TimePoint now);
    /// The once-a-second heartbeat, which lets a stalled transfer's rate decay.
    std::optional<TransferProgress> tick(TimePoint now);

    bool hasReading() const noexcept { return lastRateAt_.has_value(); }
    std::optional<std::int64_t> seededTotal() const noexcept { return seededTotal_; }

  private:
    void updateRate(std::int64_t received, TimePoint now);

    DownloadProgress tracker_{0.01};
    std::optional<std::int64_t> seededTotal_;
    bool totalDisproven_ = false;
    std::optional<TimePoint> lastRateAt_;
    std::int64_t lastRateBytes_ = 0;
    double weightedRate_ = 0;
    double rateWeight_ = 0;
    double rateMeasuredFor_ = 0;
    std::int64_t latestReceived_ = 0;
    std::optional<std::int64_t> latestTotal_;
    std::optional<TimePoint> lastGrewAt_;
    std::optional<TimePoint> lastEmitAt_;
};

}  // namespace quellmark
