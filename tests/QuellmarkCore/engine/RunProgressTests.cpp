#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuellmarkCore/engine/RunProgress.hpp"
#include "QuellmarkCore/engine/StateSnapshotPacer.hpp"
#include "QuellmarkCore/support/Clock.hpp"

namespace quellmark {
namespace {

using Kind = AppUpdateState::Kind;
using Stage = UpdateRunDiagnostic::Stage;
using namespace std::chrono_literals;

TransferProgress transferAt(std::int64_t received, std::optional<std::int64_t> total,
                            double bytesPerSecond = 0, double measuredFor = 0) {
    TransferProgress progress;
    progress.received = received;
    progress.total = total;
    progress.bytesPerSecond = bytesPerSecond;
    progress.rateMeasuredFor = measuredFor;
    return progress;
}

std::set<std::string> idsOf(const AppUpdateStates& states) {
    std::set<std::string> ids;
    for (const auto& [id, state] : states) {
        ids.insert(id);
    }
    return ids;
}

TEST(RunProgressBuild, CountsWeightsAndOrder) {
    const auto installed = AppUpdateState::installed("2", true);
    const AppUpdateStates done{{"a", installed}, {"b", installed}};
    EXPECT_EQ(RunProgress::build(done, idsOf(done), {}), std::nullopt);  // nothing runs

    AppUpdateStates states{{"a", installed},
                           {"b", installed},
                           {"c", installed},
                           {"d", installed},
                           {"e", AppUpdateState::verifying(VerifyStage::unpacking)}};
    auto ids = idsOf(states);
    ids.insert("not in the engine");
    const auto progress = RunProgress::build(states, ids, {});
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->total, 5);
    EXPECT_EQ(progress->finished, 4);
    EXPECT_DOUBLE_EQ(progress->fraction, 0.95);
    EXPECT_EQ(progress->line(), "4 of 5 done");

    // Waiting, failures and a store run: the store run counts as running, a vendor hand-off and
    // a failure with an installer to open wait on the person.
    const auto storeRun = UpdateRunDiagnostic::continued(Stage::install, UpdateChannel::appStore, "s");
    const AppUpdateStates mixed{
        {"z-download", AppUpdateState::downloading(transferAt(50, 200))},
        {"y-store", AppUpdateState::plain(Kind::waitingOnInstaller)},
        {"x-vendor", AppUpdateState::plain(Kind::waitingOnInstaller)},
        {"w-openable", AppUpdateState::failed("no", true)},
        {"v-failed", AppUpdateState::failed("no", false)},
        {"u-decision", AppUpdateState::waitingOnDecision("A", "B")},
        {"t-queued", AppUpdateState::queued(1)},
    };
    const RunProgress::Diagnostics diagnostics{{"y-store", storeRun}};
    const auto summed = RunProgress::build(mixed, idsOf(mixed), diagnostics);
    ASSERT_TRUE(summed);
    EXPECT_EQ(summed->waiting, 3);
    EXPECT_EQ(summed->failed, 1);
    EXPECT_EQ(summed->finished, 0);
    // 0.1875 + 0.75 × 3 + 1 × 2 + 0
    EXPECT_DOUBLE_EQ(summed->fraction, (0.1875 + 0.75 * 3 + 2) / 7);
    EXPECT_EQ(summed->line(), "0 of 7 done \u00B7 3 waiting on you \u00B7 1 failed");

    std::vector<std::string> order;
    for (const auto& [id, state] : RunProgress::members(mixed, idsOf(mixed), diagnostics)) {
        order.push_back(id);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"t-queued", "y-store", "z-download", "u-decision",
                                                "v-failed", "w-openable", "x-vendor"}));

    // Only waiting on the person: no progress.
    const AppUpdateStates waiting{{"a", AppUpdateState::plain(Kind::waitingOnInstaller)}};
    EXPECT_EQ(RunProgress::build(waiting, idsOf(waiting), {}), std::nullopt);
    EXPECT_EQ(RunProgress::build(states, {}, {}), std::nullopt);
}

TEST(RunProgressBuild, TimeLeftNeedsEveryDownloadEstimable) {
    const auto steady = transferAt(1'000'000, 61'000'000, 1'000'000, 5);  // 60 s to go
    const auto other = transferAt(0, 2'000'000, 0, 0);
    const auto secondsFor = [](std::vector<TransferProgress> downloads) {
        AppUpdateStates states;
        for (std::size_t i = 0; i < downloads.size(); ++i) {
            states["app" + std::to_string(i)] = AppUpdateState::downloading(downloads[i]);
        }
        states["installed"] = AppUpdateState::installed("1", true);
        return RunProgress::build(states, idsOf(states), {})->secondsRemaining;
    };
    EXPECT_EQ(secondsFor({steady}), 60);
    // Two downloads: bytes left and rates are summed.
    EXPECT_EQ(secondsFor({steady, transferAt(1'000'000, 31'000'000, 2'000'000, 4)}), 30);
    auto paused = steady;
    paused.paused = true;
    EXPECT_EQ(secondsFor({steady, paused}), std::nullopt);
    EXPECT_EQ(secondsFor({steady, transferAt(1'000'000, 61'000'000, 1'000'000, 2.9)}),
              std::nullopt);
    EXPECT_EQ(secondsFor({steady, other}), std::nullopt);
    EXPECT_EQ(secondsFor({transferAt(1'000'000, 61'000'000, 999, 5)}), std::nullopt);

    // A download without progress is not estimable either.
    AppUpdateStates noProgress{{"a", AppUpdateState::downloading(steady)},
                               {"b", AppUpdateState::downloading()}};
    EXPECT_EQ(RunProgress::build(noProgress, idsOf(noProgress), {})->secondsRemaining, std::nullopt);
    // Nothing downloading: no estimate.
    AppUpdateStates verifying{{"a", AppUpdateState::verifying(VerifyStage::assessing)}};
    EXPECT_EQ(RunProgress::build(verifying, idsOf(verifying), {})->secondsRemaining, std::nullopt);
}

