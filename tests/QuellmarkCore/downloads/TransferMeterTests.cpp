#include <gtest/gtest.h>

#include "QuellmarkCore/downloads/TransferMeter.hpp"
#include "QuellmarkCore/support/Clock.hpp"

using namespace std::chrono_literals;

namespace quellmark {
namespace {

TEST(TransferMeterTests, SteadyRateReadsExactlyFromTheSecondRecordAndSkipsCloseRecords) {
    ManualClock clock;
    TransferMeter meter;
    const auto first = meter.note(0, 100'000'000, clock.monotonicNow());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytesPerSecond, 0);
    EXPECT_EQ(first->rateMeasuredFor, 0);
    EXPECT_TRUE(meter.hasReading());
    for (int i = 1; i <= 6; ++i) {
        clock.advance(500ms);
        meter.record(i * 500'000, 100'000'000, clock.monotonicNow());
        const auto snapshot = meter.sample(clock.monotonicNow());
        EXPECT_NEAR(snapshot.bytesPerSecond, 1'000'000, 1e-6) << i;
        EXPECT_NEAR(snapshot.rateMeasuredFor, 0.5 * i, 1e-9) << i;
    }
    // Closer than 0.2 s: the count and total move, the rate does not.
    clock.advance(100ms);
    meter.record(9'000'000, 50'000'000, clock.monotonicNow());
    const auto close = meter.sample(clock.monotonicNow());
    EXPECT_EQ(close.received, 9'000'000);
    EXPECT_EQ(close.total, 50'000'000);
    EXPECT_NEAR(close.bytesPerSecond, 1'000'000, 1e-6);
    EXPECT_NEAR(close.rateMeasuredFor, 3.0, 1e-9);
}

TEST(TransferMeterTests, FiveSecondsWithoutGrowthReadAsAStallUntilBytesArrive) {
    ManualClock clock;
    TransferMeter meter;
    meter.record(0, 10'000'000, clock.monotonicNow());
    clock.advance(1s);
    meter.record(1'000'000, 10'000'000, clock.monotonicNow());
    clock.advance(4900ms);
    EXPECT_GT(meter.sample(clock.monotonicNow()).bytesPerSecond, 0);
    clock.advance(100ms);
    const auto stalled = meter.sample(clock.monotonicNow());
    EXPECT_EQ(stalled.bytesPerSecond, 0);
    EXPECT_EQ(stalled.secondsRemaining(), std::nullopt);
    // The same count again is no growth.
    meter.record(1'000'000, 10'000'000, clock.monotonicNow());
    EXPECT_EQ(meter.sample(clock.monotonicNow()).bytesPerSecond, 0);
    clock.advance(1s);
    meter.record(1'000'001, 10'000'000, clock.monotonicNow());
    EXPECT_GT(meter.sample(clock.monotonicNow()).bytesPerSecond, 0);
}

TEST(TransferMeterTests, TotalsFallBackToTheSeedAndStayGoneOnceDisproven) {
    ManualClock clock;
    TransferMeter meter(50'000'000);
    meter.record(1'000, -1, clock.monotonicNow());
    EXPECT_EQ(meter.sample(clock.monotonicNow()).total, 50'000'000);
    meter.record(2'000, 0, clock.monotonicNow());
    EXPECT_EQ(meter.sample(clock.monotonicNow()).total, 50'000'000);
    meter.record(3'000, 70'000'000, clock.monotonicNow());
    EXPECT_EQ(meter.sample(clock.monotonicNow()).total, 70'000'000);
    meter.record(60'000'000, std::nullopt, clock.monotonicNow());
    EXPECT_EQ(meter.sample(clock.monotonicNow()).total, std::nullopt);
    meter.record(60'000'001, 90'000'000, clock.monotonicNow());
    EXPECT_EQ(meter.sample(clock.monotonicNow()).total, std::nullopt);

    EXPECT_EQ(TransferMeter(0).seededTotal(), std::nullopt);
    EXPECT_EQ(TransferMeter(-4).seededTotal(), std::nullopt);
}

TEST(TransferMeterTests, NoteEmitsEachPercentOrEachSecondAndAlwaysAtCompletion) {
    ManualClock clock;
    TransferMeter meter;
    const std::int64_t total = 10'000'000;
    std::int64_t received = 0;
    std::int64_t lastEmittedAt = -1;
    int emitted = 0;
    while (received < total) {
        received = std::min<std::int64_t>(received + 16'384, total);
        clock.advance(1ms);
        if (const auto snapshot = meter.note(received, total, clock.monotonicNow())) {
            ++emitted;
            if (lastEmittedAt >= 0 && received < total) {
                EXPECT_GE(received - lastEmittedAt, 99'999) << received;
                EXPECT_LE(received - lastEmittedAt, 100'000 + 16'384) << received;
            }
            lastEmittedAt = received;
        }
    }
    EXPECT_EQ(lastEmittedAt, total);
    // Each whole percent costs up to one extra chunk, so about 88 snapshots, not 100.
    EXPECT_GE(emitted, 85);
    EXPECT_LE(emitted, 101);

    // A slow transfer still shows life each second; no total: each quarter second.
    TransferMeter slow;
    ASSERT_TRUE(slow.note(1, 1'000'000'000, clock.monotonicNow()));
    clock.advance(999ms);
    EXPECT_FALSE(slow.note(2, 1'000'000'000, clock.monotonicNow()));
    clock.advance(1ms);
    EXPECT_TRUE(slow.note(3, 1'000'000'000, clock.monotonicNow()));
    TransferMeter unknown;
    ASSERT_TRUE(unknown.note(1, std::nullopt, clock.monotonicNow()));
    clock.advance(249ms);
    EXPECT_FALSE(unknown.note(2, std::nullopt, clock.monotonicNow()));
    clock.advance(1ms);
    EXPECT_TRUE(unknown.note(3, std::nullopt, clock.monotonicNow()));
}

TEST(TransferMeterTests, HeartbeatWaitsForAReadingAndASecondAndDecaysAStalledRate) {
    ManualClock clock;
    TransferMeter meter;
    EXPECT_FALSE(meter.tick(clock.monotonicNow()));
    ASSERT_TRUE(meter.note(0, 10'000'000, clock.monotonicNow()));
    clock.advance(500ms);
    EXPECT_FALSE(meter.tick(clock.monotonicNow()));
    clock.advance(500ms);
    meter.record(1'000'000, 10'000'000, clock.monotonicNow());
    clock.advance(1s);
    const auto beat = meter.tick(clock.monotonicNow());
    ASSERT_TRUE(beat);
    // One second at 1 MB/s, then one second of nothing: the smoothed rate falls below 1 MB/s.
    EXPECT_GT(beat->bytesPerSecond, 0);
    EXPECT_LT(beat->bytesPerSecond, 1'000'000);
    EXPECT_NEAR(beat->rateMeasuredFor, 2.0, 1e-9);
}

TEST(DownloadProgressTests, ReportsFirstEachStepAndCompletionButNeverAFall) {
    DownloadProgress tracker(0.01);
    EXPECT_EQ(tracker.note(5, 0), std::nullopt);
    EXPECT_EQ(tracker.note(0, 100), 0.0);
    EXPECT_EQ(tracker.note(0, 100), std::nullopt);
    EXPECT_EQ(tracker.note(1, 200), std::nullopt);
    EXPECT_EQ(tracker.note(2, 200), 0.01);
    EXPECT_EQ(tracker.note(1, 200), std::nullopt);
    EXPECT_EQ(tracker.note(300, 200), 1.0);
    EXPECT_EQ(tracker.note(200, 200), std::nullopt);
}

}  // namespace
}  // namespace quellmark
