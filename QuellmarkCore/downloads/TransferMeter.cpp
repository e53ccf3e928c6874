#include "QuellmarkCore/downloads/TransferMeter.hpp"

#include <algorithm>
#include <cmath>

namespace quellmark {

namespace {

constexpr double rateTimeConstantSeconds = 3.0;
constexpr double shortestRateSampleSeconds = 0.2;
constexpr double stallSeconds = 5.0;
constexpr double snapshotEverySecondsWithTotal = 1.0;
constexpr double snapshotEverySecondsWithoutTotal = 0.25;
constexpr double heartbeatSeconds = 1.0;

double secondsBetween(TransferMeter::TimePoint from, TransferMeter::TimePoint to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

std::optional<double> DownloadProgress::note(std::int64_t received, std::int64_t total) {
    if (total <= 0) {
        return std::nullopt;
    }
    double f = static_cast<double>(received) / static_cast<double>(total);
    f = std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
    bool report = false;
    if (lastReported_ < 0 || f == 1.0) {
        report = f != lastReported_;
    } else {
        report = f - lastReported_ >= step_;
    }
    if (!report) {
        return std::nullopt;
    }
    lastReported_ = f;
    return f;
}

TransferMeter::TransferMeter(std::optional<std::int64_t> seededTotal) {
    if (seededTotal && *seededTotal > 0) {
        seededTotal_ = seededTotal;
    }
}

void TransferMeter::record(std::int64_t received, std::optional<std::int64_t> expected,
                           TimePoint now) {
    const auto total = expected && *expected > 0 ? expected : seededTotal_;
    if (total && *total < received) {
        totalDisproven_ = true;
    }
    if (!lastGrewAt_ || received > latestReceived_) {
        lastGrewAt_ = now;
    }
    latestReceived_ = received;
    latestTotal_ = totalDisproven_ ? std::nullopt : total;
    updateRate(received, now);
}

void TransferMeter::updateRate(std::int64_t received, TimePoint now) {
    if (!lastRateAt_) {
        lastRateAt_ = now;
        lastRateBytes_ = received;
        return;
    }
    const double dt = secondsBetween(*lastRateAt_, now);
    if (dt < shortestRateSampleSeconds) {
        return;
    }
    // A file cut back reads as no progress rather than a negative rate.
    const double sample =
        std::max(0.0, (static_cast<double>(received) - static_cast<double>(lastRateBytes_)) / dt);
    lastRateAt_ = now;
    lastRateBytes_ = received;
    const double w = std::exp(-dt / rateTimeConstantSeconds);
    weightedRate_ = sample * (1 - w) + weightedRate_ * w;
    rateWeight_ = rateWeight_ * w + (1 - w);
    rateMeasuredFor_ += dt;
}

TransferProgress TransferMeter::sample(TimePoint now) {
    lastEmitAt_ = now;
    double rate = 0;
    const bool stalled = !lastGrewAt_ || secondsBetween(*lastGrewAt_, now) >= stallSeconds;
    if (!stalled && rateWeight_ > 0) {
        rate = weightedRate_ / rateWeight_;
    }
    return TransferProgress{latestReceived_, latestTotal_, rate, rateMeasuredFor_, 0, false};
}

std::optional<TransferProgress> TransferMeter::note(std::int64_t received,
                                                    std::optional<std::int64_t> expected,
                                                    TimePoint now) {
    record(received, expected, now);
    const auto olderThan = [&](double seconds) {
        return !lastEmitAt_ || secondsBetween(*lastEmitAt_, now) >= seconds;
    };
    if (!latestTotal_) {
        return olderThan(snapshotEverySecondsWithoutTotal) ? std::optional(sample(now))
                                                           : std::nullopt;
    }
    if (tracker_.note(latestReceived_, *latestTotal_) ||
        olderThan(snapshotEverySecondsWithTotal)) {
        return sample(now);
    }
    return std::nullopt;
}

std::optional<TransferProgress> TransferMeter::tick(TimePoint now) {
    if (!hasReading() || (lastEmitAt_ && secondsBetween(*lastEmitAt_, now) < heartbeatSeconds)) {
        return std::nullopt;
    }
    updateRate(latestReceived_, now);
    return sample(now);
}

}  // namespace quellmark
