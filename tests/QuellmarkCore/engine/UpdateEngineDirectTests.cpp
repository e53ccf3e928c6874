#include <algorithm>
#include <fstream>

#include "QuellmarkCore/install/BundleVersionSnapshot.hpp"
#include "QuellmarkCore/preferences/StoredValues.hpp"
#include "UpdateEngineTestWorld.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

// An engine whose queue never starts, so the test places items where it wants them.
struct DirectBed {
    EngineWorld world;
    UpdateEngine engine{engineDeps(world)};

    explicit DirectBed(const std::vector<AvailableUpdate>& updates,
                       const EnginePolicy& policy = EnginePolicy::interactive()) {
        engine.runPause()->pause();
        engine.enqueue(updates, policy);
    }
};

TEST(UpdateEngineDirect, InstallsRunOneAtATimeInArrivalOrderAndTheSlotPassesOnBeforeTheResult) {
    DirectBed bed({engineUpdate("a"), engineUpdate("b")});
    auto& world = bed.world;
    auto stream = bed.engine.stateStream();
    world.heldInstalls = {"a", "b"};
    std::vector<std::optional<std::string>> slotWhileApplying;
    EngineDoor reopened;
    world.onRelaunch = [&](const std::string&) {
        slotWhileApplying.push_back(UpdateEngineTestAccess::peekDirectInstalling(bed.engine));
        reopened.arrive();
    };
    UpdateEngineTestAccess::markQuitByEngine(bed.engine, "a");
    UpdateEngineTestAccess::makeReady(bed.engine, "a");
    UpdateEngineTestAccess::makeReady(bed.engine, "b");

    world.installDoor("a").waitForArrivals(1);
    EXPECT_EQ(bed.engine.states().at("a"), AppUpdateState::plain(Kind::installingStoppable));
    EXPECT_EQ(bed.engine.states().at("b"), AppUpdateState::plain(Kind::readyToInstall));
    EXPECT_EQ(UpdateEngineTestAccess::directReady(bed.engine), std::vector<std::string>{"b"});

    world.installDoor("a").open();
    world.installDoor("b").waitForArrivals(1);
    // "b" held the slot once the answer for "a" was applied (its reopening follows it, once the
    // engine let go of its lock).
    reopened.waitForArrivals(1);
    EXPECT_EQ(slotWhileApplying, std::vector<std::optional<std::string>>{"b"});
    world.installDoor("b").open();
    engineAwait(stream, [](const AppUpdateStates& s) {
        return s.at("a").isTerminal() && s.at("b").isTerminal();
    });
    world.mutationsNoted.waitForArrivals(2);  // each told once its answer was applied
    EXPECT_EQ(bed.engine.states().at("a"), AppUpdateState::installed("2.1", true));
    const auto calls = world.callsMade();
    EXPECT_EQ(calls, (std::vector<std::string>{"install:a", "install:b"}));
    std::lock_guard lock(world.mutex);
    ASSERT_EQ(world.intents.size(), 2u);
    EXPECT_EQ(world.intents[0].second, InstallIntent{});
    // The slot passes on before the answer for "a" is applied, so "b" may finish first.
    auto mutated = world.mutated;
    std::sort(mutated.begin(), mutated.end());
    EXPECT_EQ(mutated, (std::vector<std::string>{"a", "b"}));
}

