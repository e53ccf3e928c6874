// What the controller derives from its scan, preferences and update states (the status index,
// the digest per generation, the landings, the bounded section cache, the settled set), and its
// one write path for the settings, over a real environment and a real "preferences.json".
#include <fstream>
#include <sstream>

#include "QuellmarkCore/viewmodels/DigestModel.hpp"
#include "tests/QuellmarkCore/controller/ControllerTestKit.hpp"

namespace quellmark {
namespace {

std::string derivationFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ControllerDerivation, WithoutAResultEverythingDerivedIsEmpty) {
    ControllerKit kit;
    kit.build();
    auto& controller = *kit.controller;
    EXPECT_TRUE(controller.allStatuses().empty());
    EXPECT_FALSE(controller.status("a"));
    EXPECT_TRUE(controller.digest().needsAttention.empty());
    EXPECT_TRUE(controller.digest().straightforward.empty());
    EXPECT_TRUE(controller.sourceCounts().empty());
    EXPECT_TRUE(controller.sections({}).empty());
    ASSERT_EQ(controller.derived().sections.size(), 1U);  // the empty list is stored
    EXPECT_TRUE(controller.settledIDs().empty());
}

TEST(ControllerDerivation, IndexesRowsKeepsTheDigestPerGenerationAndRemembersOffers) {
    auto scan = controllerScan(1, {"a", "b"});
    auto repeated = scan.statuses.front();
    repeated.app.name = "second a";
    scan.statuses.push_back(repeated);
    ControllerKit kit(scan);
    kit.build();
    auto& controller = *kit.controller;

    ASSERT_TRUE(controller.status("a"));
    EXPECT_EQ(controller.status("a")->app.name, "a");  // the first row of a repeated id
    EXPECT_FALSE(controller.status("missing"));
    EXPECT_TRUE(controller.knownUpdates().contains("a"));
    EXPECT_EQ(controller.sourceCounts(), DigestModel::sourceCounts(scan));
    EXPECT_EQ(controller.sourceStatuses(UpdateChannel::appStore).size(), 3U);

    // Built once per generation: a second read is the same digest.
    const Digest* first = &controller.digest();
    const auto generation = controller.digestGeneration();
    EXPECT_EQ(&controller.digest(), first);
    EXPECT_EQ(controller.digestGeneration(), generation);
    ASSERT_TRUE(controller.digestItem("b"));
    EXPECT_EQ(controller.digestItem("b")->update.app.id, "b");

    // A new scan drops the digest and the derived values; offers seen before stay known.
    kit.environment->noteScan(controllerScan(2, {"c"}));
    EXPECT_GT(controller.digestGeneration(), generation);
    EXPECT_FALSE(controller.derived().statusIndex);
    EXPECT_FALSE(controller.status("a"));
    EXPECT_FALSE(controller.digestItem("a"));
    for (const char* id : {"a", "b", "c"}) {
        EXPECT_TRUE(controller.knownUpdates().contains(id)) << id;
    }

    // New preferences drop them too.
    const auto beforePrefs = controller.digestGeneration();
    (void)controller.uncoveredApps();
    controller.hideUncoveredNotice();
    EXPECT_GT(controller.digestGeneration(), beforePrefs);
    EXPECT_FALSE(controller.derived().uncovered);
}

TEST(ControllerDerivation, UpdateStatesDropTheDigestUnlessOnlyDownloadsMovedAndNoteLandings) {
    ControllerKit kit(controllerScan(1, {"a", "b"}));
    kit.build();
    auto& controller = *kit.controller;
    auto downloaded = [](std::int64_t received) {
        TransferProgress progress;
        progress.received = received;
        progress.total = 100;
        return AppUpdateState::downloading(progress);
    };

    kit.engineReports({{"a", downloaded(1)}});
    auto generation = controller.digestGeneration();
    kit.clock->advance(StateSnapshotPacer::interval);  // past the pacing of download progress
    kit.engineReports({{"a", downloaded(50)}});
    EXPECT_EQ(controller.digestGeneration(), generation) << "only the download moved";
    kit.engineReports({{"a", AppUpdateState::verifying(VerifyStage::unpacking)}});
    EXPECT_GT(controller.digestGeneration(), generation) << "a state other than a download";

    const Date landed = kit.clock->now();
    kit.engineReports({{"a", AppUpdateState::installed("2.0", true)}, {"b", downloaded(3)}});
    ASSERT_TRUE(controller.landedAt().contains("a"));
    EXPECT_EQ(controller.landedAt().at("a"), landed);
    EXPECT_FALSE(controller.landedAt().contains("b"));

    // Staying installed keeps the first date; going back to the queue forgets it.
    kit.clock->advance(std::chrono::minutes(5));
    kit.engineReports({{"a", AppUpdateState::installed("2.0", true)}, {"b", downloaded(9)}});
    EXPECT_EQ(controller.landedAt().at("a"), landed);
    kit.engineReports({{"a", AppUpdateState::queued(1)}});
    EXPECT_TRUE(controller.landedAt().empty());
}

HistoryRecord controllerInstalledRecord(const std::string& id, Date date) {
    return HistoryRecord({.bundleID = id,
                          .appName = id,
                          .fromVersion = "1.0",
                          .toVersion = "2.0",
                          .date = date,
                          .outcome = HistoryRecord::Outcome::installed(),
                          .channel = UpdateChannel::sparkle});
}

TEST(ControllerDerivation, LastUpdatedDatesFollowTheHistoryAndTestFlightRowsAreListed) {
    auto scan = controllerScan(1, {"a", "b", "c"});
    scan.statuses[1].app.isTestFlightBuild = true;
    ControllerKit kit(scan);
    kit.build();
    auto& controller = *kit.controller;

    ASSERT_EQ(controller.testFlightApps().size(), 1U);
    EXPECT_EQ(controller.testFlightApps()[0].app.id, "b");

    const auto& history = kit.environment->services().history;
    const Date first = kit.clock->now() - std::chrono::hours(48);
    history->appendOrThrow(controllerInstalledRecord("a", first));
    EXPECT_EQ(controller.appLastUpdated(), (LastUpdatedDates{{"a", first}}));

    // The history as last read is kept until the history changes.
    const Date later = kit.clock->now() - std::chrono::hours(1);
    history->appendOrThrow(controllerInstalledRecord("c", later));
    EXPECT_FALSE(controller.appLastUpdated().contains("c"));
    const int before = kit.changes;
    kit.environment->notices().post(ProgramNotice::historyChanged);
    kit.queue->runUntilIdle();
    EXPECT_GT(kit.changes, before);
    EXPECT_EQ(controller.appLastUpdated(), (LastUpdatedDates{{"a", first}, {"c", later}}));
}

RefusedRelease controllerRefusal(ReleaseRefusal kind) {
    RefusedRelease refused;
    refused.refusal = kind;
    refused.version = "2.0";
    return refused;
}

void controllerRefuse(ScanResult::StoredStatus& row, ReleaseRefusal kind) {
    AvailableUpdate update = *row.update;
    update.refusal = controllerRefusal(kind);
    row.update = update;
}

TEST(ControllerDerivation, ListsTheUpdatesThatWaitForAppleSiliconPerDigest) {
    auto scan = controllerScan(1, {"a", "b", "c"});
    controllerRefuse(scan.statuses[0], ReleaseRefusal::needsAppleSilicon);
    controllerRefuse(scan.statuses[1], ReleaseRefusal::differentApp);
    ControllerKit kit(scan);
    kit.build();
    auto& controller = *kit.controller;

    const auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& update : controller.heldBackForAppleSilicon()) {
            out.push_back(update.app.id);
        }
        return out;
    };
    EXPECT_EQ(ids(), std::vector<std::string>{"a"});

    // A new digest generation reads the refusals again.
    auto next = controllerScan(2, {"a", "b", "c"});
    controllerRefuse(next.statuses[2], ReleaseRefusal::needsAppleSilicon);
    kit.environment->noteScan(next);
    kit.queue->runUntilIdle();
    EXPECT_EQ(ids(), std::vector<std::string>{"c"});
}

