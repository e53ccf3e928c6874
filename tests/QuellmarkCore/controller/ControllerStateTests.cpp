// What each new result, new preferences and new update states do to the rest of the controller's
// state: notes on rewritten rows, the Homebrew runner's states, the picks, the state a row
// shows, the password promise in the digest, the major-versions page per generation, the
// registry of runs under way and the sharing mirror, over a real environment.

#include <nlohmann/json.hpp>

#include "QuellmarkCore/history/InstallsUnderway.hpp"
#include "QuellmarkCore/preferences/CoverageSharingMirror.hpp"
#include "tests/QuellmarkCore/controller/ControllerTestKit.hpp"
#include "tests/QuellmarkCore/viewmodels/DigestFixtures.hpp"

namespace quellmark {
namespace {

/// A scan of sparkle offers from "1.0" to `offered`, taken at `scannedAt`.
ScanResult stateScan(std::int64_t revision, Date scannedAt,
                     const std::vector<std::pair<std::string, std::string>>& offers) {
    ScanResult scan;
    scan.revision = revision;
    scan.scannedAt = scannedAt;
    for (const auto& [id, offered] : offers) {
        scan.statuses.push_back(testing::offerRow(testing::digestOffer(id, offered)));
    }
    return scan;
}

/// Hands the scan to the environment and lets the controller take it.
void showScan(ControllerKit& kit, ScanResult scan) {
    ASSERT_TRUE(kit.environment->noteScan(std::move(scan)));
    kit.queue->runUntilIdle();
}

TEST(ControllerState, RewrittenRowsForgetTheirNotesWithinAPassAndEveryNoteOtherwise) {
    const Date pass = dates::fromSecondsSinceReferenceDate(800'000'000);
    ControllerKit kit(stateScan(1, pass, {{"a", "2.0"}, {"b", "2.0"}, {"c", "2.0"}}));
    kit.build();
    auto& controller = *kit.controller;
    const std::map<std::string, std::string, std::less<>> notes{
        {"a", "Rescanned"}, {"b", "Rescanned"}, {"c", "Rescanned"}};
    controller.setRescanNotes(notes);

    // The same pass with an unchanged copy: nothing was rewritten, nothing is forgotten.
    showScan(kit, stateScan(2, pass, {{"a", "2.0"}, {"b", "2.0"}, {"c", "2.0"}}));
    EXPECT_EQ(controller.rescanNotes(), notes);

    // Within the same pass only the rewritten rows lose their notes.
    showScan(kit, stateScan(3, pass, {{"a", "2.1"}, {"b", "2.0"}, {"c", "2.0"}}));
    EXPECT_EQ(controller.rescanNotes(),
              (std::map<std::string, std::string, std::less<>>{{"b", "Rescanned"},
                                                               {"c", "Rescanned"}}));

    // A result of another pass forgets every note.
    showScan(kit, stateScan(4, pass + std::chrono::minutes(1),
                            {{"a", "2.1"}, {"b", "2.0"}, {"c", "2.0"}}));
    EXPECT_TRUE(controller.rescanNotes().empty());
}

nlohmann::json stateCask(const std::string& name, const std::string& available) {
    return {{"kind", "cask"},
            {"name", name},
            {"fullName", name},
            {"tap", "homebrew/cask"},
            {"installedVersions", nlohmann::json::array({"1.0"})},
            {"availableVersion", available},
            {"isOutdated", true},
            {"isPinned", false},
            {"isDisabled", false},
            {"installedOnRequest", true}};
}

ScanResult withCasks(ScanResult scan, const nlohmann::json& casks) {
    scan.homebrew = nlohmann::json{{"capturedAt", 1.0}, {"packages", casks}}.get<HomebrewInventory>();
    return scan;
}

TEST(ControllerState, HomebrewStatesLastWhileTheirPackagesStandAsBefore) {
    const Date pass = dates::fromSecondsSinceReferenceDate(800'000'000);
    const auto casks = nlohmann::json::array({stateCask("editor", "2.0"), stateCask("viewer", "3.0")});
    ControllerKit kit(withCasks(stateScan(1, pass, {{"a", "2.0"}}), casks));
    kit.build();
    auto& controller = *kit.controller;
    const HomebrewUpdateStates states{{"cask:editor", HomebrewUpdateState::failed("stopped")},
                                      {"cask:viewer", HomebrewUpdateState::failed("stopped")},
                                      {"cask:gone", HomebrewUpdateState::updating()}};
    controller.setHomebrewStates(states);

    showScan(kit, withCasks(stateScan(2, pass, {{"a", "2.0"}}), casks));
    EXPECT_EQ(controller.homebrewStates(), states);

    // The viewer's offer moved: its finished state no longer applies; the running one stays.
    showScan(kit, withCasks(stateScan(3, pass, {{"a", "2.0"}}),
                            nlohmann::json::array({stateCask("editor", "2.0"),
                                                   stateCask("viewer", "3.1")})));
    EXPECT_EQ(controller.homebrewStates(),
              (HomebrewUpdateStates{{"cask:editor", HomebrewUpdateState::failed("stopped")},
                                    {"cask:gone", HomebrewUpdateState::updating()}}));

    // A result without an inventory counts as no packages at all.
    showScan(kit, stateScan(4, pass, {{"a", "2.0"}}));
    EXPECT_EQ(controller.homebrewStates(),
              (HomebrewUpdateStates{{"cask:gone", HomebrewUpdateState::updating()}}));
}

TEST(ControllerState, AHomebrewStateShowsOnItsApplicationOverTheEnginesAndUnderALocalOne) {
    const Date pass = dates::fromSecondsSinceReferenceDate(800'000'000);
    auto scan = withCasks(stateScan(1, pass, {{"a", "2.0"}, {"b", "2.0"}}),
                          nlohmann::json::array({stateCask("editor", "2.0")}));
    scan.statuses[0].app.homebrewToken = "editor";
    ControllerKit kit(scan);
    kit.build();
    auto& controller = *kit.controller;
    controller.setHomebrewStates({{"cask:editor", HomebrewUpdateState::installed("2.0,17")}});

    kit.engineTakes({{"a", AppUpdateState::queued(1)}, {"b", AppUpdateState::queued(2)}});
    EXPECT_EQ(controller.updateStates().at("a"), AppUpdateState::installed("2.0", false));
    EXPECT_EQ(controller.updateStates().at("b"), AppUpdateState::queued(2))
        << "an application without a token keeps the engine's state";

    controller.setLocal("a", AppUpdateState::failed("Stopped here", false));
    EXPECT_EQ(controller.updateStates().at("a"), AppUpdateState::failed("Stopped here", false));
}

TEST(ControllerState, PicksKeepOnlyWhatIsStillOfferedAndNotYetUnderWay) {
    const Date pass = dates::fromSecondsSinceReferenceDate(800'000'000);
    ControllerKit kit(stateScan(1, pass, {{"a", "2.0"}, {"b", "2.0"}, {"c", "2.0"}}));
    kit.build();
    auto& controller = *kit.controller;
    controller.setPicks({"a", "b", "c"});

    showScan(kit, stateScan(2, pass, {{"a", "2.0"}, {"c", "2.0"}}));
    EXPECT_EQ(controller.picks(), (std::set<std::string>{"a", "c"}));

    // A pick leaves once its update runs; a finished state takes nothing away.
    kit.engineReports({{"a", AppUpdateState::downloading()},
                       {"c", AppUpdateState::failed("no", false)}});
    EXPECT_EQ(controller.picks(), std::set<std::string>{"c"});

    // Without picks nothing is published for them.
    controller.setPicks({});
    const int before = kit.changes;
    controller.setPicks({});
    EXPECT_EQ(kit.changes, before);
}

TEST(ControllerState, RowsShowTheirStateUntilTheResultSaysTheLandingNoLongerStands) {
    const Date pass{};  // read long before anything lands
    ControllerKit kit(stateScan(1, pass, {{"a", "2.0"}, {"b", "2.0"}}));
    kit.build();
    auto& controller = *kit.controller;
    EXPECT_FALSE(controller.stateFor("a"));

    kit.engineReports({{"a", AppUpdateState::installed("2.0", true)},
                       {"b", AppUpdateState::queued(1)}});
    EXPECT_EQ(controller.stateFor("a"), AppUpdateState::installed("2.0", true));
    EXPECT_EQ(controller.stateFor("b"), AppUpdateState::queued(1));
    EXPECT_EQ(controller.settledIDs(), std::set<std::string>{"a"});

    // A later result offers more than what landed: the reconciliation values are read anew.
    showScan(kit, stateScan(2, pass + std::chrono::minutes(1), {{"a", "3.0"}, {"b", "2.0"}}));
    EXPECT_EQ(controller.offeredVersions().at("a"), "3.0");
    EXPECT_FALSE(controller.stateFor("a"));
    EXPECT_TRUE(controller.settledIDs().empty());
}

TEST(ControllerState, ThePasswordPromiseDecidesHowTheDigestInstalls) {
    // A copy nobody can write: installing it needs the administrator unless the installer
    // promised otherwise.
    auto scan = stateScan(1, dates::fromSecondsSinceReferenceDate(800'000'000), {{"a", "2.0"}});
    auto update = *scan.statuses[0].update;
    update.app.path = Url::fileUrl("/nonexistent-quellmark-folder/a.app");
    scan.statuses[0] = testing::offerRow(update);
    ControllerKit kit(scan);
    kit.build();
    auto& controller = *kit.controller;
    EXPECT_EQ(controller.passwordPromise(), PasswordPromise::asks());

    struct Case {
        PasswordPromise promise;
        UpdateAttention attention;
        bool withoutAsking;
        bool mayAsk;
    };
    const Case cases[] = {
        {PasswordPromise::mayAsk(InstallerHearing::notAsked), UpdateAttention::needsPassword,
         false, true},
        {PasswordPromise::noPassword(), UpdateAttention::straightforward, true, false},
        {PasswordPromise::asks(), UpdateAttention::needsPassword, false, false},
    };
    for (const auto& c : cases) {
        const auto generation = controller.digestGeneration();
        controller.setPasswordPromise(c.promise);
        EXPECT_GT(controller.digestGeneration(), generation);
        const auto item = controller.digestItem("a");
        ASSERT_TRUE(item);
        EXPECT_EQ(item->attention, c.attention);
        EXPECT_EQ(item->installsWithoutAsking, c.withoutAsking);
        EXPECT_EQ(item->mayAskForPassword, c.mayAsk);
    }
}

TEST(ControllerState, TheMajorVersionsPageIsKeptPerDigestGeneration) {
    const Date pass = dates::fromSecondsSinceReferenceDate(800'000'000);
    ControllerKit kit(stateScan(1, pass, {{"major", "2.0"}, {"routine", "4.0"}, {"minor", "1.1"}}));
    kit.build();
    auto& controller = *kit.controller;

    const MajorVersionsPage* first = &controller.majorVersionsPage();
    EXPECT_EQ(testing::appIDsOf(first->updates), (std::vector<std::string>{"major", "routine"}));
    EXPECT_EQ(first->count(), 2U);
    const auto generation = controller.digestGeneration();
    EXPECT_EQ(&controller.majorVersionsPage(), first);
    EXPECT_EQ(controller.digestGeneration(), generation);

    // New preferences move the generation, and the page follows them.
    kit.writeSettings([](UpdatePreferences& prefs) { prefs.routineMajorBumps = {"routine"}; });
    kit.announcePreferences();
    EXPECT_GT(controller.digestGeneration(), generation);
    EXPECT_EQ(testing::appIDsOf(controller.majorVersionsPage().updates),
              std::vector<std::string>{"major"});
}

TEST(ControllerState, RunsUnderWayReachTheEnvironmentsRegistry) {
    ControllerKit kit(stateScan(1, dates::fromSecondsSinceReferenceDate(800'000'000),
                                {{"a", "2.0"}, {"b", "2.0"}}));
    kit.build();
    const auto& underway = kit.environment->services().installsUnderway;
    ASSERT_TRUE(underway);
    kit.engineReports({{"a", AppUpdateState::downloading()},
                       {"b", AppUpdateState::installed("2.0", true)}});
    EXPECT_EQ(underway->inFlight(), std::set<std::string>{"a"});
    auto landed = testing::digestApp("b", {}, "2.0");
    EXPECT_TRUE(underway->claims(landed));
    kit.engineReports({});
    EXPECT_TRUE(underway->inFlight().empty());
    EXPECT_FALSE(underway->claims(landed));
}

TEST(ControllerState, NewPreferencesAreMirroredAndNewResultsForgetTheRunningCopysPlaces) {
    ControllerKit kit(stateScan(1, dates::fromSecondsSinceReferenceDate(800'000'000),
                                {{"a", "2.0"}}));
    kit.build();
    auto& controller = *kit.controller;
    EXPECT_EQ(controller.historyNarrowing(), HistoryNarrowing::all);
    EXPECT_EQ(controller.appliedSystemUpdateChoices().choices, SystemUpdateChoices::defaults());

    kit.writeSettings([](UpdatePreferences& prefs) {
        prefs.coverageSharingDisclosed = true;
        prefs.coverageSharingEnabled = false;
        prefs.checkForMacOSUpdates = false;
    });
    kit.announcePreferences();
    EXPECT_EQ(CoverageSharingMirror::read(*kit.defaults), (CoverageSharingMarker{true, false}));
    EXPECT_EQ(CoverageSharingMirror::readChoice(*kit.defaults), false);
    EXPECT_EQ(controller.appliedSystemUpdateChoices().choices,
              (SystemUpdateChoices{false, true}));

    (void)controller.runningCopyPlaces().contains(Url::fileUrl("/Applications/a.app"));
    EXPECT_EQ(controller.runningCopyPlaces().count(), 1U);
    showScan(kit, stateScan(2, dates::fromSecondsSinceReferenceDate(800'000'100), {{"a", "2.1"}}));
    EXPECT_EQ(controller.runningCopyPlaces().count(), 0U);
}

}  // namespace
}  // namespace quellmark
