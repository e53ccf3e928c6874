// The update actions: what `enqueue` leaves out and why, Homebrew's refusals on the rows, the
// installer offer's batch against Force Quit, Update All's check first, the own update kept
// apart, and the lanes this build does not have.

#include <nlohmann/json.hpp>

#include "QuellmarkCore/homebrew/HomebrewInventory.hpp"
#include "QuellmarkCore/homebrew/HomebrewUpdateState.hpp"
#include "QuellmarkCore/models/HomebrewHandoff.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/support/AppIdentity.hpp"
#include "tests/QuellmarkCore/controller/ControllerTestKit.hpp"

namespace quellmark {
namespace {

HomebrewPackage actionCask(const std::string& token, const std::string& available, bool outdated) {
    HomebrewPackage cask;
    cask.kind = HomebrewPackage::Kind::cask;
    cask.name = token;
    cask.fullName = token;
    cask.installedVersions = {"1.0"};
    cask.availableVersion = available;
    cask.isOutdated = outdated;
    return cask;
}

AvailableUpdate actionHomebrewUpdate(const std::string& id, const std::string& token) {
    auto update = feedUpdate(id);
    update.channel = UpdateChannel::homebrew;
    update.app.homebrewToken = token;
    return update;
}

/// The kit with the running copy's bundle in the temporary folder.
struct ActionsKit : ControllerKit {
    std::filesystem::path bundle;
    std::vector<UpdateController::HomebrewReview> reviews;
    bool installerOfferable = false;

    explicit ActionsKit(std::optional<ScanResult> latest = std::nullopt)
        : ControllerKit(std::move(latest)) {
        bundle = dir.path() / "Apps" / "Quellmark.app";
        std::filesystem::create_directories(bundle);
        adjust = [this](UpdateController::Dependencies& deps) {
            deps.runningBundle = [this] { return std::optional(bundle); };
            deps.reviewHomebrew = [this](const UpdateController::HomebrewReview& review) {
                reviews.push_back(review);
            };
            deps.installerOfferable = [this] { return installerOfferable; };
        };
    }

    AvailableUpdate runningCopyUpdate() const {
        auto update = feedUpdate("running.copy");
        update.app.path = Url::fileUrl(bundle);
        return update;
    }

    /// The row shows a state of this kind with this reason, never offering an installer.
    void expectRow(const std::string& id, AppUpdateState::Kind kind, const std::string& reason) {
        SCOPED_TRACE(id);
        const auto state = stateOf(id);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->kind, kind);
        EXPECT_EQ(state->reason, reason);
        EXPECT_FALSE(state->canOpenInstaller);
    }

    /// Runs the main queue until Update All's check has ended.
    void runUntilChecked() {
        while (controller->checkingBeforeUpdateAll()) {
            const auto seen = queue->posted();
            queue->runUntilIdle();
            if (controller->checkingBeforeUpdateAll()) {
                ASSERT_TRUE(queue->waitForPosts(seen + 1));
            }
        }
    }

