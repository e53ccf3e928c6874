// The controller's rescan of one application, of the changed applications, and its look for
// updates that landed outside the program.

#include <gtest/gtest.h>

#include <future>

#include "ControllerTestKit.hpp"

namespace quellmark {
namespace {

using RescanKind = ScanResult::StoredStatus::Kind;
using Outcome = SingleAppRescan::Outcome;

std::vector<std::string> rescanIDs(const ScanStore::Shared& scan) {
    std::vector<std::string> ids;
    for (const auto& row : scan->statuses) {
        ids.push_back(row.app.id);
    }
    return ids;
}

InstalledApp rescanTarget(ControllerKit& kit, const std::string& id) {
    return kit.controller->status(id)->app;
}

// --- One application ---

TEST(ControllerSingleRescan, EachOutcomeChangesOnlyWhatItShould) {
    struct Case {
        const char* name;
        Outcome outcome;
        std::vector<std::string> rows;
        bool noted;
        std::uint64_t history;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"replaced", Outcome::Replaced{controllerRow("a", RescanKind::upToDate), std::nullopt},
         {"a", "b"}, false, 1,
         {"forgetCatalogue", "forget:a", "sweep:1", "putBack", "beta:a"}},
        {"removed", Outcome::Removed{"a"}, {"b"}, false, 1, {"forgetCatalogue", "forget:a"}},
        {"unanswered", Outcome::Unanswered{controllerRow("a", RescanKind::checkFailed)},
         {"a", "b"}, true, 0, {"forgetCatalogue"}},
        {"superseded", Outcome::Superseded{}, {"a", "b"}, false, 0, {"forgetCatalogue"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ControllerKit kit;
        kit.environment->noteScan(datedScan(1, kit.clock->now(), {"a", "b"}));
        SessionRecorder calls;
        calls.into(kit.session);
        kit.scanning->answerRescan(row.outcome, /*held=*/true);
        kit.build();
        const auto before = kit.controller->result();

        kit.controller->rescanApp(rescanTarget(kit, "a"));
        EXPECT_EQ(kit.controller->rescanningApps(), std::set<std::string>{"a"});
        EXPECT_EQ(kit.controller->rescanAvailability(rescanTarget(kit, "a")),
                  SingleAppRescan::Availability::alreadyChecking);
        EXPECT_EQ(kit.controller->rescanLine("a"),
                  std::optional<SingleAppRescan::RowLine>(SingleAppRescan::RowLine::Checking{}));
        ASSERT_TRUE(kit.scanning->waitForRescans(1));
        kit.scanning->releaseRescan(1);
        runControllerUntil(kit, [&] { return kit.controller->rescanningApps().empty(); });

        EXPECT_EQ(rescanIDs(kit.controller->result()), row.rows);
        EXPECT_EQ(kit.controller->result()->scannedAt, before->scannedAt);
        EXPECT_EQ(kit.controller->rescanNotes().contains("a"), row.noted);
        if (row.noted) {
            EXPECT_EQ(kit.controller->rescanNotes().at("a"), "The feed answered 503.");
            EXPECT_EQ(kit.controller->result(), before);  // not even set again
        }
        EXPECT_EQ(kit.controller->historyGeneration(), row.history);
        EXPECT_EQ(calls.taken(), row.calls);
        // One application's rescan always reads Homebrew's catalogue afresh.
        EXPECT_EQ(kit.scanning->rescansAsked(), std::vector<std::string>{"a"});
    }
}

TEST(ControllerSingleRescan, AnAnswerFromAnEarlierScanDisappears) {
    struct Case {
        const char* name;
        bool startsWithoutResult;
        std::optional<std::chrono::seconds> publishedLater;  // another scan while it waits
    };
    const std::vector<Case> cases = {
        {"a full scan published meanwhile", false, std::chrono::seconds(10)},
        {"nothing on screen at all", true, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ControllerKit kit;
        const Date now = kit.clock->now();
        if (!row.startsWithoutResult) {
            kit.environment->noteScan(datedScan(1, now, {"a"}));
        }
        SessionRecorder calls;
        calls.into(kit.session);
        kit.scanning->answerRescan(Outcome::Unanswered{controllerRow("a", RescanKind::checkFailed)},
                                   /*held=*/true);
        kit.build();
        InstalledApp app;
        app.id = "a";
        kit.controller->rescanApp(app);
        ASSERT_TRUE(kit.scanning->waitForRescans(1));
        if (row.publishedLater) {
            kit.environment->noteScan(datedScan(2, now + *row.publishedLater, {"a", "z"}));
        }
        kit.scanning->releaseRescan(1);
        runControllerUntil(kit, [&] { return kit.controller->rescanningApps().empty(); });

        EXPECT_TRUE(kit.controller->rescanNotes().empty());
        EXPECT_EQ(calls.taken(), std::vector<std::string>{"forgetCatalogue"});
        if (row.publishedLater) {
            EXPECT_EQ(rescanIDs(kit.controller->result()), (std::vector<std::string>{"a", "z"}));
        } else {
            EXPECT_EQ(kit.controller->result(), nullptr);
        }
    }
}

TEST(ControllerSingleRescan, ASweepThatChangedTheSettingsReloadsThemBeforeThePutBack) {
    ControllerKit kit;
    kit.environment->noteScan(datedScan(1, kit.clock->now(), {"a"}));
    bool reloadedFirst = false;
    kit.session.sweepInstalledBuilds = [&kit](const ScanResult&, std::stop_token) {
        kit.writeSettings([](UpdatePreferences& p) { p.autoInstallEnabled = true; });
        return std::vector<std::string>{"a"};
    };
    kit.session.putBackOwnUpdaters = [&](const ScanResult&) {
        reloadedFirst = kit.controller->prefs().autoInstallEnabled;
        return std::vector<std::string>();
    };
    kit.scanning->answerRescan(Outcome::Replaced{controllerRow("a", RescanKind::upToDate), {}});
    kit.build();

    kit.controller->rescanApp(rescanTarget(kit, "a"));
    runControllerUntil(kit, [&] { return kit.controller->rescanningApps().empty(); });
    EXPECT_TRUE(reloadedFirst);
    EXPECT_EQ(kit.controller->status("a")->kind, RescanKind::upToDate);
}

TEST(ControllerSingleRescan, IsRefusedWhileTheAppUpdatesOrEveryAppIsChecked) {
    ControllerKit kit;
    kit.environment->noteScan(datedScan(1, kit.clock->now(), {"a", "b"}));
    kit.scanning->answer(datedScan(2, kit.clock->now(), {"a", "b"}), /*held=*/true);
    kit.build();
    AppUpdateState downloading;
    downloading.kind = AppUpdateState::Kind::downloading;
    kit.engineReports({{"a", downloading}});

    EXPECT_EQ(kit.controller->rescanAvailability(rescanTarget(kit, "a")),
              SingleAppRescan::Availability::appBusy);
    EXPECT_EQ(kit.controller->rescanLine("a"), std::nullopt);
    kit.controller->rescanApp(rescanTarget(kit, "a"));
    EXPECT_TRUE(kit.controller->rescanningApps().empty());

    bool done = false;
    kit.controller->rescan(ScanTrigger::personAsked, [&] { done = true; });
    EXPECT_EQ(kit.controller->rescanAvailability(rescanTarget(kit, "b")),
              SingleAppRescan::Availability::checkingEveryApp);
    kit.controller->rescanApp(rescanTarget(kit, "b"));
    EXPECT_TRUE(kit.controller->rescanningApps().empty());
    kit.scanning->release(1);
    runControllerUntil(kit, [&] { return done; });
    EXPECT_EQ(kit.controller->rescanAvailability(rescanTarget(kit, "b")),
              SingleAppRescan::Availability::available);
    EXPECT_TRUE(kit.scanning->rescansAsked().empty());
}

// --- The changed applications ---

TEST(ControllerChangedRescan, PublishesWhatChangedAndClearsOnlyThoseRows) {
    struct Case {
        const char* name;
        ScanTrigger trigger;
        std::optional<std::vector<std::string>> published;  // none: nothing on screen
        std::vector<std::string> fresh;
        bool freshLater;  // the fresh scan has a later scan date
        bool publishes;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"nothing on screen: every row changed", ScanTrigger::updatedElsewhere, std::nullopt,
         {"a", "b"}, false, true,
         {"forgetCatalogue", "sweep:2", "putBack", "forget:a", "forget:b", "beta:a", "beta:b",
          "systemUpdates"}},
        {"one row added, after an undo", ScanTrigger::rolledBack, std::vector<std::string>{"a"},
         {"a", "b"}, false, true,
         {"forgetCatalogue", "sweep:1", "putBack", "forget:b", "beta:b", "systemUpdates"}},
        {"only the scan date moved", ScanTrigger::updatedElsewhere, std::vector<std::string>{"a"},
         {"a"}, true, true, {"forgetCatalogue", "sweep:0", "putBack", "systemUpdates"}},
        {"equal field by field", ScanTrigger::updatedElsewhere, std::vector<std::string>{"a"},
         {"a"}, false, false, {"forgetCatalogue"}},
        {"sources changed keep the catalogue's age", ScanTrigger::sourcesChanged,
         std::vector<std::string>{"a"}, {"a"}, false, false, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ControllerKit kit;
        const Date now = kit.clock->now();
        if (row.published) {
            kit.environment->noteScan(datedScan(3, now, *row.published));
        }
        SessionRecorder calls;
        calls.into(kit.session);
        const auto fresh =
            datedScan(3, row.freshLater ? now + std::chrono::seconds(5) : now, row.fresh);
        kit.scanning->answerChanged(fresh);
        kit.build();
        const auto before = kit.controller->result();

        bool done = false;
        kit.controller->rescanChanged(row.trigger, {"a"}, [&] { done = true; });
        runControllerUntil(kit, [&] { return done; });
        EXPECT_EQ(kit.scanning->changedAsked(), std::vector<std::string>{"a"});
        EXPECT_EQ(kit.controller->result() != before, row.publishes);
        EXPECT_EQ(*kit.controller->result(), fresh);
        EXPECT_EQ(calls.taken(), row.calls);
    }
}

TEST(ControllerChangedRescan, AnOlderFreshResultGivesWayBeforeOrAfterTheSweeps) {
    // Before: the fresh result is already older than the one on screen.
    {
        ControllerKit kit;
        const Date now = kit.clock->now();
        kit.environment->noteScan(datedScan(5, now, {"a"}));
        SessionRecorder calls;
        calls.into(kit.session);
        kit.scanning->answerChanged(datedScan(4, now, {"a", "b"}));
        kit.build();
        bool done = false;
        kit.controller->rescanChanged(ScanTrigger::updatedElsewhere, {"b"}, [&] { done = true; });
        runControllerUntil(kit, [&] { return done; });
        EXPECT_EQ(kit.controller->result()->revision, 5);
        EXPECT_EQ(calls.taken(), std::vector<std::string>{"forgetCatalogue"});
    }
    // After: a newer scan is published while the sweep probes download addresses.
    {
        ControllerKit kit;
        const Date now = kit.clock->now();
        kit.environment->noteScan(datedScan(5, now, {"a"}));
        // The sweep tells the main queue it began, then waits for the test.
        bool sweeping = false;
        std::promise<void> letGo;
        auto letGoFuture = letGo.get_future().share();
        kit.session.sweepInstalledBuilds = [&kit, &sweeping, letGoFuture](const ScanResult&,
                                                                          std::stop_token) {
            kit.queue->post([&sweeping] { sweeping = true; });
            letGoFuture.wait();
            return std::vector<std::string>();
        };
        int betas = 0;
        kit.session.checkForBeta = [&betas](const ScanResult::StoredStatus&) { ++betas; };
        kit.scanning->answerChanged(datedScan(6, now, {"a", "b"}));
        kit.build();
        bool done = false;
        kit.controller->rescanChanged(ScanTrigger::updatedElsewhere, {"b"}, [&] { done = true; });
        runControllerUntil(kit, [&] { return sweeping; });
        kit.environment->noteScan(datedScan(7, now, {"a", "c"}));
        letGo.set_value();
        runControllerUntil(kit, [&] { return done; });
        EXPECT_EQ(kit.controller->result()->revision, 7);
        EXPECT_EQ(rescanIDs(kit.controller->result()), (std::vector<std::string>{"a", "c"}));
        EXPECT_EQ(betas, 0);
        EXPECT_EQ(kit.controller->historyGeneration(), 0u);
    }
}

// --- Updates found on disk ---

TEST(ControllerOnDisk, DeclinesWithoutAnOfferOrWhileEveryAppIsChecked) {
    struct Case {
        const char* name;
        bool offers;
        bool scanning;
    };
    const std::vector<Case> cases = {
        {"no row offers an update", false, false},
        {"a full scan runs", true, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ControllerKit kit;
        auto scan = datedScan(1, kit.clock->now(), {"a"});
        if (!row.offers) {
            scan.statuses.front() = controllerRow("a", RescanKind::upToDate);
        }
        kit.environment->noteScan(scan);
        int detections = 0;
        kit.session.detectElsewhere = [&detections](const ScanResult&, const AppUpdateStates&,
                                                    std::stop_token) {
            ++detections;
            return ElsewhereUpdates::Detection{{}, true};
        };
        kit.scanning->answer(scan, /*held=*/true);
        kit.build();
        if (row.scanning) {
            kit.controller->rescan(ScanTrigger::stale);
        }
        std::optional<bool> answer;
        kit.controller->refreshIfAppsChangedOnDisk([&](bool rescanned) { answer = rescanned; });
        EXPECT_EQ(answer, false);  // at once, without reading a bundle
        EXPECT_EQ(detections, 0);
        kit.scanning->release(1);
    }
}

TEST(ControllerOnDisk, AnnouncesWhatLandedAndRescansTheAppsThatMoved) {
    struct Case {
        const char* name;
        bool moved;
        bool announced;
        std::vector<std::string> names;
        std::string asked;
    };
    const std::vector<Case> cases = {
        {"an update landed and is announced", true, true, {"Alpha"}, "a"},
        {"an update landed that was dismissed before", true, false, {}, "a"},
        {"only an application went away", false, false, {}, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ControllerKit kit;
        auto scan = datedScan(1, kit.clock->now(), {"a", "b"});
        scan.statuses.front().app.name = "Alpha";
        kit.environment->noteScan(scan);
        ElsewhereUpdates::Detection detection;
        detection.gone = !row.moved;
        if (row.moved) {
            auto onDisk = scan.statuses.front().app.landed("2.1", "2100");
            detection.moved.push_back({scan.statuses.front(), onDisk});
        }
        kit.session.detectElsewhere = [detection](const ScanResult&, const AppUpdateStates&,
                                                  std::stop_token) { return detection; };
        kit.session.recordingElsewhere = [](const ScanResult& shown,
                                            const std::vector<ElsewhereUpdates::Move>& moves) {
            auto recorded = shown;
            for (const auto& move : moves) {
                recorded.statuses.front() = controllerRow(move.status.app.id, RescanKind::upToDate);
            }
            return recorded;
        };
        kit.session.announcedElsewhere = [&row](const std::vector<ElsewhereUpdates::Move>& moves,
                                                const UpdatePreferences&) {
            return row.announced ? moves : std::vector<ElsewhereUpdates::Move>();
        };
        kit.scanning->answerChanged(datedScan(2, kit.clock->now(), {"a", "b"}));
        kit.build();

        std::optional<bool> answer;
        kit.controller->refreshIfAppsChangedOnDisk([&](bool rescanned) { answer = rescanned; });
        runControllerUntil(kit, [&] { return answer.has_value(); });
        EXPECT_EQ(answer, true);
        EXPECT_EQ(kit.controller->updatedElsewhere(), row.names);
        if (row.announced) {
            EXPECT_EQ(kit.controller->updatedElsewhereLanded().at("a"), "2.1 (2100)");
        }
        EXPECT_EQ(kit.scanning->recorded().size(), row.moved ? 1u : 0u);
        EXPECT_EQ(kit.scanning->changedAsked(), std::vector<std::string>{row.asked});
        EXPECT_EQ(kit.controller->result()->revision, 2);
    }
}

}  // namespace
}  // namespace quellmark
