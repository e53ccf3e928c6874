#include <gtest/gtest.h>

#include "QuellmarkCore/downloads/ProgressReporter.hpp"

#include <condition_variable>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

namespace quellmark {
namespace {

// Collects reports from any thread; a test waits for the count it expects.
class ReportInbox {
  public:
    ProgressReporter::Report sink() {
        return [this](const TransferProgress& progress) {
            std::lock_guard lock(mutex_);
            reports_.push_back(progress);
            arrived_.notify_all();
        };
    }
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, 30s, [&] { return reports_.size() >= count; });
    }
    std::vector<TransferProgress> reports() {
        std::lock_guard lock(mutex_);
        return reports_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<TransferProgress> reports_;
};

TEST(ProgressReporterTests, WithoutAProgressFunctionNothingBeats) {
    const auto clock = std::make_shared<ManualClock>();
    const auto reporter = ProgressReporter::make(nullptr, 1000, clock);
    EXPECT_FALSE(reporter->startHeartbeat());
    reporter->record(10, 1000);
    clock->advance(2s);
    EXPECT_TRUE(reporter->beat());  // the snapshot is taken, there is just nobody to tell
}

TEST(ProgressReporterTests, RestartsAreCountedAndTheSeedFallsBackForUnknownTotals) {
    const auto clock = std::make_shared<ManualClock>();
    ReportInbox inbox;
    const auto reporter = ProgressReporter::make(inbox.sink(), 0, clock);
    reporter->record(100, -1);
    reporter->startOver();
    reporter->startOver();
    reporter->record(10, -1);
    reporter->setHeld(true);
    clock->advance(1s);
    reporter->record(20, -1);  // held: the heartbeat is quiet, but writes still report
    const auto reports = inbox.reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].startedOver, 0);
    EXPECT_EQ(reports[0].total, std::nullopt);
    EXPECT_EQ(reports[1].startedOver, 2);
    EXPECT_EQ(reports[1].received, 10);
    EXPECT_EQ(reports[2].startedOver, 2);
    EXPECT_FALSE(reports[2].paused);

    const auto seeded = ProgressReporter::make(inbox.sink(), 5000, clock);
    seeded->record(1, -1);
    EXPECT_EQ(inbox.reports().back().total, 5000);
}

TEST(ProgressReporterTests, HeartbeatIsQuietWhileHeldOrEndedAndMeasuresAnewOnRelease) {
    const auto clock = std::make_shared<ManualClock>();
    ReportInbox inbox;
    const auto reporter = ProgressReporter::make(inbox.sink(), 10'000'000, clock);
    EXPECT_FALSE(reporter->beat());  // nothing recorded yet
    reporter->record(0, -1);
    clock->advance(1s);
    reporter->record(1'000'000, -1);
    clock->advance(1s);
    reporter->setHeld(true);
    EXPECT_FALSE(reporter->beat());
    reporter->release();
    EXPECT_FALSE(reporter->beat());  // a fresh meter has no reading yet
    reporter->record(1'000'000, -1);
    clock->advance(1s);
    const auto beat = reporter->beat();
    ASSERT_TRUE(beat);
    EXPECT_EQ(beat->rateMeasuredFor, 1.0);
    reporter->end();
    clock->advance(1s);
    EXPECT_FALSE(reporter->beat());
}

TEST(ProgressReporterTests, HeartbeatThreadReportsEachSecondAndEndsWithTheReporter) {
    const auto clock = std::make_shared<ManualClock>();
    ReportInbox inbox;
    auto reporter = ProgressReporter::make(inbox.sink(), 10'000'000, clock);
    reporter->record(500, -1);
    ASSERT_TRUE(inbox.waitFor(1));
    auto heartbeat = reporter->startHeartbeat();
    ASSERT_TRUE(heartbeat);
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(1s);
    ASSERT_TRUE(inbox.waitFor(2));
    EXPECT_EQ(inbox.reports()[1].received, 500);
    // Gone reporter: the thread ends by itself on its next wake.
    reporter.reset();
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(1s);
    heartbeat->join();
    EXPECT_EQ(inbox.reports().size(), 2u);
}

}  // namespace
}  // namespace quellmark
