#include "QuellmarkCore/schedules/unattended/AutomaticRunFailures.hpp"

#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "tests/QuellmarkCore/schedules/unattended/UnattendedFixtures.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quellmark {
namespace {
using namespace quellmark::testing;
using namespace std::chrono_literals;
using AutomaticRunFailures::FailureMap;

AutomaticRunFailure failureAt(std::string version, Date at,
                              std::optional<std::string> build = std::nullopt) {
    return AutomaticRunFailure{std::move(version), std::move(build), at};
}

ScanResult::StoredStatus failureRow(const std::string& id, std::string installed,
                                    std::optional<AvailableUpdate> offer = std::nullopt,
                                    std::string build = {}) {
    ScanResult::StoredStatus row;
    row.app = unattendedApp(id, std::move(installed));
    row.app.buildVersion = std::move(build);
    row.kind = offer ? ScanResult::StoredStatus::Kind::updateAvailable
                     : ScanResult::StoredStatus::Kind::upToDate;
    row.update = offer;
    return row;
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(AutomaticRunFailures, AFailureHoldsItsVersionForSeventeenHoursFromTheRunsStart) {
    const Date failedAt = unattendedNow();  // 08:00
    const FailureMap failures{{"editor", failureAt("2.0", failedAt)}};
    const struct {
        std::string version;
        Date now;
        bool held;
    } cases[] = {
        {"2.0", failedAt, true},
        {"2.0", failedAt + 61'199s, true},   // 00:59:59 the next day
        {"2.0", failedAt + 61'200s, false},  // 01:00
        {"2.0.0", failedAt + 1h, true},      // the same version, padded
        {"2.1", failedAt + 1h, false},       // a newer release is never held
        {"2.0", failedAt - 1s, false},       // a failure dated in the future holds nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AutomaticRunFailures::holds("editor", c.version, failures, c.now), c.held)
            << c.version;
    }
    EXPECT_FALSE(AutomaticRunFailures::holds("other", "2.0", failures, failedAt));
    EXPECT_TRUE(AutomaticRunFailures::holds(unattendedOffer("editor", "2.0"), failures, failedAt));
}

TEST(AutomaticRunFailures, OnlyRunsThePersonDidNotAskForSkipHeldCandidates) {
    const Date now = unattendedNow();
    const FailureMap failures{{"a", failureAt("2.0", now - 1h)}, {"b", failureAt("3.0", now)}};
    const AutomaticRunFailures::TextMap versions{{"a", "2.0"}, {"b", "3.0"}, {"c", "1.0"}};
    const std::set<std::string> every{"a", "b", "c"};
    EXPECT_EQ(AutomaticRunFailures::tried(versions, failures, std::nullopt, now), every);
    EXPECT_EQ(
        AutomaticRunFailures::tried(versions, failures, UnattendedRunOrigin::personAsked, now),
        every);
    EXPECT_EQ(AutomaticRunFailures::tried(versions, failures, UnattendedRunOrigin::scheduler, now),
              std::set<std::string>{"c"});
    EXPECT_FALSE(AutomaticRunFailures::recordsFailures(std::nullopt));
    EXPECT_FALSE(AutomaticRunFailures::recordsFailures(UnattendedRunOrigin::personAsked));
    EXPECT_TRUE(AutomaticRunFailures::recordsFailures(UnattendedRunOrigin::afterWake));
}

TEST(AutomaticRunFailures, AnEngineRunRecordsItsFailuresClearsWhatLandedAndDropsOldOnes) {
    const Date started = unattendedNow();
    const FailureMap kept{
        {"landed", failureAt("1.0", started - 1h)},
        {"skipped", failureAt("4.0", started - 1h)},
        {"stale", failureAt("9.0", started - 17h)},  // took no part, but is 17 hours old
        {"future", failureAt("5.0", started + 1h)},  // dated after the run: stays
    };
    const AppUpdateStates states{
        {"landed", AppUpdateState::installed("1.0", true)},
        {"skipped", AppUpdateState::skipped("busy")},
        {"failed", AppUpdateState::failed("broken", false)},
        {"blankBuild", AppUpdateState::failed("broken", false)},
        {"installer", AppUpdateState::failed("use the installer", true)},
        {"noVersion", AppUpdateState::failed("broken", false)},
        {"cancelled", AppUpdateState::plain(AppUpdateState::Kind::cancelled)},
    };
    const AutomaticRunFailures::TextMap versions{{"landed", "1.0"},    {"skipped", "4.1"},
                                                 {"failed", "2.0"},    {"blankBuild", "3.0"},
                                                 {"installer", "6.0"}, {"cancelled", "7.0"}};
    const AutomaticRunFailures::TextMap builds{{"failed", " 567\t"}, {"blankBuild", "  "}};
    const std::set<std::string> ids{"landed",    "skipped",   "failed",   "blankBuild",
                                    "installer", "noVersion", "cancelled"};
    const FailureMap after =
        AutomaticRunFailures::afterRun(ids, states, versions, builds, started, kept);
    const FailureMap expected{
        {"skipped", kept.at("skipped")},
        {"future", kept.at("future")},
        {"failed", failureAt("2.0", started, "567")},
        {"blankBuild", failureAt("3.0", started)},
    };
    EXPECT_EQ(after, expected);
}

TEST(AutomaticRunFailures, AHomebrewRunCountsOnlyPackagesItTriedAndQueued) {
    const Date started = unattendedNow();
    const std::map<std::string, HomebrewUpdateState> states{
        {"cask:a", HomebrewUpdateState::failed("broken")},
        {"cask:b", HomebrewUpdateState::needsTerminal("brew upgrade b", "sudo")},
        {"cask:c", HomebrewUpdateState::installed("2.0")},
        {"cask:d", HomebrewUpdateState::failed("broken")},  // tried, never queued
        {"cask:e", HomebrewUpdateState::cancelled()},
    };
    const AutomaticRunFailures::TextMap versions{{"cask:a", "1.1"},
                                                 {"cask:b", "2.1"},
                                                 {"cask:c", "2.0"},
                                                 {"cask:d", "3.0"},
                                                 {"cask:e", "4.0"}};
    const FailureMap kept{{"cask:c", failureAt("2.0", started - 1h)},
                          {"cask:e", failureAt("4.0", started - 1h)}};
    const auto after = AutomaticRunFailures::afterHomebrewRun(
        {"cask:a", "cask:b", "cask:c", "cask:d", "cask:e"}, states, versions,
        {"cask:a", "cask:b", "cask:c", "cask:e"}, started, kept);
    const FailureMap expected{{"cask:a", failureAt("1.1", started)},
                              {"cask:b", failureAt("2.1", started)},
                              {"cask:e", kept.at("cask:e")}};
    EXPECT_EQ(after, expected);
}

TEST(AutomaticRunFailures, AScanForgetsTheFailuresItShowsSettled) {
    const Date at = unattendedNow();
    UpdatePreferences preferences;
    preferences.automaticRunFailures = {
        {"newer", failureAt("5.1", at)},              // now at 5.2: settled
        {"older", failureAt("5.1", at)},              // still at 5.0: stays
        {"broken", failureAt("5.1", at)},             // its check failed: stays
        {"offered", failureAt("5.1", at)},            // still offered at 5.1: stays
        {"sameBuild", failureAt("6.0", at, "500")},   // offered again with build 500: stays
        {"otherBuild", failureAt("6.0", at, "500")},  // build 501 on offer; 6.0 now installed
        {"gone", failureAt("1.0", at)},
    };
    preferences.announcedFailures = {{"newer", "5.1"}, {"older", "5.1"}, {"gone", "1.0"}};
    preferences.automaticHomebrewFailures = {{"cask:x", failureAt("1.1", at)}};

    AvailableUpdate offered51 = unattendedOffer("offered", "5.1", "5.0");
    AvailableUpdate build500 = unattendedOffer("sameBuild", "6.0", "5.0");
    build500.release.buildVersion = "500";
    AvailableUpdate build501 = unattendedOffer("otherBuild", "6.0", "6.0");
    build501.release.buildVersion = "501";
    ScanResult::StoredStatus broken = failureRow("broken", "5.0");
    broken.kind = ScanResult::StoredStatus::Kind::checkFailed;
    ScanResult scan;
    scan.statuses = {failureRow("newer", "5.2"),
                     failureRow("older", "5.0"),
                     broken,
                     failureRow("offered", "5.0", offered51),
                     failureRow("sameBuild", "5.0", build500),
                     failureRow("otherBuild", "6.0", build501),
                     failureRow("newer", "1.0")};  // a second row of one id: the first wins

    ASSERT_TRUE(AutomaticRunFailures::forgetFailures(preferences, scan));
    std::set<std::string> kept;
    for (const auto& [id, failure] : preferences.automaticRunFailures)
        kept.insert(id);
    EXPECT_EQ(kept, (std::set<std::string>{"older", "broken", "offered", "sameBuild"}));
    EXPECT_EQ(preferences.announcedFailures,
              (std::map<std::string, std::string>{{"older", "5.1"}}));
    // No inventory in the scan: Homebrew failures stay.
    EXPECT_EQ(preferences.automaticHomebrewFailures.size(), 1u);
    // Nothing more to forget: unchanged, so nothing to write.
    EXPECT_FALSE(AutomaticRunFailures::forgetFailures(preferences, scan));

    // An inventory keeps only failures of listed packages that still need an update.
    preferences.automaticHomebrewFailures = {{"cask:x", failureAt("1.1", at)},
                                             {"cask:y", failureAt("1.1", at)},
                                             {"cask:z", failureAt("1.1", at)}};
    scan.homebrew =
        HomebrewInventory(at, std::nullopt, {unattendedCask("x"), unattendedCask("y", false)});
    EXPECT_TRUE(AutomaticRunFailures::forgetFailures(preferences, scan));
    EXPECT_EQ(preferences.automaticHomebrewFailures.size(), 1u);
    EXPECT_TRUE(preferences.automaticHomebrewFailures.contains("cask:x"));

    // A scan with no rows drops every application and announced failure.
    preferences.announcedFailures = {{"older", "5.1"}};
    EXPECT_TRUE(AutomaticRunFailures::forgetFailures(preferences, ScanResult{}));
    EXPECT_TRUE(preferences.automaticRunFailures.empty());
    EXPECT_TRUE(preferences.announcedFailures.empty());
}

TEST(AutomaticHomebrewFailureStore, ThePreferencesStoreGoesThroughTheFilesOwnCycle) {
    const TempDir dir;
    const auto file = dir / "preferences.json";
    const Date at = unattendedNow();
    const auto store = AutomaticHomebrewFailureStore::preferences(file);
    EXPECT_TRUE(store.read().empty());  // missing file: the defaults

    // Other settings in the file are kept: only the Homebrew failures change.
    UpdatePreferences::update(file, [](UpdatePreferences& p) { p.checkIntervalHours = 6; });
    store.update([&](const FailureMap& failures) {
        FailureMap next = failures;
        next["cask:a"] = failureAt("1.1", at);
        return next;
    });
    EXPECT_EQ(store.read(), (FailureMap{{"cask:a", failureAt("1.1", at)}}));
    EXPECT_EQ(UpdatePreferences::load(file).checkIntervalHours, 6);

    // A damaged file reads as the defaults and is left byte for byte as it was.
    writeFileAtomically(file, "{ not json");
    const std::string damaged = fileBytes(file);
    bool transformed = false;
    store.update([&](const FailureMap& failures) {
        transformed = true;
        EXPECT_TRUE(failures.empty());
        return FailureMap{{"cask:b", failureAt("2.0", at)}};
    });
    EXPECT_TRUE(transformed);
    EXPECT_TRUE(store.read().empty());
    EXPECT_EQ(fileBytes(file), damaged);

    // A write that cannot happen (the folder is a file) is dropped quietly.
    const auto blocked =
        AutomaticHomebrewFailureStore::preferences(dir.write("plain", "x") / "p.json");
    blocked.update([&](const FailureMap&) { return FailureMap{{"cask:c", failureAt("1.0", at)}}; });
    EXPECT_TRUE(blocked.read().empty());
}

TEST(AutomaticHomebrewFailureStore, TheMemoryStoreStartsFromItsMapAndKeepsChanges) {
    const Date at = unattendedNow();
    const auto store = AutomaticHomebrewFailureStore::memory({{"cask:a", failureAt("1.0", at)}});
    const auto copy = store;  // copies share the one map
    copy.update([&](const FailureMap& failures) {
        FailureMap next = failures;
        next.erase("cask:a");
        next["cask:b"] = failureAt("2.0", at);
        return next;
    });
    EXPECT_EQ(store.read(), (FailureMap{{"cask:b", failureAt("2.0", at)}}));
}

}  // namespace
}  // namespace quellmark