TEST(UpdateEngineDirect, AStopBeforeTheStartCancelsWithoutTheInstallerAndAGoneItemFreesTheSlot) {
    DirectBed bed({engineUpdate("a"), engineUpdate("b")});
    auto stream = bed.engine.stateStream();
    UpdateEngineTestAccess::markQuitByEngine(bed.engine, "a");
    UpdateEngineTestAccess::item(bed.engine, "a").payload = "/staging/a/Payload.app";
    // "a" holds the slot, its task not yet running: cancelling requests its stop.
    UpdateEngineTestAccess::stage(bed.engine, "a", AppUpdateState::plain(Kind::readyToInstall),
                                  Lane::directInstalling, std::make_shared<InstallStop>());
    bed.engine.cancel("a");
    UpdateEngineTestAccess::runDirectInstall(bed.engine, "a");
    EXPECT_EQ(bed.engine.states().at("a"), AppUpdateState::plain(Kind::cancelled));
    EXPECT_EQ(bed.world.relaunched, std::vector<std::string>{"a"});
    EXPECT_TRUE(bed.world.callsMade().empty());
    EXPECT_FALSE(UpdateEngineTestAccess::peekDirectInstalling(bed.engine));

    // An item without a payload only gives the slot back; its state stays.
    UpdateEngineTestAccess::stage(bed.engine, "b", AppUpdateState::plain(Kind::readyToInstall),
                                  Lane::directInstalling, std::make_shared<InstallStop>());
    UpdateEngineTestAccess::runDirectInstall(bed.engine, "b");
    EXPECT_EQ(bed.engine.states().at("b"), AppUpdateState::plain(Kind::readyToInstall));
    EXPECT_FALSE(UpdateEngineTestAccess::peekDirectInstalling(bed.engine));
    EXPECT_TRUE(bed.world.callsMade().empty());
}

struct ResultRow {
    const char* name;
    InstallResult result;
    AppUpdateState expected;
    bool rollback = false;
    std::optional<std::string> landedVersion = std::nullopt;  // what the bundle reads afterwards
    bool identifierChange = false;  // a change to "com.new.app" was recorded and accepted
    bool satisfied = false;
    bool reopened = true;
    std::optional<std::string> nextAction = std::nullopt;
    std::optional<ReleaseRefusal> remembered = std::nullopt;
};