    std::optional<AppUpdateState> stateOf(const std::string& id) const {
        const auto& states = controller->updateStates();
        const auto found = states.find(id);
        return found == states.end() ? std::nullopt : std::optional(found->second);
    }
};

TEST(ControllerActions, EnqueueLeavesOutThisProgramAndRefusedReleasesWithTheirReasonsShown) {
    ActionsKit kit;
    RefusedRelease remembered;
    remembered.refusal = ReleaseRefusal::noAppInDownload;
    remembered.version = "1.1";
    kit.writeSettings([&](UpdatePreferences& prefs) {
        prefs.refusedReleases.insert_or_assign("remembered", remembered);
    });
    kit.build();

    auto otherCopy = feedUpdate(std::string(kBundleIdentifier));
    otherCopy.app.path = Url::fileUrl("/Volumes/Old/Quellmark.app");
    auto refused = feedUpdate("refused");
    refused.refusal = RefusedRelease{};
    refused.refusal->refusal = ReleaseRefusal::differentApp;
    refused.refusal->version = "1.1";

    EXPECT_FALSE(kit.controller->enqueue({refused}, false, {}));
    EXPECT_TRUE(kit.controller->enqueue({kit.runningCopyUpdate(), otherCopy, refused,
                                         feedUpdate("remembered"), feedUpdate("plain")},
                                        false, {}));

    ASSERT_TRUE(kit.engineSide->waitForEnqueued(1));
    const auto enqueued = kit.engineSide->enqueued();
    ASSERT_EQ(enqueued.size(), 1u);
    EXPECT_EQ(enqueued[0].ids, std::vector<std::string>{"plain"});
    EXPECT_EQ(enqueued[0].policy, EnginePolicy::interactive());
    EXPECT_EQ(kit.controller->runIDs(), std::set<std::string>{"plain"});

    const struct {
        std::string id;
        std::string reason;
    } left[] = {
        {"running.copy", UpdateController::kOwnUpdateApart},
        {std::string(kBundleIdentifier),
         "A second copy of Quellmark. The running one is in " + kit.bundle.parent_path().string()},
        {"refused", refused.refusal->sentence()},
        {"remembered", remembered.sentence()},
    };
    for (const auto& [id, reason] : left) {
        kit.expectRow(id, AppUpdateState::Kind::skipped, reason);
    }
}

TEST(ControllerActions, HomebrewRefusalsBecomeFailedRowsAndARoutedRowGoesToReview) {
    const auto now = ManualClock::defaultStart();
    auto scan = updatesScan({}, now);
    nlohmann::json inventory = {
        {"capturedAt", 0.0},
        {"packages", {actionCask("sleepy", "1.1", false), actionCask("tool", "2.0", true)}}};
    scan.homebrew = inventory.get<HomebrewInventory>();
    ActionsKit kit(scan);
    kit.build();

    auto beta = actionHomebrewUpdate("beta", "firefox");
    beta.homebrewCask = HomebrewCaskVerdict::refused("channel-cask-missing:beta");
    const auto sleepy = actionHomebrewUpdate("sleepy", "sleepy");
    const auto ghost = actionHomebrewUpdate("ghost", "ghost");
    const auto tool = actionHomebrewUpdate("tool", "tool");

    EXPECT_TRUE(kit.controller->enqueue({beta, sleepy, ghost, tool}, false, {}));

    const struct {
        std::string id;
        std::string reason;
    } failed[] = {
        {"beta", HomebrewHandoffRefusal(HomebrewHandoffRefusal::ChannelHasNoCask{"beta", "beta"})
                     .reason()},
        {"sleepy", LibraryUpdatePresentation::homebrewHasNothingReason("sleepy")},
        {"ghost", UpdateController::kRefreshHomebrewFirst},
    };
    for (const auto& [id, reason] : failed) {
        kit.expectRow(id, AppUpdateState::Kind::failed, reason);
    }
    EXPECT_EQ(kit.controller->handoffRefusalIDs(), (std::set<std::string>{"beta", "sleepy"}));
    // A row was collected, so the workspace has no problem to show.
    EXPECT_FALSE(kit.controller->homebrewProblem());
    ASSERT_EQ(kit.reviews.size(), 1u);
    EXPECT_EQ(kit.reviews[0].ids, std::set<std::string>{"cask:tool"});
    ASSERT_EQ(kit.reviews[0].rows.size(), 1u);
    EXPECT_EQ(kit.reviews[0].rows[0].update.app.id, "tool");
    EXPECT_TRUE(kit.engineSide->enqueued().empty());

    // Pressed again: the refusal is withdrawn first and, refused again, comes back.
    beta.homebrewCask.reset();
    beta.app.homebrewToken = "tool";
    EXPECT_TRUE(kit.controller->enqueue({beta}, false, {}));
    EXPECT_FALSE(kit.stateOf("beta"));
    EXPECT_EQ(kit.controller->handoffRefusalIDs(), std::set<std::string>{"sleepy"});

    // Only unlisted rows: nothing to run, and the workspace asks for a refresh.
    EXPECT_FALSE(kit.controller->enqueue({ghost}, false, {}));
    EXPECT_EQ(kit.controller->homebrewProblem(),
              std::optional<std::string>(UpdateController::kRefreshHomebrewFirst));
}

TEST(ControllerActions, TheInstallerOfferParksDirectUpdatesButForceQuitNeverWaits) {
    ActionsKit kit;
    kit.installerOfferable = true;
    kit.build();
    // A package download needs the vendor's installer, which the installer offer is for.
    const auto package = feedUpdate("package", ".pkg");
    const auto plain = feedUpdate("plain");

    EXPECT_TRUE(kit.controller->enqueue({package, plain}, false, {}));
    ASSERT_TRUE(kit.controller->pendingInstallerPrompt());
    EXPECT_EQ(kit.controller->pendingInstallerPrompt()->size(), 2u);
    EXPECT_TRUE(kit.controller->runIDs().empty());

    EXPECT_TRUE(kit.controller->enqueue({package}, true, {}));
    ASSERT_TRUE(kit.engineSide->waitForEnqueued(1));
    EXPECT_EQ(kit.engineSide->enqueued()[0].ids, std::vector<std::string>{"package"});
    EXPECT_EQ(kit.engineSide->enqueued()[0].policy, EnginePolicy::forceQuit());
    // It left the parked batch; the other one still waits for the answer.
    ASSERT_TRUE(kit.controller->pendingInstallerPrompt());
    EXPECT_EQ(*kit.controller->pendingInstallerPrompt(), std::vector<AvailableUpdate>{plain});

    // Once the person answered the offer, it is never made again.
    kit.defaults->setBool(UpdateController::kInstallerPromptAnswered, true);
    EXPECT_TRUE(kit.controller->enqueue({plain}, false, {}));
    ASSERT_TRUE(kit.engineSide->waitForEnqueued(2));
    EXPECT_EQ(kit.controller->pendingInstallerPrompt(), std::optional<std::vector<AvailableUpdate>>(
                                                            std::vector<AvailableUpdate>{}));
}

TEST(ControllerActions, UpdateAllChecksFirstOnlyWhenTheLastCheckIsTenMinutesOld) {
    const auto now = ManualClock::defaultStart();
    const struct {
        std::chrono::seconds age;
        bool checks;
    } cases[] = {{std::chrono::seconds(599), false},
                 {std::chrono::seconds(600), true},
                 {std::chrono::seconds(-60), true}};
    for (const auto& [age, checks] : cases) {
        SCOPED_TRACE(age.count());
        ActionsKit kit(updatesScan({feedUpdate("app")}, now - age));
        kit.writeSettings([](UpdatePreferences& prefs) { prefs.checksBeforeUpdateAll = true; });
        kit.build();
        // The check finds the same update again.
        kit.scanning->answer(updatesScan({feedUpdate("app")}, now), true);

        kit.controller->updateAll();
        EXPECT_EQ(kit.controller->checkingBeforeUpdateAll(), checks);
        if (checks) {
            // A second press during the check is ignored.
            kit.controller->updateAll();
            ASSERT_TRUE(kit.scanning->waitForRefreshes(1));
            EXPECT_TRUE(kit.engineSide->enqueued().empty());
            kit.scanning->release(1);
            kit.runUntilChecked();
            EXPECT_EQ(kit.scanning->triggers(),
                      std::vector<ScanTrigger>{ScanTrigger::beforeUpdateAll});
            EXPECT_FALSE(kit.controller->updateAllWentAheadWithoutCheck());
        }
        // The press, at once or after the check.
        ASSERT_TRUE(kit.engineSide->waitForEnqueued(1));
        EXPECT_EQ(kit.engineSide->enqueued()[0].ids, std::vector<std::string>{"app"});
    }
}

TEST(ControllerActions, UpdateAllGoesAheadWhenItsCheckFails) {
    const auto now = ManualClock::defaultStart();
    ActionsKit kit(updatesScan({feedUpdate("app")}, now - std::chrono::hours(1)));
    kit.writeSettings([](UpdatePreferences& prefs) { prefs.checksBeforeUpdateAll = true; });
    kit.build();
    // The check reaches no source at all.
    auto failed = updatesScan({}, now);
    ScanResult::StoredStatus row;
    row.app = feedUpdate("app").app;
    row.kind = ScanResult::StoredStatus::Kind::checkFailed;
    failed.statuses.push_back(row);
    kit.scanning->answer(failed);

    kit.controller->updateAll();
    ASSERT_TRUE(kit.scanning->waitForRefreshes(1));
    kit.runUntilChecked();
    EXPECT_TRUE(kit.controller->lastScanFailed());
    EXPECT_TRUE(kit.controller->updateAllWentAheadWithoutCheck());
    ASSERT_TRUE(kit.engineSide->waitForEnqueued(1));
    EXPECT_EQ(kit.engineSide->enqueued()[0].ids, std::vector<std::string>{"app"});
}

TEST(ControllerActions, TheOwnUpdateWaitsForTheOthersAndStartsAtOnceAlone) {
    const auto now = ManualClock::defaultStart();
    {
        ActionsKit kit;
        kit.build();
        // Built first: the running copy's path is the kit's bundle.
        auto scan = updatesScan({kit.runningCopyUpdate(), feedUpdate("other")}, now);
        kit.environment->noteScan(scan);
        kit.queue->runUntilIdle();
        ASSERT_EQ(kit.controller->runnableUpdates().size(), 2u);

        kit.controller->updateAll();
        ASSERT_TRUE(kit.engineSide->waitForEnqueued(1));
        EXPECT_EQ(kit.engineSide->enqueued()[0].ids, std::vector<std::string>{"other"});
        EXPECT_TRUE(kit.controller->ownUpdateTurn().isWaiting);
        EXPECT_EQ(kit.ownUpdateChecks, 0);
    }
    {
        ActionsKit kit;
        kit.build();
        int silentInstalls = 0;
        kit.gate->silentInstall = [&] { ++silentInstalls; };
        kit.environment->noteScan(updatesScan({kit.runningCopyUpdate()}, now));
        kit.queue->runUntilIdle();

        kit.controller->updateAll();
        EXPECT_EQ(silentInstalls, 1);
        EXPECT_TRUE(kit.gate->silentInstallStarted);
        EXPECT_FALSE(kit.controller->ownUpdateTurn().isWaiting);
        EXPECT_TRUE(kit.engineSide->enqueued().empty());
    }
    {
        // Alone, but a Homebrew package is being updated: the own update waits for it.
        ActionsKit kit;
        kit.build();
        int silentInstalls = 0;
        kit.gate->silentInstall = [&] { ++silentInstalls; };
        kit.environment->noteScan(updatesScan({kit.runningCopyUpdate()}, now));
        kit.queue->runUntilIdle();
        kit.controller->setHomebrewStates({{"cask:tool", HomebrewUpdateState::updating()}});

        kit.controller->updateAll();
        EXPECT_EQ(silentInstalls, 0);
        EXPECT_TRUE(kit.controller->ownUpdateTurn().isWaiting);
        EXPECT_TRUE(kit.controller->ownUpdateTurn().sawBusy);
    }
}

TEST(ControllerActions, UnbuiltLanesAndAnotherCopyEndWithASentenceOnTheRow) {
    ActionsKit kit;
    kit.build();
    auto store = feedUpdate("store");
    store.app.hasMASReceipt = true;
    auto microsoft = feedUpdate("word");
    microsoft.channel = UpdateChannel::microsoftAutoUpdate;
    auto copy = feedUpdate(std::string(kBundleIdentifier));
    copy.app.path = Url::fileUrl("/Volumes/Old/Quellmark.app");

    kit.controller->proceed(store);
    kit.controller->proceed(microsoft);
    kit.controller->proceed(copy);

    for (const auto* id : {"store", "word"}) {
        kit.expectRow(id, AppUpdateState::Kind::failed, "this install route is not available yet");
    }
    kit.expectRow(std::string(kBundleIdentifier), AppUpdateState::Kind::skipped,
                  "A second copy of Quellmark. The running one is in " +
                      kit.bundle.parent_path().string());
    EXPECT_TRUE(kit.engineSide->enqueued().empty());
}

TEST(ControllerActions, SelectionsAndTicksRunOnlyWhatIsRunnable) {
    const auto now = ManualClock::defaultStart();
    auto held = feedUpdate("held");
    held.release.downloadURL.reset();  // nothing to download: never runnable
    ActionsKit kit(updatesScan({feedUpdate("a"), feedUpdate("b"), held}, now));
    kit.build();
    kit.controller->setSelection({"a", "b", "held"});

    kit.controller->updateSelected(std::set<std::string>{});
    EXPECT_TRUE(kit.controller->runIDs().empty());

    // Only the held row ticked: nothing runs, and the ticks are not touched.
    kit.controller->setPicked("held", true);
    const auto changes = kit.changes;
    kit.controller->updatePicked();
    EXPECT_EQ(kit.changes, changes);
    EXPECT_EQ(kit.controller->picks(), std::set<std::string>{"held"});

    // The section's box completes a partly ticked section, then clears a fully ticked one.
    kit.controller->togglePicks({"a", "held"});
    EXPECT_EQ(kit.controller->picks(), (std::set<std::string>{"a", "held"}));
    kit.controller->updatePicked();
    ASSERT_TRUE(kit.engineSide->waitForEnqueued(1));
    EXPECT_EQ(kit.engineSide->enqueued()[0].ids, std::vector<std::string>{"a"});
    EXPECT_EQ(kit.controller->picks(), std::set<std::string>{"held"});
    kit.controller->togglePicks({"held"});
    EXPECT_TRUE(kit.controller->picks().empty());

    kit.controller->updateSelected(std::nullopt);
    ASSERT_TRUE(kit.engineSide->waitForEnqueued(2));
    // The fake engine reports no state, so "a" is not in flight and runs again with "b".
    EXPECT_EQ(kit.engineSide->enqueued()[1].ids, (std::vector<std::string>{"a", "b"}));
}

TEST(ControllerActions, AQueuedApplicationOpensUnlessAHomebrewRunCarriesIt) {
    auto scan = updatesScan({actionHomebrewUpdate("tool", "tool"), feedUpdate("plain")},
                           ManualClock::defaultStart());
    nlohmann::json inventory = {{"capturedAt", 0.0},
                                {"packages", {actionCask("tool", "2.0", true)}}};
    scan.homebrew = inventory.get<HomebrewInventory>();
    ActionsKit kit(scan);
    kit.build();
    kit.engineReports({{"plain", AppUpdateState::queued(1)},
                       {"tool", AppUpdateState::queued(2)}});
    EXPECT_EQ(kit.controller->openAvailability("plain"), OpenApp::Availability::available);
    EXPECT_EQ(kit.controller->openAvailability("tool"), OpenApp::Availability::available);
    EXPECT_EQ(kit.controller->openAvailability("absent"), OpenApp::Availability::available);

    kit.controller->setHomebrewStates({{"cask:tool", HomebrewUpdateState::queued()}});
    EXPECT_EQ(kit.controller->homebrewRunPackageID("tool"), std::optional<std::string>("cask:tool"));
    EXPECT_EQ(kit.controller->openAvailability("tool"), OpenApp::Availability::beingUpdated);
    EXPECT_EQ(kit.controller->openAvailability("plain"), OpenApp::Availability::available);
}

}  // namespace
}  // namespace quellmark
