#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CoordinatorTesting.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanNameTape.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanProgress.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanProgressTracker.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanSpeech.hpp"

namespace quellmark {
namespace {

using Phase = ScanProgress::Phase;
using Kind = ScanResult::StoredStatus::Kind;
using Tape = ScanNameTape;

ScanProgress progress(std::optional<std::int64_t> total, std::int64_t finished,
                      Phase phase = Phase::checking(), bool repeated = false) {
    ScanProgress p(repeated);
    p.phase = phase;
    p.total = total;
    p.finished = finished;
    return p;
}

TEST(ScanProgress, ChangesApplyOnlyInTheirPhase) {
    ScanProgress p;
    p.appFinished();
    EXPECT_EQ(p, ScanProgress()) << "nothing counts while listing";
    p.listed(-3);
    EXPECT_EQ(p.total, 0);
    EXPECT_EQ(p.phase, Phase::checking());
    EXPECT_EQ(p.countLine(), "No apps to check");
    EXPECT_FALSE(p.fraction());
    p.listed(5);
    EXPECT_EQ(p.total, 0) << "listed only once";

    ScanProgress q;
    q.listed(2);
    q.appFinished();
    q.appsFinished();
    EXPECT_EQ(q.phase, Phase::checking()) << "one application is still out";
    EXPECT_EQ(q.fraction(), 0.5);
    q.appFinished();
    q.appFinished();
    EXPECT_EQ(q.finished, 2) << "never above the total";
    q.appsFinished();
    EXPECT_EQ(q.phase, Phase::finishing());
    EXPECT_EQ(q.fraction(), 1.0);
    EXPECT_FALSE(q.barFraction());
    q.end(true);
    EXPECT_EQ(q.phase, Phase::ended(true));
    q.end(false);
    EXPECT_EQ(q.phase, Phase::ended(true)) << "an ended pass stays as it ended";

    ScanProgress short_ = progress(3, 1);
    short_.end(true);
    EXPECT_EQ(short_.phase, Phase::ended(false)) << "applications were left unchecked";
    ScanProgress listing;
    listing.end(true);
    EXPECT_EQ(listing.phase, Phase::ended(true));
    EXPECT_NE(Phase::ended(true), Phase::ended(false));
}

TEST(ScanProgress, Texts) {
    struct Case {
        ScanProgress progress;
        std::string countLine;
        std::optional<std::string> note;
    };
    const std::vector<Case> cases = {
        {progress(std::nullopt, 0, Phase::listing()), "Finding the apps on this Mac", {}},
        {progress(std::nullopt, 0, Phase::listing(), true), "Finding the apps on this Mac",
         "Checking again after a change"},
        {progress(0, 0), "No apps to check", {}},
        {progress(1, 0), "0 of 1 app checked", {}},
        {progress(140, 12, Phase::checking(), true), "12 of 140 apps checked",
         "Checking again after a change"},
        {progress(140, 140, Phase::finishing(), true), "140 of 140 apps checked",
         "Reading Homebrew's packages"},
        {progress(140, 140, Phase::ended(true), true), "140 of 140 apps checked", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.countLine);
        EXPECT_EQ(c.progress.countLine(), c.countLine);
        EXPECT_EQ(c.progress.note(), c.note);
    }
    EXPECT_EQ(progress(140, 12, Phase::checking(), true).spoken(),
              "Checking for updates, 12 of 140 apps checked, Checking again after a change");
    EXPECT_EQ(progress(0, 0).spoken(), "Checking for updates, No apps to check");
}

std::vector<Tape::Arrival> arrivals(std::size_t count, double at) {
    std::vector<Tape::Arrival> list;
    for (std::size_t i = 0; i < count; ++i) {
        list.push_back({"App " + std::to_string(i), at});
    }
    return list;
}

TEST(ScanNameTape, NamesArrivingAtOnceAreSpacedAndTheSurplusSkipped) {
    const auto ten = Tape::schedule(arrivals(10, 5.0), Tape::lively);
    ASSERT_EQ(ten.size(), 10u);
    for (std::size_t i = 0; i < ten.size(); ++i) {
        EXPECT_NEAR(ten[i].at, 5.0 + 0.1 * static_cast<double>(i), 1e-9);
    }

    const auto thirty = Tape::schedule(arrivals(30, 5.0), Tape::lively);
    ASSERT_EQ(thirty.size(), 11u);
    EXPECT_EQ(thirty.back().id, 10);
    EXPECT_EQ(thirty.back().name, "App 10");
    EXPECT_NEAR(thirty.back().at, 6.0, 1e-9);
    // Names arriving later are shown again once the tape has caught up.
    auto more = arrivals(30, 5.0);
    more.push_back({"Late", 6.5});
    const auto caughtUp = Tape::schedule(more, Tape::lively);
    EXPECT_EQ(caughtUp.back(), (Tape::Slot{30, "Late", 6.5}));

    const std::vector<Tape::Arrival> spread = {{"a", 0}, {"b", 0.05}, {"c", 3.0}};
    const auto calm = Tape::schedule(spread, Tape::calm);
    ASSERT_EQ(calm.size(), 3u);
    EXPECT_DOUBLE_EQ(calm[0].at, 0);
    EXPECT_DOUBLE_EQ(calm[1].at, 0.5);
    EXPECT_DOUBLE_EQ(calm[2].at, 3.0);
}

TEST(ScanNameTape, WhatTheLineShows) {
    std::vector<Tape::Slot> slots;
    for (int i = 0; i < 50; ++i) {
        slots.push_back({i, "App " + std::to_string(i), static_cast<double>(i)});
    }
    const auto shown = Tape::shown(slots, 39.5, 24);
    ASSERT_EQ(shown.size(), 24u);
    EXPECT_EQ(shown.front().id, 16);
    EXPECT_EQ(shown.back().id, 39);
    EXPECT_TRUE(Tape::shown(slots, 39.5, 0).empty());
    EXPECT_TRUE(Tape::shown(slots, 39.5, -2).empty());
    EXPECT_EQ(Tape::shown(slots, 2.0, 24).size(), 3u);
    EXPECT_EQ(Tape::current(slots, 2.5)->id, 2);
    EXPECT_FALSE(Tape::current(slots, -1));

    const auto names = arrivals(30, 5.0);
    const auto passing = std::get<Tape::Passing>(Tape::line(names, 5.25, false));
    ASSERT_EQ(passing.slots.size(), 3u);
    EXPECT_EQ(passing.slots.back().name, "App 2");
    EXPECT_EQ(Tape::line(names, 5.6, true), Tape::Line(Tape::Still{"App 1"}));
    EXPECT_EQ(Tape::line(names, 4.0, true), Tape::Line(Tape::Still{}));
}

TEST(ScanSpeech, WhenToAnnounceAgain) {
    const ScanProgress five = progress(140, 5);
    const ScanProgress six = progress(140, 6);
    struct Case {
        const char* name;
        ScanProgress next;
        std::optional<ScanProgress> last;
        std::optional<double> takenAt;
        double now;
        bool takes;
    };
    const std::vector<Case> cases = {
        {"nothing announced yet", six, std::nullopt, std::nullopt, 10, true},
        {"no time of the last", six, five, std::nullopt, 10, true},
        {"only the count, 1 s later", six, five, 10, 11, false},
        {"only the count, 3 s later", six, five, 10, 13, true},
        {"only the count, 4 s later", six, five, 10, 14, true},
        {"the clock went back", six, five, 10, 9, true},
        {"a new phase at once", progress(140, 5, Phase::finishing()), five, 10, 10.1, true},
        {"an end that completed", progress(140, 5, Phase::ended(true)),
         progress(140, 5, Phase::ended(false)), 10, 10.1, true},
        {"the same progress", five, five, 10, 20, false},
        {"another total", progress(141, 5), five, 10, 10.1, true},
        {"repeated now", progress(140, 5, Phase::checking(), true), five, 10, 10.1, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScanSpeech::takes(c.next, c.last, c.takenAt, c.now), c.takes) << c.name;
    }
}

ScanResult::StoredStatus checked(const std::string& name, bool offersUpdate = false) {
    auto row =
        testing::row("id." + name, offersUpdate ? Kind::updateAvailable : Kind::upToDate, name);
    if (offersUpdate) {
        row.update = AvailableUpdate(row.app, UpdateChannel::sparkle, RemoteRelease{});
        row.failedSources = {"GitHub"};
        row.sourceReports = std::vector<SourceReport>(2);
    }
    return row;
}

class ScanProgressTrackerTest : public ::testing::Test {
  protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ScanProgressTracker tracker{clock};
    double start = tracker.now();
};

TEST_F(ScanProgressTrackerTest, APassFromBeginningToEnd) {
    EXPECT_FALSE(tracker.snapshot());
    int began = 0;
    tracker.onPassBegan([&] {
        ++began;
        EXPECT_TRUE(tracker.snapshot()) << "called outside the lock, after the pass began";
    });

    tracker.beginPass(false);
    EXPECT_EQ(began, 1);
    tracker.listed(2);
    tracker.listed(3);  // no longer listing: no change, no revision
    clock->advance(std::chrono::milliseconds(250));
    tracker.finished(checked("Editor"));
    const auto viewer = checked("Viewer", true);
    tracker.finished(viewer);
    tracker.finished(checked("Extra", true));  // above the total: ignored
    tracker.appsFinished();
    clock->advance(std::chrono::seconds(1));
    tracker.endPass(true);

    auto snap = tracker.snapshot();
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->pass, 1);
    EXPECT_EQ(snap->revision, 5);  // listed, two rows, finishing, end
    EXPECT_EQ(snap->progress.phase, Phase::ended(true));
    ASSERT_EQ(snap->names.size(), 2u);
    EXPECT_EQ(snap->names[1], (Tape::Arrival{"Viewer", start + 0.25}));
    ASSERT_EQ(snap->offers.size(), 1u) << "only rows with an update";
    EXPECT_EQ(snap->offers[0]->app.displayName(), "Viewer");
    EXPECT_EQ(&*snap->offers[0]->update, &*viewer.update) << "the update is shared, not copied";
    EXPECT_TRUE(snap->offers[0]->failedSources.empty() && !snap->offers[0]->sourceReports)
        << "what counting never reads is not kept";
    EXPECT_EQ(snap->endedAt, start + 1.25);