TEST(UpdateEngineDirect, EachInstallerAnswerEndsTheUpdateAsItsTableSays) {
    using R = InstallResult;
    using A = AppUpdateState;
    const std::string putBack = "Your app was put back as it was. Try again, or install by hand";
    const std::string checkFirst =
        "Check the app in your Applications folder before anything "
        "else. If it is missing, the backup named above is the copy "
        "to restore";
    const auto differentApp = IdentifierChange::refusalSummary(
        engineUpdate("app").app.displayName(), "com.new.app",
        IdentifierChangeVerdict{IdentifierChangeVerdict::DifferentDeveloper{}});
    const std::vector<ResultRow> rows = {
        {"installed", R{R::Installed{"2.1"}}, A::installed("2.1", true), false, "2.1"},
        {"installed, but the bundle still reads the old version", R{R::Installed{"2.1"}},
         A::installed("2.1", true), false, "1.0", false, true},
        {"installed, a rollback reading the old version", R{R::Installed{"2.1"}},
         A::installed("2.1", true), true, "1.0"},
        {"installed under an accepted identifier", R{R::Installed{"2.1"}},
         A::installed("2.1", true), false, "2.1", true},
        {"unchanged",
         R{R::InstalledWithoutVersionChange{"1.0"}},
         A::installedUnchanged("1.0"),
         false,
         {},
         false,
         true},
        {"unchanged rollback to the offered version", R{R::InstalledWithoutVersionChange{"2.1.0"}},
         A::installed("2.1.0", true), true},
        {"unchanged rollback to another version", R{R::InstalledWithoutVersionChange{"1.5"}},
         A::installedUnchanged("1.5"), true},
        {"identity changed: the person decides",
         R{R::BlockedByIdentityChange{"T1", "T2"}},
         A::waitingOnDecision("T1", "T2"),
         false,
         {},
         false,
         false,
         false},
        {"identity changed after an identifier change",
         R{R::BlockedByIdentityChange{"T1", "T2"}},
         A::failed(differentApp, false),
         false,
         {},
         true,
         false,
         true,
         "Download this update from the developer instead",
         ReleaseRefusal::differentApp},
        {"rolled back",
         R{R::FailedAndRolledBack{"the copy failed", true}},
         A::failed("the copy failed", false),
         false,
         {},
         false,
         false,
         true,
         putBack},
        {"not put back",
         R{R::FailedAndRolledBack{"the copy failed", false}},
         A::failed("the copy failed", false),
         false,
         {},
         false,
         false,
         true,
         checkFirst},
        {"running", R{R::SkippedRunning{}}, A::skipped(AppUpdateState::SkipReason::stillOpen)},
        {"stopped", R{R::Stopped{}}, A::plain(Kind::cancelled)},
        {"the vendor's installer is needed", R{R::RequiresVendorInstaller{"/staging/Setup.app"}},
         A::failed("this install route is not available yet", false)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto update = engineUpdate("app");
        update.isRollback = row.rollback;
        DirectBed bed({update});
        auto& world = bed.world;
        if (row.landedVersion) {
            world.installedNow = update.app;
            world.installedNow->shortVersion = *row.landedVersion;
        }
        UpdateEngineTestAccess::stage(bed.engine, "app",
                                      AppUpdateState::plain(Kind::installingStoppable), Lane::none);
        UpdateEngineTestAccess::markQuitByEngine(bed.engine, "app");
        {
            auto& item = UpdateEngineTestAccess::item(bed.engine, "app");
            item.payload = "/staging/app/Payload.app";
            item.payloadAssessed = true;
            if (row.identifierChange) {
                item.identifierChange = IdentifierChange{"app", "com.new.app", "TEAM"};
                item.identifierChangeAccepted = true;
            }
        }
        UpdateEngineTestAccess::applyInstallResult(bed.engine, "app", row.result);

        EXPECT_EQ(bed.engine.states().at("app"), row.expected);
        EXPECT_EQ(world.satisfied.size(), row.satisfied ? 1u : 0u);
        EXPECT_EQ(world.relaunched.size(), row.reopened ? 1u : 0u);
        const bool landed =
            row.expected.kind == Kind::installed || row.expected.kind == Kind::installedUnchanged;
        EXPECT_EQ(world.adopted.size(), row.identifierChange && landed ? 1u : 0u);
        if (row.nextAction) {
            EXPECT_EQ(bed.engine.diagnostics().at("app").nextAction, row.nextAction);
        }
        EXPECT_EQ(world.refusals.size(), row.remembered ? 1u : 0u);
        if (row.remembered && !world.refusals.empty()) {
            EXPECT_EQ(world.refusals[0].second.refusal, *row.remembered);
        }
        if (std::holds_alternative<R::RequiresVendorInstaller>(row.result.value)) {
            const auto& item = UpdateEngineTestAccess::item(bed.engine, "app");
            EXPECT_EQ(item.strategy, UpdateStrategy::installerHandoff);
            EXPECT_EQ(item.payload, std::filesystem::path("/staging/Setup.app"));
            EXPECT_FALSE(item.payloadAssessed);
        }
    }
}

TEST(UpdateEngineDirect, AnAcceptedIdentifierIsAdoptedBeforeTheStateAndPassedToTheInstaller) {
    DirectBed bed({engineUpdate("app")});
    auto stream = bed.engine.stateStream();
    {
        auto& item = UpdateEngineTestAccess::item(bed.engine, "app");
        item.identifierChange = IdentifierChange{"app", "com.new.app", "TEAM"};
        item.identifierChangeAccepted = true;
        item.trustOverridden = true;
    }
    bed.world.engine = &bed.engine;
    UpdateEngineTestAccess::makeReady(bed.engine, "app");
    engineAwait(stream, engineHas("app", Kind::installed));
    std::lock_guard lock(bed.world.mutex);
    ASSERT_EQ(bed.world.intents.size(), 1u);
    const auto& intent = bed.world.intents[0].second;
    EXPECT_EQ(intent.acceptedIdentifier, "com.new.app");
    EXPECT_TRUE(intent.trustOverridden);
    EXPECT_EQ(bed.world.adopted,
              (std::vector<std::pair<std::string, std::string>>{{"app", "com.new.app"}}));
    // Adopted while the install was still under way, before the landed state was set.
    EXPECT_EQ(bed.world.statesAtAdoption,
              std::vector<AppUpdateState>{AppUpdateState::plain(Kind::installingStoppable)});
}

struct DifferentAppRow {
    const char* name;
    UpdateChannel channel;
    bool matchedOnName;
    std::string found;
    std::optional<std::string> token;
};

TEST(UpdateEngineDirect, AnotherAppIsRefusedAndRememberedWithACaskTokenOnlyWhenItNamedItself) {
    const std::vector<DifferentAppRow> rows = {
        {"cask matched on its name", UpdateChannel::homebrew, true, "com.other", "editor"},
        {"cask matched otherwise", UpdateChannel::homebrew, false, "com.other", {}},
        {"unreadable payload", UpdateChannel::homebrew, true, "unreadable", {}},
        {"payload without an identifier",
         UpdateChannel::homebrew,
         true,
         "quellmark.unidentified.editor",
         {}},
        {"not Homebrew", UpdateChannel::curated, true, "com.other", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto update = engineUpdate("app", std::nullopt, row.channel);
        update.release.homebrewCaskToken = "editor";
        update.release.homebrewMatchedOnName = row.matchedOnName;
        DirectBed bed({update});
        UpdateEngineTestAccess::markQuitByEngine(bed.engine, "app");
        const IdentifierChangeVerdict verdict{IdentifierChangeVerdict::Unproven{}};
        UpdateEngineTestAccess::refuseAsDifferentApp(bed.engine, "app", row.found, verdict);

        EXPECT_EQ(bed.engine.states().at("app"),
                  AppUpdateState::failed(IdentifierChange::refusalSummary(update.app.displayName(),
                                                                          row.found, verdict),
                                         false));
        const auto diagnostic = bed.engine.diagnostics().at("app");
        EXPECT_EQ(diagnostic.stage, UpdateRunDiagnostic::Stage::verify);
        EXPECT_EQ(diagnostic.technicalDetail, "the payload identifies itself as " + row.found + "");
        ASSERT_EQ(bed.world.refusals.size(), 1u);
        RefusedRelease expected;
        expected.refusal = ReleaseRefusal::differentApp;
        expected.version = "2.1";
        expected.identifierJudged = true;
        expected.install4jApplicationJudged = true;
        expected.caskToken = row.token;
        EXPECT_EQ(bed.world.refusals[0].second, expected);
        EXPECT_EQ(bed.world.relaunched, std::vector<std::string>{"app"});
    }

    DirectBed bed({engineUpdate("app")});
    UpdateEngineTestAccess::item(bed.engine, "app").identifierChange =
        IdentifierChange{"app", "com.new.app", "TEAM"};
    UpdateEngineTestAccess::refuseRenameForAdministrator(bed.engine, "app");
    const auto diagnostic = bed.engine.diagnostics().at("app");
    EXPECT_EQ(diagnostic.summary,
              IdentifierChange::administratorRefusal(engineUpdate("app").app.displayName()));
    EXPECT_EQ(diagnostic.nextAction, IdentifierChange::administratorNextStep());
    EXPECT_EQ(diagnostic.technicalDetail, "the payload identifies itself as com.new.app");
    EXPECT_TRUE(bed.world.refusals.empty());
    // Gone items are left alone.
    UpdateEngineTestAccess::refuseRenameForAdministrator(bed.engine, "ghost");
    EXPECT_FALSE(bed.engine.states().contains("ghost"));
}

// --- Small verdicts the routes share ---

TEST(UpdateEngineVerdicts, TheInstalledBuildEndsSkippedWithWhatWasProvedAndAStopChangesNothing) {
    const BundleVersionSnapshot incoming{"2.1-beta", "77"};
    const std::string summary =
        "Already installed: the developer's download for 2.1 reports itself as 2.1-beta";
    for (const bool proved : {true, false}) {
        SCOPED_TRACE(proved ? "checksum proves the download" : "nothing to notice a change by");
        auto update = engineUpdate("app");
        update.release.sha256 = proved ? std::optional<std::string>("ABCDEF") : std::nullopt;
        DirectBed bed({update});
        UpdateEngineTestAccess::markQuitByEngine(bed.engine, "app");
        UpdateEngineTestAccess::item(bed.engine, "app").artifact = DownloadedArtifact(
            Url::fileUrl("/staging/app.zip"), ArchiveFormat::zip, 10, "abcdef", {}, false, {});
        UpdateEngineTestAccess::concludeAsTheInstalledBuild(bed.engine, update, incoming);

        EXPECT_EQ(bed.engine.states().at("app"), AppUpdateState::skipped(summary));
        const auto diagnostic = bed.engine.diagnostics().at("app");
        EXPECT_EQ(diagnostic.outcome, UpdateRunDiagnostic::Outcome::continued);
        EXPECT_EQ(diagnostic.stage, UpdateRunDiagnostic::Stage::verify);
        EXPECT_EQ(diagnostic.summary, summary);
        EXPECT_EQ(diagnostic.nextAction,
                  proved ? "This Mac already has that build, so there is nothing to install. "
                           "Quellmark offers 2.1 again when that download changes"
                         : "This Mac already has that build, so there is nothing to install. "
                           "The server gave Quellmark no way to notice that download changing, "
                           "so 2.1 stays on offer");
        EXPECT_EQ(diagnostic.technicalDetail, "same signature");
        ASSERT_EQ(bed.world.refusals.size(), proved ? 1u : 0u);
        if (proved) {
            EXPECT_EQ(bed.world.refusals[0].second.refusal, ReleaseRefusal::alreadyInstalled);
            EXPECT_TRUE(bed.world.refusals[0].second.installedBuild);
        }
        EXPECT_EQ(bed.world.relaunched, std::vector<std::string>{"app"});
    }

    DirectBed bed({engineUpdate("app")});
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(UpdateEngineTestAccess::concludeAsTheInstalledBuild(
                     bed.engine, engineUpdate("app"), incoming, stopped.get_token()),
                 CancelledError);
    EXPECT_EQ(bed.engine.states().at("app"), AppUpdateState::queued(1));
    EXPECT_FALSE(bed.engine.diagnostics().contains("app"));
    // An item forgotten meanwhile: nothing at all.
    UpdateEngineTestAccess::concludeAsTheInstalledBuild(bed.engine, engineUpdate("ghost"),
                                                        incoming);
    EXPECT_FALSE(bed.engine.states().contains("ghost"));
}

TEST(UpdateEngineVerdicts, IntegrityReviewPinAndHashes) {
    auto update = engineUpdate("app");
    EXPECT_FALSE(UpdateEngineTestAccess::hasIndependentIntegrity(update));
    update.release.edSignature = "c2ln";
    EXPECT_FALSE(UpdateEngineTestAccess::hasIndependentIntegrity(update));  // no key to check it
    update.app.sparklePublicEDKey = "a2V5";
    EXPECT_TRUE(UpdateEngineTestAccess::hasIndependentIntegrity(update));
    auto sums = engineUpdate("app");
    sums.release.sha256 = "";
    EXPECT_FALSE(UpdateEngineTestAccess::hasIndependentIntegrity(sums));
    sums.release.sha512 = "ab";
    EXPECT_TRUE(UpdateEngineTestAccess::hasIndependentIntegrity(sums));

    UpdateEngine::WorkItem item;
    item.opensForReview = true;
    item.artifact = DownloadedArtifact(Url::fileUrl("/staging/App.pkg"), ArchiveFormat::package, 10,
                                       "abcdef", {}, false, {});
    EXPECT_EQ(UpdateEngineTestAccess::reviewPin(item, "/staging/App.pkg"), "abcdef");
    // A package found inside an unpacked disk image is not the download itself.
    EXPECT_FALSE(UpdateEngineTestAccess::reviewPin(item, "/staging/app/Inner.pkg"));
    item.opensForReview = false;
    EXPECT_FALSE(UpdateEngineTestAccess::reviewPin(item, "/staging/App.pkg"));

    testing::TempDir tmp;
    const auto kept = tmp.path() / "kept.pkg";
    std::ofstream(kept) << "abc";
    const auto digests =
        UpdateEngineTestAccess::hashes({{"kept", kept}, {"deleted", tmp.path() / "gone.pkg"}});
    EXPECT_EQ(digests,
              (std::map<std::string, std::string>{
                  {"kept", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}}));
}

}  // namespace
}  // namespace quellmark