TEST(RunProgressLine, TimePhrasesAndThePauseLead) {
    const struct {
        std::int64_t seconds;
        std::string phrase;
    } cases[] = {
        {59, "under a minute of downloading left"},
        {60, "about 1 minute of downloading left"},
        {61, "about 2 minutes of downloading left"},
        {3600, "about 60 minutes of downloading left"},
        {7200, "more than an hour of downloading left"},
        {200'000, "more than an hour of downloading left"},
    };
    for (const auto& c : cases) {
        RunProgress progress{3, 1, 0, 0, 0.5, c.seconds};
        EXPECT_EQ(progress.line(), "1 of 3 done \u00B7 " + c.phrase) << c.seconds;
    }
    const RunProgress plain{2, 1, 0, 0, 0.5, std::nullopt};
    EXPECT_EQ(plain.line(RunPause::Phase::running), "1 of 2 done");
    EXPECT_EQ(plain.line(RunPause::Phase::pausing),
              "Pausing after the current step \u00B7 1 of 2 done");
    EXPECT_EQ(plain.line(RunPause::Phase::paused), "Paused \u00B7 1 of 2 done");
}

TEST(StateSnapshotPacer, TransfersRedrawAtMostEveryQuarterSecond) {
    ManualClock clock;
    StateSnapshotPacer pacer;
    using Decision = StateSnapshotPacer::Decision;
    const AppUpdateStates first{{"a", AppUpdateState::downloading(transferAt(10, 100))},
                                {"b", AppUpdateState::queued(1)}};
    AppUpdateStates moved = first;
    moved["a"] = AppUpdateState::downloading(transferAt(20, 100));

    // The first reading always goes through.
    const auto start = clock.monotonicNow();
    EXPECT_EQ(pacer.decide({}, first, false, start), Decision::applyNow());

    clock.advance(100ms);
    EXPECT_EQ(pacer.decide(first, moved, false, clock.monotonicNow()),
              Decision::holdUntil(start + 250ms));
    EXPECT_EQ(pacer.lastTakenAt, start);

    // Something else in the same reading, or a state that is not a transfer, goes at once.
    EXPECT_EQ(pacer.decide(first, moved, true, clock.monotonicNow()), Decision::applyNow());
    clock.advance(50ms);
    AppUpdateStates verifying = moved;
    verifying["a"] = AppUpdateState::verifying(VerifyStage::unpacking);
    EXPECT_EQ(pacer.decide(moved, verifying, false, clock.monotonicNow()), Decision::applyNow());
    const auto taken = clock.monotonicNow();

    clock.advance(249ms);
    EXPECT_EQ(pacer.decide(first, moved, false, clock.monotonicNow()),
              Decision::holdUntil(taken + 250ms));
    clock.advance(1ms);
    EXPECT_EQ(pacer.decide(first, moved, false, clock.monotonicNow()), Decision::applyNow());
    EXPECT_EQ(pacer.lastTakenAt, clock.monotonicNow());

    // A time before the last one (another clock's reading) applies and starts over.
    EXPECT_EQ(pacer.decide(first, moved, false, start), Decision::applyNow());
    EXPECT_EQ(pacer.lastTakenAt, start);
}

TEST(StateSnapshotPacer, OnlyTransfersMovedNeedsTheSameAppsAndDownloadsOnBothSides) {
    const auto down = [](std::int64_t received) {
        return AppUpdateState::downloading(transferAt(received, 100));
    };
    const AppUpdateStates base{{"a", down(1)}, {"b", AppUpdateState::queued(1)}};
    const struct {
        const char* what;
        AppUpdateStates to;
        bool only;
    } cases[] = {
        {"bytes moved", {{"a", down(2)}, {"b", AppUpdateState::queued(1)}}, true},
        {"equal", base, false},
        {"an app fewer", {{"a", down(2)}}, false},
        {"another app", {{"a", down(2)}, {"c", AppUpdateState::queued(1)}}, false},
        {"a queue moved", {{"a", down(1)}, {"b", AppUpdateState::queued(2)}}, false},
        {"a download ended", {{"a", AppUpdateState::verifying(VerifyStage::unpacking)},
                              {"b", AppUpdateState::queued(1)}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StateSnapshotPacer::onlyTransfersMoved(base, c.to), c.only) << c.what;
    }
}

}  // namespace
}  // namespace quellmark