TEST(ControllerDerivation, SettledApplicationsReachTheEnvironmentsCounts) {
    auto scan = controllerScan(1, {"a", "b"});
    for (auto& row : scan.statuses) {
        row.app.shortVersion = "1.0";
        AvailableUpdate update = *row.update;
        update.app = row.app;
        update.release.latestVersion = "2.0";
        row.update = update;
    }
    ControllerKit kit(scan);
    kit.build();
    EXPECT_TRUE(kit.controller->settledIDs().empty());
    kit.engineReports({{"a", AppUpdateState::installed("2.0", true)}});
    EXPECT_EQ(kit.controller->settledIDs(), std::set<std::string>{"a"});
    kit.controller->refreshCounts();
    EXPECT_EQ(kit.environment->settledIDs(), std::set<std::string>{"a"});
}

TEST(ControllerDerivation, KeepsAtMostFourSectionListsAndEmptiesThemForAFifth) {
    ControllerKit kit(controllerScan(1, {"alpha", "beta"}));
    kit.build();
    auto& controller = *kit.controller;
    for (const char* filter : {"", "a", "al", "alp"}) {
        SectionsKey key;
        key.filter = filter;
        (void)controller.sections(key);
    }
    (void)controller.sections(SectionsKey{});  // stored already
    EXPECT_EQ(controller.derived().sections.size(), 4U);
    SectionsKey fifth;
    fifth.filter = "beta";
    const auto& list = controller.sections(fifth);
    ASSERT_EQ(controller.derived().sections.size(), 1U);
    EXPECT_EQ(controller.derived().sections.front().first, fifth);
    EXPECT_EQ(list, AppListModel::build(*controller.result(), "beta", controller.prefs(), false,
                                        true, AppListShow::all(), false, kit.clock->now()));
}

