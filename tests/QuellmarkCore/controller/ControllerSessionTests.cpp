// The controller's session start, the stored scan at start, full rescans and what their trigger
// asks, and the vendor-installer watches resumed at start.

#include <gtest/gtest.h>

#include "ControllerTestKit.hpp"

namespace quellmark {
namespace {

using SessionKind = ScanResult::StoredStatus::Kind;

ScanResult sessionScan(std::int64_t revision, Date scannedAt, const std::vector<std::string>& ids,
                       SessionKind kind = SessionKind::updateAvailable) {
    ScanResult scan = datedScan(revision, scannedAt, ids);
    for (auto& row : scan.statuses) {
        row = controllerRow(row.app.id, kind);
    }
    return scan;
}

void fullRescan(ControllerKit& kit, ScanTrigger trigger) {
    bool done = false;
    kit.controller->rescan(trigger, [&] { done = true; });
    runControllerUntil(kit, [&] { return done; });
}

TEST(ControllerSession, StartsOnceFromTheStoredScanInItsOrder) {
    ControllerKit kit;
    SessionRecorder log;
    log.into(kit.session);
    const Date now = kit.clock->now();
    kit.scanning->restored = ScanStore::Restored{sessionScan(4, now, {"a"}), false};
    kit.writeSettings([](UpdatePreferences& p) { p.autoInstallEnabled = true; });
    kit.build();

    bool done = false;
    kit.controller->beginSession([&] { done = true; });
    runControllerUntil(kit, [&] { return done; });

    // A fresh stored scan: shown, and not scanned again.
    ASSERT_NE(kit.controller->result(), nullptr);
    EXPECT_EQ(kit.controller->result()->revision, 4);
    EXPECT_EQ(kit.environment->latestScan()->revision, 4);
    EXPECT_TRUE(kit.scanning->triggers().empty());
    EXPECT_FALSE(kit.controller->lastScanFailed());
    // The sweep of temporary files runs on the pool; nobody waits for it.
    auto calls = log.taken();
    std::erase(calls, "sweepTemporary:86400");
    EXPECT_EQ(calls, (std::vector<std::string>{"seed:on", "presence", "disclose", "housekeeping",
                                               "betas", "checker", "systemUpdates"}));

    // The main window's own start afterwards does nothing.
    bool again = false;
    kit.controller->beginSession([&] { again = true; });
    EXPECT_TRUE(again);
    EXPECT_EQ(kit.scanning->restores(), 1);
    EXPECT_TRUE(kit.controller->sessionBegun());
}

TEST(ControllerSession, AStaleFailedOrMissingStoredScanIsScannedAgainAtStart) {
    struct Case {
        const char* name;
        std::optional<std::chrono::seconds> age;  // none: nothing stored
        SessionKind kind;
        bool rescans;
    };
    const std::vector<Case> cases = {
        {"299 seconds old", std::chrono::seconds(299), SessionKind::updateAvailable, false},
        {"300 seconds old", std::chrono::seconds(300), SessionKind::updateAvailable, true},
        {"fresh, but nobody answered", std::chrono::seconds(1), SessionKind::checkFailed, true},
        {"nothing stored", std::nullopt, SessionKind::updateAvailable, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ControllerKit kit;
        const Date now = kit.clock->now();
        if (row.age) {
            kit.scanning->restored =
                ScanStore::Restored{sessionScan(3, now - *row.age, {"a"}, row.kind), false};
        }
        kit.scanning->answer(sessionScan(5, now, {"a", "b"}));
        kit.build();

        bool done = false;
        kit.controller->beginSession([&] { done = true; });
        runControllerUntil(kit, [&] { return done; });
        EXPECT_EQ(kit.scanning->triggers(),
                  row.rescans ? std::vector<ScanTrigger>{ScanTrigger::stale}
                              : std::vector<ScanTrigger>{});
        EXPECT_EQ(kit.controller->result()->revision, row.rescans ? 5 : 3);
        EXPECT_FALSE(kit.controller->lastScanFailed());
    }
}

TEST(ControllerSession, ARunningCopyThatMovedIsScannedAsUpdatedElsewhere) {
    ControllerKit kit;
    const Date now = kit.clock->now();
    kit.scanning->restored = ScanStore::Restored{sessionScan(2, now, {"a"}), true};
    kit.scanning->answer(sessionScan(3, now, {"a"}));
    kit.build();

    bool done = false;
    kit.controller->loadCached([&] { done = true; });
    runControllerUntil(kit, [&] { return done; });
    EXPECT_EQ(kit.scanning->triggers(), std::vector<ScanTrigger>{ScanTrigger::updatedElsewhere});
    EXPECT_EQ(kit.controller->result()->revision, 3);
}

TEST(ControllerRescan, AScanThatFailedOutrightCountsAsFailedAndKeepsTheResult) {
    ControllerKit kit;
    const Date now = kit.clock->now();
    const auto shown = sessionScan(4, now, {"a"});
    kit.environment->noteScan(shown);
    kit.build();

    // No answer queued: the scanner throws.
    fullRescan(kit, ScanTrigger::personAsked);
    EXPECT_TRUE(kit.controller->lastScanFailed());
    EXPECT_FALSE(kit.controller->scanning());
    EXPECT_EQ(*kit.controller->result(), shown);
}

TEST(ControllerRescan, AScanThatAnsweredNothingLeavesTheResultOnScreenAndIsRetried) {
    ControllerKit kit;
    SessionRecorder log;
    log.into(kit.session);
    const Date now = kit.clock->now();
    const auto shown = sessionScan(4, now, {"a"});
    kit.environment->noteScan(shown);
    kit.scanning->answer(sessionScan(0, now, {"a"}, SessionKind::checkFailed));
    kit.scanning->answer(sessionScan(5, now, {"a", "b"}));
    kit.build();

    fullRescan(kit, ScanTrigger::personAsked);
    EXPECT_TRUE(kit.controller->lastScanFailed());
    EXPECT_FALSE(kit.controller->scanning());
    EXPECT_EQ(*kit.controller->result(), shown);
    EXPECT_EQ(kit.environment->latestScan()->revision, 4);
    // It ended there: nothing that follows a shown scan ran.
    EXPECT_EQ(kit.controller->historyGeneration(), 0u);
    EXPECT_FALSE(log.saw("automaticRun"));
    EXPECT_FALSE(log.saw("shareCoverage"));

    // The result is fresh, but the failure makes the next look rescan at once.
    bool done = false;
    kit.controller->rescanIfStale(300, [&] { done = true; });
    runControllerUntil(kit, [&] { return done; });
    EXPECT_FALSE(kit.controller->lastScanFailed());
    EXPECT_EQ(kit.controller->result()->revision, 5);
    EXPECT_EQ(kit.controller->historyGeneration(), 1u);
    EXPECT_EQ(kit.controller->betaGeneration(), 1u);
}

TEST(ControllerRescan, EachTriggerCarriesItsEffects) {
    struct Case {
        ScanTrigger trigger;
        bool autoInstall;
        bool forgetsCatalogue;
        bool fresh;
        bool forced;
        bool automaticRun;
    };
    const std::vector<Case> cases = {
        {ScanTrigger::personAsked, true, true, true, true, true},
        {ScanTrigger::personAsked, false, true, true, true, false},
        {ScanTrigger::stale, true, true, false, false, false},
        {ScanTrigger::updatedElsewhere, true, true, false, false, false},
        {ScanTrigger::rolledBack, false, true, false, false, false},
        {ScanTrigger::sourcesChanged, true, false, false, false, false},
        {ScanTrigger::beforeUpdateAll, true, true, true, false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(::testing::Message() << "trigger " << static_cast<int>(row.trigger)
                                        << (row.autoInstall ? " with" : " without")
                                        << " automatic installing");
        ControllerKit kit;
        SessionRecorder log;
        log.into(kit.session);
        kit.scanning->answer(sessionScan(1, kit.clock->now(), {"a"}));
        kit.build();
        // The rescan reads the settings afresh: the change made after construction counts.
        kit.writeSettings([&](UpdatePreferences& p) { p.autoInstallEnabled = row.autoInstall; });

        fullRescan(kit, row.trigger);
        EXPECT_EQ(kit.controller->prefs().autoInstallEnabled, row.autoInstall);
        EXPECT_EQ(kit.scanning->triggers(), std::vector<ScanTrigger>{row.trigger});
        EXPECT_EQ(kit.scanning->sourcesChanged(),
                  row.trigger == ScanTrigger::sourcesChanged ? 1 : 0);
        EXPECT_EQ(log.saw("forgetCatalogue"), row.forgetsCatalogue);
        EXPECT_EQ(log.saw("libraries:fresh"), row.fresh);
        EXPECT_EQ(log.saw("systemUpdates:forced"), row.forced);
        EXPECT_EQ(log.saw("automaticRun"), row.automaticRun);
        EXPECT_TRUE(log.saw("betas"));
        EXPECT_TRUE(log.saw("requestStates"));
        EXPECT_EQ(kit.controller->result()->revision, 1);
    }
}

TEST(ControllerRescan, AStepThatThrowsSomethingNotAnExceptionStillLetsTheNextStepRun) {
    struct NotAnException {};
    ControllerKit kit;
    SessionRecorder log;
    log.into(kit.session);
    kit.session.sweepInstalledBuilds = [](const ScanResult&,
                                          std::stop_token) -> std::vector<std::string> {
        throw NotAnException{};
    };
    kit.scanning->answer(sessionScan(1, kit.clock->now(), {"a"}));
    kit.build();

    fullRescan(kit, ScanTrigger::personAsked);
    ASSERT_TRUE(kit.controller->result());
    EXPECT_EQ(kit.controller->result()->revision, 1) << "the scan is shown after the sweep";
    EXPECT_TRUE(log.saw("putBack"));
    EXPECT_FALSE(kit.controller->scanning());
}

TEST(ControllerRescan, OverlappingRescansKeepTheNewerResultAndScanUntilTheLastAnswers) {
    ControllerKit kit(controllerScan(1, {"a"}));
    kit.scanning->answer(controllerScan(9, {"newer"}), /*held=*/true);
    kit.scanning->answer(controllerScan(2, {"older"}));
    kit.build();

    bool firstDone = false;
    bool secondDone = false;
    kit.controller->rescan(ScanTrigger::personAsked, [&] { firstDone = true; });
    ASSERT_TRUE(kit.scanning->waitForRefreshes(1));
    kit.controller->rescan(ScanTrigger::personAsked, [&] { secondDone = true; });
    runControllerUntil(kit, [&] { return secondDone; });
    EXPECT_EQ(kit.controller->result()->revision, 2);
    EXPECT_TRUE(kit.controller->scanning());  // the first one still waits for its answer

    kit.scanning->release(1);
    runControllerUntil(kit, [&] { return firstDone; });
    EXPECT_FALSE(kit.controller->scanning());
    EXPECT_EQ(kit.controller->result()->statuses.front().app.id, "newer");

    // The other way round: an answer older than the result on screen leaves it there.
    kit.scanning->answer(controllerScan(7, {"late"}));
    fullRescan(kit, ScanTrigger::stale);
    EXPECT_EQ(kit.controller->result()->revision, 9);
    EXPECT_EQ(kit.environment->latestScan()->revision, 9);
    EXPECT_EQ(kit.controller->historyGeneration(), 3u);  // every rescan ran its steps
}

/// What was noted about a vendor installer for the offered update, and whether it is watched again.
struct WatchCase {
    const char* name;
    UpdateAttention attention;
    bool opened;
    const char* notedVersion;
    bool ignored;
    bool resumed;
};

TEST(ControllerSession, VendorInstallerWatchesResumeOnlyForTheOfferStillOpen) {
    const std::vector<WatchCase> cases = {
        {"opened for this version", UpdateAttention::needsVendorInstaller, true, "2.0", false,
         true},
        {"never opened", UpdateAttention::needsVendorInstaller, false, "2.0", false, false},
        {"needs a password instead", UpdateAttention::needsPassword, true, "2.0", false, false},
        {"noted for another version", UpdateAttention::needsVendorInstaller, true, "1.9", false,
         false},
        {"ignored since", UpdateAttention::needsVendorInstaller, true, "2.0", true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ControllerKit kit;
        auto stored = sessionScan(1, kit.clock->now(), {"vendor.app"});
        stored.statuses.front().update.edit().release.latestVersion = "2.0";
        // Nothing is on screen yet: the stored scan is read.
        kit.scanning->stored = std::make_shared<const ScanResult>(stored);
        std::mutex watchedMutex;
        std::vector<std::pair<std::string, std::optional<std::string>>> watched;
        kit.session.resumeWatching = [&](const AvailableUpdate& update,
                                         const std::optional<std::string>& mark,
                                         std::stop_token) {
            std::lock_guard lock(watchedMutex);
            watched.emplace_back(update.app.id, mark);
        };
        kit.build();
        kit.writeSettings([&](UpdatePreferences& p) {
            p.knownAttention["vendor.app"] =
                KnownAttention{row.attention, row.notedVersion, row.opened, "mark-1"};
            if (row.ignored) {
                p.ignoredBundleIDs.insert("vendor.app");
            }
        });

        bool done = false;
        kit.controller->resumeVendorInstallerWatches([&] { done = true; });
        runControllerUntil(kit, [&] { return done; });
        std::lock_guard lock(watchedMutex);
        if (row.resumed) {
            EXPECT_EQ(watched, (std::vector<std::pair<std::string, std::optional<std::string>>>{
                                   {"vendor.app", "mark-1"}}));
        } else {
            EXPECT_TRUE(watched.empty());
        }
    }
}

}  // namespace
}  // namespace quellmark