    // Nothing changes after the end, not even a second end.
    clock->advance(std::chrono::seconds(1));
    tracker.endPass(false);
    tracker.finished(checked("Late"));
    EXPECT_EQ(tracker.snapshot(), snap);
    auto unshared = *snap;
    unshared.offers[0] = std::make_shared<ScanResult::StoredStatus>(*snap->offers[0]);
    EXPECT_EQ(unshared, *snap) << "offers compare by their rows";
    unshared.offers[0] = std::make_shared<ScanResult::StoredStatus>(checked("Other", true));
    EXPECT_NE(unshared, *snap);

    std::size_t counted = 0;
    EXPECT_EQ(snap->found(
                  [&](const ScanResult& offers) {
                      counted = offers.statuses.size();
                      EXPECT_FALSE(offers.homebrew);
                      return std::size_t{7};
                  },
                  testing::at(0)),
              7u);
    EXPECT_EQ(counted, 1u);

    tracker.beginPass(true);
    snap = tracker.snapshot();
    EXPECT_EQ(snap->pass, 2);
    EXPECT_EQ(snap->revision, 0);
    EXPECT_EQ(snap->progress, ScanProgress(true));
    EXPECT_TRUE(snap->names.empty() && snap->offers.empty() && !snap->endedAt);
    EXPECT_EQ(began, 2);
}

TEST_F(ScanProgressTrackerTest, ACancelledPassEndsIncomplete) {
    tracker.beginPass(false);
    tracker.listed(3);
    tracker.finished(checked("Editor"));
    tracker.appsFinished();
    EXPECT_EQ(tracker.snapshot()->progress.phase, Phase::checking());
    tracker.endPass(true);
    const auto snap = tracker.snapshot();
    EXPECT_EQ(snap->progress.phase, Phase::ended(false));
    EXPECT_FALSE(snap->isShowing(snap->endedAt.value(), Tape::lively)) << "hidden at once";
}

TEST(ScanProgressSnapshot, TheNameLineRunsOnBrieflyAfterACompletedPass) {
    ScanProgressTracker::Snapshot snap{
        1, 4, progress(1, 1, Phase::ended(true)), {{"Editor", 9.95}}, {}, 10.0};
    EXPECT_TRUE(snap.isShowing(10.04, Tape::lively));
    EXPECT_FALSE(snap.isShowing(10.05, Tape::lively));
    EXPECT_TRUE(snap.isShowing(10.3, Tape::calm));

    // Many late names: never longer than the longest lag after the end.
    snap.names = arrivals(30, 9.9);
    EXPECT_TRUE(snap.isShowing(10.99, Tape::lively));
    EXPECT_FALSE(snap.isShowing(11.0, Tape::lively));

    snap.names.clear();
    EXPECT_FALSE(snap.isShowing(10.0, Tape::lively));
    snap.endedAt.reset();
    snap.progress.phase = Phase::checking();
    EXPECT_TRUE(snap.isShowing(99, Tape::lively)) << "while the pass runs";
}

TEST_F(ScanProgressTrackerTest, SnapshotsStayConsistentWhileRowsArriveFromManyThreads) {
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    tracker.beginPass(false);
    tracker.listed(kThreads * kEach);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            const auto snap = tracker.snapshot();
            ASSERT_TRUE(snap);
            ASSERT_EQ(static_cast<std::int64_t>(snap->names.size()), snap->progress.finished);
            ASSERT_EQ(snap->revision, 1 + snap->progress.finished);
        }
    });
    std::vector<std::vector<ScanResult::StoredStatus>> rows(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            rows[t].push_back(
                checked("App " + std::to_string(t) + "-" + std::to_string(i), i % 2 == 0));
        }
    }
    std::vector<std::thread> reporters;
    for (int t = 0; t < kThreads; ++t) {
        reporters.emplace_back([&, t] {
            for (const auto& row : rows[t]) {
                tracker.finished(row);
            }
        });
    }
    for (auto& r : reporters) {
        r.join();
    }
    done = true;
    reader.join();
    const auto snap = tracker.snapshot();
    EXPECT_EQ(snap->progress.finished, kThreads * kEach);
    EXPECT_EQ(snap->offers.size(), static_cast<std::size_t>(kThreads * kEach / 2));
}

}  // namespace
}  // namespace quellmark