TEST(ControllerPreferenceWrites, SettersWriteTheFileFromItsOwnRecord) {
    ControllerKit kit;
    const auto file = kit.dir.path() / UpdatePreferences::fileName;
    kit.build();
    auto& controller = *kit.controller;

    // What another part wrote since the last load is taken over by the next write.
    kit.writeSettings([](UpdatePreferences& p) { p.ignoredBundleIDs = {"elsewhere"}; });
    InstalledApp app;
    app.id = "com.example.app";
    controller.setAlwaysForceQuits(true, app);
    controller.setInstallsUnattended(false, app);
    controller.acceptRollbackWarning(app);
    controller.setRoutineMajorBumps(true, "com.example.app");
    controller.turnOffSharingFromNotice();
    controller.setSidebarRow(SidebarRow::homebrew, false);
    controller.includeHomebrewInUpdateAll();
    controller.turnOffRunNotices();
    kit.settleWrites();

    const auto stored = UpdatePreferences::load(file);
    EXPECT_EQ(controller.prefs(), stored);
    EXPECT_EQ(stored.ignoredBundleIDs, std::set<std::string>{"elsewhere"});
    EXPECT_TRUE(stored.alwaysForceQuits("com.example.app"));
    EXPECT_TRUE(stored.unattendedOptOuts.contains("com.example.app"));
    EXPECT_TRUE(stored.rollbackAccepted.contains("com.example.app"));
    EXPECT_TRUE(stored.routineMajorBumps.contains("com.example.app"));
    EXPECT_FALSE(stored.coverageSharingEnabled);
    EXPECT_TRUE(stored.coverageSharingDisclosed);
    EXPECT_FALSE(stored.coverageSharingNoticeOwed);
    EXPECT_FALSE(stored.sidebarShows(SidebarRow::homebrew));
    EXPECT_TRUE(stored.updateAllIncludesHomebrewPackages);
    EXPECT_FALSE(stored.showRunNotices);
    EXPECT_FALSE(controller.storageError());

    // No file yet: the write creates it from the default record.
    std::filesystem::remove(file);
    controller.dismissSharingNotice();
    kit.settleWrites();
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(UpdatePreferences::load(file).coverageSharingDisclosed);
    EXPECT_TRUE(UpdatePreferences::load(file).ignoredBundleIDs.empty());
}

TEST(ControllerPreferenceWrites, AFailedWriteKeepsTheChangeUntilAWriteCarriesIt) {
    ControllerKit kit;
    const auto file = kit.dir.path() / UpdatePreferences::fileName;
    kit.build();
    auto& controller = *kit.controller;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "{ not json";
    }
    const auto damaged = derivationFileText(file);

    controller.hideUncoveredNotice();
    EXPECT_FALSE(controller.prefs().showUncoveredNotice) << "shown at once";
    kit.settleWrites();
    EXPECT_EQ(derivationFileText(file), damaged);
    EXPECT_FALSE(controller.prefs().showUncoveredNotice);
    EXPECT_EQ(controller.storageError(), std::string(UpdateController::kPreferencesNotSaved));

    // Still unreadable: the warning stays and both changes live in memory.
    controller.turnOffRunNotices();
    kit.settleWrites();
    EXPECT_EQ(derivationFileText(file), damaged);
    EXPECT_FALSE(controller.prefs().showUncoveredNotice);
    EXPECT_FALSE(controller.prefs().showRunNotices);
    EXPECT_TRUE(controller.storageError());

    // Once the file can be written, the next write carries every change not yet saved.
    std::filesystem::remove(file);
    controller.includeHomebrewInUpdateAll();
    kit.settleWrites();
    const auto stored = UpdatePreferences::load(file);
    EXPECT_FALSE(stored.showUncoveredNotice);
    EXPECT_FALSE(stored.showRunNotices);
    EXPECT_TRUE(stored.updateAllIncludesHomebrewPackages);
    EXPECT_EQ(controller.prefs(), stored);
    EXPECT_FALSE(controller.storageError());

    // A success clears whatever text another writer left; later writes replay nothing.
    controller.setStorageError(std::string("the history could not be written"));
    kit.writeSettings({});
    controller.setRoutineMajorBumps(true, "x");
    kit.settleWrites();
    EXPECT_FALSE(controller.storageError());
    EXPECT_TRUE(UpdatePreferences::load(file).showUncoveredNotice);
}

}  // namespace
}  // namespace quellmark
