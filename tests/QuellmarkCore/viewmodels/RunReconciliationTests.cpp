#include "QuellmarkCore/viewmodels/RunReconciliation.hpp"

#include "tests/QuellmarkCore/viewmodels/DigestFixtures.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {
using namespace quellmark::testing;
using namespace std::chrono_literals;
using RunRowReading = RunReconciliation::RowReading;

const Date kRunLandedAt = Date{} + 1000h;
const Date kReadBeforeLanding = kRunLandedAt - 1min;
const Date kReadAfterLanding = kRunLandedAt + 1min;

/// The engine reported 2.1 installed at `kRunLandedAt`; the scan read 2.1 after it and offers 2.1.
RunRowReading runLandedReading() {
    return RunRowReading{.offering = "2.1",
                         .offeredBuild = std::nullopt,
                         .onDisk = "2.1",
                         .onDiskBuild = std::nullopt,
                         .readAt = kReadAfterLanding,
                         .landedAt = kRunLandedAt,
                         .landedBuild = std::nullopt,
                         .bundleID = "com.example.app",
                         .offerIsBuildNumber = false};
}

TEST(RunReconciliationRowState, AnInstalledStateStandsUntilTheDiskOrTheOfferContradictIt) {
    const auto installed = AppUpdateState::installed("2.1", true);
    struct Case {
        const char* what;
        std::function<void(RunRowReading&)> change;
        bool stands;
    };
    const std::vector<Case> cases = {
        {"the scan read what landed", [](RunRowReading&) {}, true},
        {"no offer and no reading", [](RunRowReading& r) { r = RunRowReading{}; }, true},
        {"went back: 2.0 read after the landing",
         [](RunRowReading& r) {
             r.onDisk = "2.0";
             r.offering.reset();
         },
         false},
        {"2.0 read before the landing",
         [](RunRowReading& r) {
             r.onDisk = "2.0";
             r.readAt = kReadBeforeLanding;
             r.offering = "2.1";
         },
         true},
        {"2.0 read at the landing itself",
         [](RunRowReading& r) {
             r.onDisk = "2.0";
             r.readAt = kRunLandedAt;
         },
         true},
        {"2.0 read after a landing with no time",
         [](RunRowReading& r) {
             r.onDisk = "2.0";
             r.landedAt.reset();
         },
         true},
        {"the scan offers something newer", [](RunRowReading& r) { r.offering = "2.2"; }, false},
        {"the scan offers something older", [](RunRowReading& r) { r.offering = "2.0"; }, true},
        {"the offer is the landed version written longer",
         [](RunRowReading& r) { r.offering = "2.1.0"; }, true},
        {"an older build of the landed version read after the landing",
         [](RunRowReading& r) {
             r.offeredBuild = "120";
             r.onDiskBuild = " 118\n";
         },
         false},
        {"the same older build read before the landing",
         [](RunRowReading& r) {
             r.offeredBuild = "120";
             r.onDiskBuild = "118";
             r.readAt = kReadBeforeLanding;
         },
         true},
        {"the newer build read after the landing",
         [](RunRowReading& r) {
             r.offeredBuild = "120";
             r.onDiskBuild = "121";
         },
         true},
        {"a build-number offer that the landed build is",
         [](RunRowReading& r) {
             r.offering = "4512";
             r.offerIsBuildNumber = true;
             r.landedBuild = "4512";
         },
         true},
        {"a build-number offer beyond the landed build",
         [](RunRowReading& r) {
             r.offering = "4600";
             r.offerIsBuildNumber = true;
             r.landedBuild = "4512";
         },
         false},
        {"a build in parentheses that landed",
         [](RunRowReading& r) {
             r.offering = "2.1 (120)";
             r.landedBuild = "120";
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunRowReading reading = runLandedReading();
        c.change(reading);
        const auto shown = RunReconciliation::rowState(installed, reading);
        EXPECT_EQ(shown.has_value(), c.stands);
        if (shown) {
            EXPECT_EQ(*shown, installed);
        }
    }
}

TEST(RunReconciliationRowState, OtherStatesAreShownAsTheEngineReportsThem) {
    RunRowReading contradicting = runLandedReading();
    contradicting.offering = "9.0";
    contradicting.onDisk = "1.0";
    for (const auto& state :
         {AppUpdateState::failed("no space", false), AppUpdateState::skipped("open"),
          AppUpdateState::downloading(), AppUpdateState::queued(2),
          AppUpdateState::plain(AppUpdateState::Kind::cancelled)}) {
        EXPECT_EQ(RunReconciliation::rowState(state, contradicting), state);
    }
    EXPECT_EQ(RunReconciliation::rowState(std::nullopt, contradicting), std::nullopt);
    // An unchanged install is an installed state: the disk reading overrules it as well.
    EXPECT_EQ(RunReconciliation::rowState(AppUpdateState::installedUnchanged("9.0"), contradicting),
              std::nullopt);
}

TEST(RunReconciliationRowState, WentBackOnlyWhenALaterReadingShowsAnOlderRelease) {
    // 1.2.3 with build 1.2.3.456 is the landed release 1.2.3.456 read by its short version.
    EXPECT_FALSE(RunReconciliation::wentBack("1.2.3.456", std::nullopt, kRunLandedAt, "1.2.3",
                                             "1.2.3.456", kReadAfterLanding, std::nullopt));
    EXPECT_TRUE(RunReconciliation::wentBack("1.2.3.456", std::nullopt, kRunLandedAt, "1.2.3",
                                            "1.2.3.400", kReadAfterLanding, std::nullopt));
    EXPECT_FALSE(RunReconciliation::wentBack("2.1", std::nullopt, kRunLandedAt, "2.1 (9)", "9",
                                             kReadAfterLanding, std::nullopt));
    EXPECT_TRUE(RunReconciliation::wentBack("2.1", std::nullopt, kRunLandedAt, "2.0", "",
                                            kReadAfterLanding, "com.example.app"));
    EXPECT_FALSE(RunReconciliation::wentBack("2.1", std::nullopt, kRunLandedAt, "2.2", "",
                                             kReadAfterLanding, std::nullopt));
    EXPECT_FALSE(RunReconciliation::wentBack("", std::nullopt, kRunLandedAt, "2.0", "",
                                             kReadAfterLanding, std::nullopt));
    EXPECT_FALSE(RunReconciliation::wentBack("2.1", std::nullopt, std::nullopt, "2.0", "",
                                             kReadAfterLanding, std::nullopt));
}

TEST(RunReconciliationRowState, OurInstallIsTheReportedVersionOnDiskUnderAnyReading) {
    const auto installed = AppUpdateState::installed("2.1", true);
    EXPECT_TRUE(RunReconciliation::isOurInstall(installed, "2.1.0", "", std::nullopt));
    EXPECT_TRUE(RunReconciliation::isOurInstall(AppUpdateState::installed("4512", true), "3.0",
                                                "4512", "com.example.app"));
    EXPECT_TRUE(RunReconciliation::isOurInstall(AppUpdateState::installed("1.2.3.456", true),
                                                "1.2.3", "1.2.3.456", std::nullopt));
    EXPECT_FALSE(RunReconciliation::isOurInstall(installed, "2.0", "", std::nullopt));
    EXPECT_FALSE(RunReconciliation::isOurInstall(installed, std::nullopt, "2.1", std::nullopt));
    EXPECT_FALSE(RunReconciliation::isOurInstall(AppUpdateState::failed("x", false), "2.1", "",
                                                 std::nullopt));
    EXPECT_FALSE(RunReconciliation::isOurInstall(std::nullopt, "2.1", "", std::nullopt));
}

TEST(RunReconciliationSettled, OnlyInstalledStatesThatStillStandAreSettled) {
    const RunReconciliation::States states = {
        {"newer.offered", AppUpdateState::installed("2.1", true)},
        {"landed", AppUpdateState::installed("2.1", true)},
        {"failed", AppUpdateState::failed("x", false)},
        {"unchanged", AppUpdateState::installedUnchanged("1.0")},
        {"reread.back", AppUpdateState::installed("2.1", true)},
    };
    const RunReconciliation::Texts offering = {
        {"newer.offered", "2.2"}, {"landed", "2.1"}, {"failed", "2.1"}};
    const RunReconciliation::Texts onDisk = {
        {"landed", "2.1"}, {"failed", "2.1"}, {"reread.back", "2.0"}};
    const RunReconciliation::Times landedAt = {{"landed", kRunLandedAt},
                                               {"reread.back", kRunLandedAt}};
    // The scan was read before the landing; only the reread shows the copy went back.
    const RunReconciliation::Times rereadAt = {{"reread.back", kReadAfterLanding}};

    EXPECT_EQ(RunReconciliation::settled(states, offering, {}, onDisk, {}, kReadBeforeLanding,
                                         rereadAt, landedAt, {}, {}),
              (RunReconciliation::IDs{"landed", "unchanged"}));
    EXPECT_EQ(RunReconciliation::settled(states, offering, {}, onDisk, {}, kReadBeforeLanding, {},
                                         landedAt, {}, {}),
              (RunReconciliation::IDs{"landed", "reread.back", "unchanged"}));
}

TEST(RunReconciliationReadings, ReadingTimeIsTheLaterOfScanAndReread) {
    const RunReconciliation::Times reread = {{"a", kReadAfterLanding}, {"b", kReadBeforeLanding}};
    EXPECT_EQ(RunReconciliation::readingTime("x", std::nullopt, {}), std::nullopt);
    EXPECT_EQ(RunReconciliation::readingTime("a", std::nullopt, reread), kReadAfterLanding);
    EXPECT_EQ(RunReconciliation::readingTime("x", kRunLandedAt, reread), kRunLandedAt);
    EXPECT_EQ(RunReconciliation::readingTime("a", kRunLandedAt, reread), kReadAfterLanding);
    EXPECT_EQ(RunReconciliation::readingTime("b", kRunLandedAt, reread), kRunLandedAt);
}

TEST(RunReconciliationReadings, BuildReadingsTrimAndPickTheGeckoBuildIDWhenBothSidesHaveOne) {
    EXPECT_EQ(RunReconciliation::buildReadings(nullptr), RunReconciliation::BuildReadings{});

    const auto offer = [](const std::string& id, std::optional<std::string> releaseBuild,
                          std::optional<std::string> gecko) {
        auto update = digestOffer(id, "130.0");
        update.release.buildVersion = std::move(releaseBuild);
        update.app.buildVersion = "13024.1";
        update.app.geckoBuildID = std::move(gecko);
        return offerRow(update);
    };
    ScanResult scan;
    scan.statuses.push_back(offer("gecko", "20240701123456", "20240601000000"));
    scan.statuses.push_back(offer("short.build", "1234", "20240601000000"));
    scan.statuses.push_back(offer("lettered.gecko", "20240701123456", "2024060100000a"));
    auto blankBuild = offer("blank.build", " \t", std::nullopt);
    blankBuild.update.edit().release.versionIsBuildNumber = true;
    scan.statuses.push_back(blankBuild);
    auto noBuild = plainRow("no.build", ScanResult::StoredStatus::Kind::upToDate);
    noBuild.app.buildVersion = " \n";
    scan.statuses.push_back(noBuild);

    const auto readings = RunReconciliation::buildReadings(&scan);
    EXPECT_EQ(readings.offered, (RunReconciliation::Texts{{"gecko", "20240701123456"},
                                                          {"lettered.gecko", "20240701123456"},
                                                          {"short.build", "1234"}}));
    EXPECT_EQ(readings.onDisk, (RunReconciliation::Texts{{"blank.build", "13024.1"},
                                                         {"gecko", "20240601000000"},
                                                         {"lettered.gecko", "13024.1"},
                                                         {"short.build", "13024.1"}}));
    EXPECT_EQ(readings.offeredAsBuildNumber, RunReconciliation::IDs{"blank.build"});
}

TEST(RunReconciliationSummary, ARunIsSummedOnlyOnceNothingIsGoing) {
    using Kind = AppUpdateState::Kind;
    const RunReconciliation::States states = {
        {"installed", AppUpdateState::installed("2", true)},
        {"unchanged", AppUpdateState::installedUnchanged("2")},
        {"skipped", AppUpdateState::skipped("open")},
        {"failed", AppUpdateState::failed("x", false)},
        {"installer", AppUpdateState::failed("x", true)},
        {"decision", AppUpdateState::waitingOnDecision("A", "B")},
        {"cancelled", AppUpdateState::plain(Kind::cancelled)},
        {"downloading", AppUpdateState::downloading()},
        {"handed.off", AppUpdateState::plain(Kind::waitingOnInstaller)},
    };
    const RunReconciliation::IDs finished = {"installed", "unchanged", "skipped",   "failed",
                                             "installer", "decision",  "cancelled", "absent"};
    EXPECT_EQ(
        RunReconciliation::summary(states, finished, {}),
        (RunReconciliation::Summary{.succeeded = 1, .failed = 1, .skipped = 2, .waiting = 2}));

    auto going = finished;
    going.insert("downloading");
    EXPECT_EQ(RunReconciliation::summary(states, going, {}), std::nullopt);
    EXPECT_EQ(RunReconciliation::summary(states, {"cancelled", "absent"}, {}), std::nullopt);

    const RunReconciliation::Diagnostics storeUnderWay = {
        {"handed.off",
         UpdateRunDiagnostic(UpdateRunDiagnostic::Stage::install, UpdateChannel::appStore,
                             UpdateRunDiagnostic::Outcome::continued, "")}};
    EXPECT_EQ(RunReconciliation::summary(states, {"installed", "handed.off"}, storeUnderWay),
              std::nullopt);
    EXPECT_EQ(RunReconciliation::summary(states, {"installed", "handed.off"}, {}),
              (RunReconciliation::Summary{.succeeded = 1, .waiting = 1}));
}

TEST(RunReconciliationSummary, TitlesAndTheFailureShown) {
    EXPECT_EQ(RunReconciliation::notificationTitle(0, 0, 3, 0, 0), "Nothing installed");
    EXPECT_EQ(RunReconciliation::notificationTitle(1, 0, 0, 2, 0), "Updates installed");
    EXPECT_EQ(RunReconciliation::notificationTitle(0, 1, 0, 2, 1), "Updates need you");
    EXPECT_EQ(RunReconciliation::notificationTitle(0, 0, 0, 2, 1), "Updates failed");
    EXPECT_EQ(RunReconciliation::notificationTitle(0, 0, 0, 0, 1),
              "Updates install when you quit apps");

    const auto all = [](const std::string&) { return true; };
    const std::vector<std::string> failures = {"us.zoom", "company.thebrowser", "hidden"};
    const RunReconciliation::Texts names = {
        {"us.zoom", "Zoom"}, {"company.thebrowser", "Arc"}, {"hidden", "AAA"}};
    const auto notHidden = [](const std::string& id) { return id != "hidden"; };
    EXPECT_EQ(RunReconciliation::failureToShow(failures, names, notHidden), "company.thebrowser");
    EXPECT_EQ(RunReconciliation::failureToShow(failures, {}, all), "company.thebrowser");
    EXPECT_EQ(RunReconciliation::failureToShow({"b", "a"}, {{"a", "Same"}, {"b", "Same"}}, all),
              "a");
    // Case matters: capitals sort before small letters.
    EXPECT_EQ(RunReconciliation::failureToShow({"x", "y"}, {{"x", "arc"}, {"y", "Zoom"}}, all),
              "y");
    EXPECT_EQ(RunReconciliation::failureToShow({"hidden"}, names, notHidden), std::nullopt);
}

TEST(RollbackOffer, OnlyOlderReleasesAreChoosable) {
    const auto release = [](std::string version, std::optional<std::string> build = std::nullopt,
                            bool buildNumber = false) {
        RemoteRelease r;
        r.latestVersion = std::move(version);
        r.buildVersion = std::move(build);
        if (buildNumber) {
            r.versionIsBuildNumber = true;
        }
        return r;
    };
    const std::vector<RemoteRelease> history = {
        release("2.2"),           release("2.0"),        release("2.1"),
        release("1.5", {}, true), release("2.1", "118"), release("2.1", "125"),
        release("2.1 (110)"),
    };
    auto installed = digestApp("app", {}, "2.1");
    installed.buildVersion = " ";
    const auto versionsOf = [](const std::vector<RemoteRelease>& releases) {
        std::vector<std::string> out;
        for (const auto& r : releases) {
            out.push_back(r.latestVersion + "/" + r.buildVersion.value_or(""));
        }
        return out;
    };
    EXPECT_EQ(versionsOf(RollbackOffer::choosable(history, installed)),
              std::vector<std::string>{"2.0/"});

    installed.buildVersion = "120";
    EXPECT_EQ(versionsOf(RollbackOffer::choosable(history, installed)),
              (std::vector<std::string>{"2.0/", "2.1/118", "2.1 (110)/"}));
}

}  // namespace
}  // namespace quellmark
