#include "UpdateEngineTestWorld.hpp"

#include <algorithm>

#include "QuellmarkCore/downloads/DownloadError.hpp"
#include "QuellmarkCore/downloads/ExtractError.hpp"
#include "QuellmarkCore/engine/AppUpdateRowPresentation.hpp"
#include "QuellmarkCore/engine/RealDestination.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using Stage = UpdateRunDiagnostic::Stage;

// Where an item that passed every check ends with the fakes' answers.
const AppUpdateState swappedDirectly = AppUpdateState::installed("2.1", true);
const AppUpdateState administratorRouteMissing =
    AppUpdateState::failed("this install route is not available yet", false);

// Enqueues one update, lets every fake through and waits until it has ended; the engine's own
// steps for it are over when this returns.
AppUpdateState processToTheEnd(UpdateEngine& engine, EngineWorld& world,
                               const AvailableUpdate& update, const EnginePolicy& policy,
                               const std::set<std::string>& handoff = {}) {
    const auto& id = update.app.id;
    auto stream = engine.stateStream();
    engine.enqueue({update}, policy, handoff);
    engineOpenAll(world, {id});
    engineAwait(stream, [&](const AppUpdateStates& s) { return s.at(id).isTerminal(); });
    return engine.states().at(id);
}

DownloadedArtifact sharedCopy(const std::string& id, std::optional<shared_downloads::Proof> proof,
                              ArchiveFormat format = ArchiveFormat::zip) {
    return DownloadedArtifact(Url::fileUrl("/shared/shared-" + id + ".zip"), format, 10, "aa",
                              proof, false, std::nullopt);
}

// --- Failure mapping ---

struct FailureRow {
    const char* name;
    std::function<void()> downloadFails;  // empty: the download works
    std::function<void()> unpackFails;
    std::optional<std::string> nextStepOfWording;
    Stage stage;
    std::string nextAction;
    std::optional<ReleaseRefusal> remembered;
    std::optional<std::int64_t> servedLength;
    bool releaseHasSHA512 = false;
};

TEST(UpdateEngineFailureMapping, StageAndNextActionFollowTheErrorAndTheStateAndRefusalsAreKept) {
    const std::string tryAgain = "Try again, or open the app's own download page";
    const auto servedOf = [](std::int64_t length) {
        ServedFile served;
        served.contentLength = length;
        return served;
    };
    const std::vector<FailureRow> rows = {
        {"checksum mismatch in the transfer",
         [] { throw DownloadError::plain(DownloadErrorKind::checksumMismatch); }, {}, {},
         Stage::download, tryAgain, {}, {}},
        {"the same error while verifying", {},
         [] { throw DownloadError::plain(DownloadErrorKind::checksumMismatch); }, {}, Stage::verify,
         tryAgain, {}, {}},
        {"unpacking error", {}, [] { throw ExtractError::noAppFound(); }, {}, Stage::extract,
         "Download this update from the developer instead", ReleaseRefusal::noAppInDownload, {}},
        {"archive signature with a served length",
         [&] { throw SignatureFailure(servedOf(2048)); }, {}, {}, Stage::download, tryAgain,
         ReleaseRefusal::archiveSignature, 2048},
        {"archive signature of a release with a checksum",
         [&] { throw SignatureFailure(servedOf(2048)); }, {}, {}, Stage::download, tryAgain,
         ReleaseRefusal::archiveSignature, {}, true},
        {"archive signature whose served length is 0",
         [&] { throw SignatureFailure(servedOf(0)); }, {}, {}, Stage::download, tryAgain,
         ReleaseRefusal::archiveSignature, {}},
        {"the wording's own next step", [] { throw std::runtime_error("reset"); }, {},
         "Press Update again", Stage::download, "Press Update again", {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EngineWorld world;
        if (row.downloadFails) {
            world.downloadFailures["app"] = row.downloadFails;
        }
        if (row.unpackFails) {
            world.extractFailures["app"] = row.unpackFails;
        }
        auto deps = engineDeps(world);
        world.hooks.errorNextStep = [&](const UpdateEngineDependencies::Error&) {
            return row.nextStepOfWording;
        };
        UpdateEngine engine(deps);
        auto update = engineUpdate("app");
        if (row.releaseHasSHA512) {
            update.release.sha512 = "ab12";
        }
        const auto state = processToTheEnd(engine, world, update, EnginePolicy::interactive());

        ASSERT_EQ(state.kind, Kind::failed);
        const auto diagnostic = engine.diagnostics().at("app");
        EXPECT_EQ(diagnostic.stage, row.stage);
        EXPECT_EQ(diagnostic.summary, state.reason);
        EXPECT_EQ(diagnostic.nextAction, row.nextAction);
        ASSERT_TRUE(diagnostic.technicalDetail);
        EXPECT_NE(diagnostic.technicalDetail->find("download 0.0s"), std::string::npos);
        ASSERT_EQ(world.refusals.size(), row.remembered ? 1u : 0u);
        if (row.remembered) {
            const auto& record = world.refusals[0].second;
            EXPECT_EQ(record.refusal, *row.remembered);
            EXPECT_EQ(record.version, "2.1");
            const bool signature = *row.remembered == ReleaseRefusal::archiveSignature;
            EXPECT_EQ(record.servedJudged, signature ? std::optional(true) : std::nullopt);
            EXPECT_EQ(record.keyRotationJudged, signature ? std::optional(true) : std::nullopt);
            EXPECT_EQ(record.served ? record.served->contentLength : std::nullopt,
                      row.servedLength);
        }
    }
}

// --- Administrator rights ---

struct AdminRow {
    const char* name;
    EnginePolicy policy;
    std::string url;
    bool handoff;
    bool needsAdmin;
    bool waitsForYou;
    bool placeGone = false;  // the recorded bundle is not on this machine
};

TEST(UpdateEngineProcessing, AnUnattendedRunLeavesWhatNeedsThePasswordBeforeDownloading) {
    const auto background = EnginePolicy::background();
    const std::vector<AdminRow> rows = {
        {"package, unattended", background, "https://example.com/App.pkg", false, false, true},
        {"package handed to its installer", background, "https://example.com/App.pkg", true,
         false, false},
        {"swap that needs rights, unattended", background, "https://example.com/App.zip", false,
         true, true},
        {"swap without rights, unattended", background, "https://example.com/App.zip", false,
         false, false},
        {"swap that needs rights, in person", EnginePolicy::interactive(),
         "https://example.com/App.zip", false, true, false, true},
        {"address without an extension", EnginePolicy::interactive(),
         "https://example.com/download", false, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EngineWorld world;
        world.needsAdmin = row.needsAdmin;
        UpdateEngine engine(engineDeps(world), 1);
        auto stream = engine.stateStream();
        std::set<std::string> handoff;
        if (row.handoff) {
            handoff.insert("app");
        }
        engine.enqueue({engineUpdate("app", row.url), engineUpdate("next")}, row.policy, handoff);
        engineOpenAll(world, {"app", "next"});
        // The one download slot comes back however "app" ends, so "next" runs too.
        auto states = engineAwait(stream, [](const AppUpdateStates& s) {
            return s.at("app").isTerminal() && s.at("next").isTerminal();
        });
        if (row.waitsForYou) {
            EXPECT_EQ(states.at("app"),
                      AppUpdateState::skipped(AppUpdateState::SkipReason::waitsForYou));
            for (const auto& call : world.callsMade()) {
                EXPECT_EQ(call.find(":app"), std::string::npos) << call;
            }
        } else if (row.placeGone) {
            // Where root would be sent is settled before anything is downloaded.
            const auto gone = real_destination::sentence(real_destination::Refusal::notFound);
            EXPECT_EQ(states.at("app"), AppUpdateState::failed(gone.summary, false));
            for (const auto& call : world.callsMade()) {
                EXPECT_EQ(call.find("download:app"), std::string::npos) << call;
            }
        } else {
            EXPECT_EQ(states.at("app"), row.needsAdmin ? administratorRouteMissing : swappedDirectly);
        }
    }
}

// --- A running application ---

struct QuitRow {
    const char* name;
    EnginePolicy policy;
    bool alwaysForceQuits;
    bool quitWorks;
    bool forceQuitWorks;
    std::vector<std::string> calls;  // up to the end of the quitting
    std::optional<AppUpdateState::SkipReason> skipped = std::nullopt;
    std::optional<std::string> refusedSummary = std::nullopt;
    bool forceQuitOffered = false;
    bool reopened = false;
};

TEST(UpdateEngineProcessing, ARunningAppIsQuitAsThePolicyAllowsOrTheItemEnds) {
    const std::string name = engineUpdate("app").app.displayName();
    const auto quitNoFurther = std::vector<std::string>{"stopOwnInstaller:app", "quit:app",
                                                        "shared:app", "download:app"};
    const std::vector<QuitRow> rows = {
        {"left open by a scheduled run", EnginePolicy::scheduled(), false, true, false, {},
         AppUpdateState::SkipReason::installsOnQuit},
        {"left open by an unattended run", EnginePolicy::background(), false, true, false, {},
         AppUpdateState::SkipReason::stillOpen},
        {"quits when asked", EnginePolicy::interactive(), false, true, false, quitNoFurther, {}, {},
         false, true},
        {"force quit by the run", EnginePolicy::forceQuit(), false, false, true,
         {"stopOwnInstaller:app", "forceQuit:app", "shared:app", "download:app"}, {}, {}, false,
         true},
        {"always force quit when unattended", EnginePolicy::background(), true, false, true,
         {"stopOwnInstaller:app", "quit:app", "forceQuit:app", "shared:app", "download:app"}, {},
         {}, false, true},
        {"refuses to quit", EnginePolicy::interactive(), false, false, false,
         {"stopOwnInstaller:app", "quit:app", "menuBar:app", "processes:app"}, {},
         AppUpdateRowPresentation::quitRefusedSummary(name), true},
        {"still open after the second, forced attempt", EnginePolicy::interactive(), true, false,
         false, {"stopOwnInstaller:app", "quit:app", "forceQuit:app", "menuBar:app"}, {},
         QuitRefusal::forcedSummary(name), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EngineWorld world;
        world.running = {"app"};
        world.alwaysForceQuits = row.alwaysForceQuits;
        world.quitWorks = row.quitWorks;
        world.forceQuitWorks = row.forceQuitWorks;
        world.processes = {41, 42};
        UpdateEngine engine(engineDeps(world));
        auto update = engineUpdate("app");
        update.release.buildVersion = "210";
        const auto state = processToTheEnd(engine, world, update, row.policy);

        auto calls = world.callsMade();
        calls.resize(std::min(calls.size(), row.calls.size()));
        EXPECT_EQ(calls, row.calls);
        EXPECT_EQ(world.relaunched.size(), row.reopened ? 1u : 0u);
        if (row.skipped) {
            EXPECT_EQ(state, AppUpdateState::skipped(*row.skipped));
        } else if (row.refusedSummary) {
            EXPECT_EQ(state, AppUpdateState::failed(*row.refusedSummary, false));
            const auto diagnostic = engine.diagnostics().at("app");
            EXPECT_EQ(diagnostic.stage, Stage::install);
            EXPECT_EQ(diagnostic.nextAction, AppUpdateRowPresentation::quitRefusedNextAction(
                                                 name, true, row.forceQuitOffered));
            if (row.forceQuitOffered) {
                EXPECT_EQ(diagnostic.quitRefused,
                          (QuitRefusal::Refused{"2.1", "210", {41, 42}}));
            } else {
                EXPECT_FALSE(diagnostic.quitRefused);
            }
        } else {
            EXPECT_EQ(state, swappedDirectly);
        }
    }
}

// --- The shared download folder ---

struct SharedRow {
    const char* name;
    DownloadedArtifact copy;
    Payload classified;
    TrustDecision trust;
    std::vector<std::string> calls;
    /// The states the operations saw, in order.
    std::vector<AppUpdateState> seen;
};

TEST(UpdateEngineProcessing, ASharedCopyIsTakenWhenItsProofOrItsUnpackingHoldsElseDownloaded) {
    using Proof = shared_downloads::Proof;
    const auto unpacking = AppUpdateState::verifying(VerifyStage::unpacking);
    const auto checking = AppUpdateState::verifying(VerifyStage::checkingSignature);
    const auto fresh = AppUpdateState::downloading();
    const Payload same{Payload::Replacement{}};
    const Payload other{Payload::Mismatch{"com.other"}};
    const TrustDecision allowed{TrustDecision::Allowed{}};
    const std::vector<SharedRow> rows = {
        {"pinned by its checksum", sharedCopy("app", Proof::checksum), same, allowed,
         {"shared:app", "extract shared-app.zip:app"},
         {fresh, unpacking}},
        {"sized, and passes when unpacked", sharedCopy("app", Proof::declaredSize), same, allowed,
         {"shared:app", "extract shared-app.zip:app", "classify:app", "trust:app"},
         {fresh, unpacking, unpacking, checking}},
        {"sized, but holds another app", sharedCopy("app", Proof::servedSize), other, allowed,
         {"shared:app", "extract shared-app.zip:app", "classify:app", "download:app",
          "extract app.zip:app"},
         {fresh, unpacking, unpacking, fresh, unpacking}},
        {"sized, but signed worse", sharedCopy("app", Proof::declaredSize), same,
         TrustDecision{TrustDecision::Downgrade{}},
         {"shared:app", "extract shared-app.zip:app", "classify:app", "trust:app", "download:app",
          "extract app.zip:app"},
         {fresh, unpacking, unpacking, checking, fresh, unpacking}},
        {"a sized package is never unpacked to test it",
         sharedCopy("app", Proof::declaredSize, ArchiveFormat::package), same, allowed,
         {"shared:app", "download:app", "extract app.zip:app"},
         {fresh, fresh, unpacking}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EngineWorld world;
        world.sharedCopies.emplace("app", row.copy);
        world.classified = row.classified;
        world.trust = row.trust;
        // The fresh download is the app, signed as it should be.
        world.onDownload = [&](const std::string&, const UpdateEngineDependencies::Progress&) {
            world.classified = same;
            world.trust = allowed;
        };
        UpdateEngine engine(engineDeps(world));
        world.engine = &engine;
        const auto state = processToTheEnd(engine, world, engineUpdate("app"),
                                           EnginePolicy::interactive());
        EXPECT_EQ(state, swappedDirectly);
        // Then the payload is checked and swapped.
        auto calls = row.calls;
        calls.insert(calls.end(), {"classify:app", "trust:app", "install:app"});
        EXPECT_EQ(world.callsMade(), calls);
        std::vector<AppUpdateState> seen;
        for (const auto& entry : world.statesSeen) {
            seen.push_back(entry.second);
        }
        auto states = row.seen;
        states.insert(states.end(), {unpacking, checking,
                                     AppUpdateState::plain(Kind::installingStoppable)});
        EXPECT_EQ(seen, states);
        // The item keeps the copy it went on with, and the payload that was checked.
        const auto& item = UpdateEngineTestAccess::item(engine, "app");
        const bool downloaded = row.calls.back() == "extract app.zip:app";
        ASSERT_TRUE(item.artifact);
        EXPECT_EQ(item.artifact->sharedProof().has_value(), !downloaded);
        EXPECT_EQ(item.payload, std::filesystem::path("/staging/app/Payload.app"));
    }
}

// --- Reopening a quit application ---

struct ReopenRow {
    const char* name;
    UpdateChannel channel;
    bool runnerPending;
    bool runningAgain;
    bool reopened;
};

TEST(UpdateEngineProcessing, ACancelledItemReopensTheAppItQuitUnlessARunnerOrTheAppItselfDoes) {
    const std::vector<ReopenRow> rows = {
        {"quit by the engine", UpdateChannel::curated, false, false, true},
        {"a store or vendor runner still acts", UpdateChannel::curated, true, false, false},
        {"Microsoft AutoUpdate already reopened it", UpdateChannel::microsoftAutoUpdate, false,
         true, false},
        {"Microsoft AutoUpdate, still closed", UpdateChannel::microsoftAutoUpdate, false, false,
         true},
        {"running again, another channel", UpdateChannel::curated, false, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EngineWorld world;
        UpdateEngine engine(engineDeps(world));
        auto stream = engine.stateStream();
        engine.enqueue({engineUpdate("app", std::nullopt, row.channel)},
                       EnginePolicy::interactive());
        world.downloadDoor("app").waitForArrivals(1);
        {
            auto& item = UpdateEngineTestAccess::item(engine, "app");
            item.quitByEngine = true;
            item.runnerPending = row.runnerPending;
        }
        if (row.runningAgain) {
            world.running.insert("app");
        }
        engine.cancel("app");
        engineAwait(stream, engineHas("app", Kind::cancelled));
        engine.states();
        EXPECT_EQ(world.relaunched.size(), row.reopened ? 1u : 0u);
        EXPECT_EQ(UpdateEngineTestAccess::item(engine, "app").relaunchDeferred, row.runnerPending);
        EXPECT_FALSE(engine.diagnostics().contains("app"));
    }
}

// --- Payloads in use ---

struct PayloadRow {
    const char* id;
    AppUpdateState state;
    UpdateStrategy strategy;
    bool payloadOnDisk;
    bool inUse;
};

TEST(UpdateEnginePayloads, InUseWhileUnderWayParkedOrHandedOff) {
    quellmark::testing::TempDir folder;
    const auto onDisk = folder.write("Installer.pkg", "x");
    const auto handoff = UpdateStrategy::installerHandoff;
    const auto swap = UpdateStrategy::directSwap;
    const std::vector<PayloadRow> rows = {
        {"queued", AppUpdateState::queued(1), swap, false, true},
        {"decision", AppUpdateState::waitingOnDecision("T1", "T2"), swap, false, true},
        {"vendor", AppUpdateState::plain(Kind::waitingOnInstaller), handoff, true, true},
        {"parked", AppUpdateState::failed("no", true), handoff, true, true},
        {"parked-cancelled", AppUpdateState::plain(Kind::cancelled), handoff, true, true},
        {"parked-gone", AppUpdateState::failed("no", true), handoff, false, false},
        {"failed-closed", AppUpdateState::failed("no", false), handoff, true,
         false},
        {"handed-off", AppUpdateState::installed("2.1", true), handoff, false, true},
        {"swapped", AppUpdateState::installed("2.1", true), swap, true, false},
        {"skipped", AppUpdateState::skipped("no"), swap, true, false},
    };
    EngineWorld world;
    UpdateEngine engine(engineDeps(world));
    engine.runPause()->pause();
    std::set<std::string> expected;
    for (const auto& row : rows) {
        engine.enqueue({engineUpdate(row.id)}, EnginePolicy::interactive());
        auto& item = UpdateEngineTestAccess::item(engine, row.id);
        item.strategy = row.strategy;
        item.payload = row.payloadOnDisk ? onDisk : folder / "Gone.pkg";
        if (row.state.kind != Kind::queued) {
            UpdateEngineTestAccess::stage(engine, row.id, row.state, Lane::none);
        }
        if (row.inUse) {
            expected.insert(row.id);
        }
    }
    EXPECT_EQ(engine.payloadsInUse(), expected);

    std::set<std::string> handed;
    EXPECT_EQ(engine.reclaimPayloads([&](const std::set<std::string>& inUse) { handed = inUse; }),
              expected);
    EXPECT_EQ(handed, expected);
}

TEST(UpdateEnginePayloads, ReclaimingDeletesWithoutTheLockAndStartsNothingMeanwhile) {
    EngineWorld world;
    UpdateEngine engine(engineDeps(world));
    auto stream = engine.stateStream();
    std::optional<AppUpdateState> lateWhileDeleting;
    const auto inUse = engine.reclaimPayloads([&](const std::set<std::string>& kept) {
        EXPECT_TRUE(kept.empty());
        // Reading the engine here would throw if the deletion ran under its lock.
        engine.enqueue({engineUpdate("late")}, EnginePolicy::interactive());
        lateWhileDeleting = engine.states().at("late");
    });
    EXPECT_TRUE(inUse.empty());
    EXPECT_EQ(lateWhileDeleting, AppUpdateState::queued(1));
    EXPECT_EQ(engine.states().at("late").kind, Kind::downloading);
    EXPECT_EQ(engine.payloadsInUse(), std::set<std::string>{"late"});
    engineOpenAll(world, {"late"});
    engineAwait(stream, engineHas("late", Kind::installed));
}

// --- A paused run released for quitting ---

TEST(UpdateEngineOutcomes, AHeldRunReleasedForQuitReopensQuitAppsAndStartsNothingMore) {
    EngineWorld world;
    UpdateEngine engine(engineDeps(world), 2);
    auto stream = engine.stateStream();
    engine.enqueue({engineUpdate("a"), engineUpdate("b"), engineUpdate("c")},
                   EnginePolicy::interactive());
    world.downloadDoor("a").waitForArrivals(1);
    world.downloadDoor("b").waitForArrivals(1);
    for (const char* id : {"a", "b"}) {
        UpdateEngineTestAccess::item(engine, id).quitByEngine = true;
    }
    UpdateEngineTestAccess::item(engine, "b").runnerPending = true;

    engine.releaseHeldRunForQuit(true);  // not paused: nothing happens
    EXPECT_TRUE(world.relaunched.empty());

    engine.runPause()->pause();
    engine.pauseChanged();
    engine.releaseHeldRunForQuit(true);
    EXPECT_EQ(world.relaunched, std::vector<std::string>{"a"});
    EXPECT_TRUE(UpdateEngineTestAccess::item(engine, "b").relaunchDeferred);

    engine.runPause()->resume();
    engine.pauseChanged();
    engineOpenAll(world, {"a", "b"});
    engineAwait(stream, [](const AppUpdateStates& s) {
        return s.at("a").isTerminal() && s.at("b").isTerminal();
    });
    EXPECT_EQ(engine.states().at("c"), AppUpdateState::queued(1));  // never started
}

// --- Failures and landed installs on record ---

TEST(UpdateEngineOutcomes, AFailureKeepsACleanDetailAndOneForAGoneItemNamesTheCuratedChannel) {
    EngineWorld world;
    UpdateEngine engine(engineDeps(world));
    engine.runPause()->pause();
    engine.enqueue({engineUpdate("app", std::nullopt, UpdateChannel::sparkle)},
                   EnginePolicy::interactive());
    UpdateEngineTestAccess::fail(engine, "app", " \n\t ");
    auto diagnostic = engine.diagnostics().at("app");
    EXPECT_EQ(diagnostic.provider, UpdateChannel::sparkle);
    EXPECT_FALSE(diagnostic.technicalDetail);
    EXPECT_EQ(engine.states().at("app"), AppUpdateState::failed("It broke", false));

    UpdateEngineTestAccess::fail(engine, "ghost", std::string(5000, 'x'));
    diagnostic = engine.diagnostics().at("ghost");
    EXPECT_EQ(diagnostic.provider, UpdateChannel::curated);
    EXPECT_EQ(diagnostic.technicalDetail, std::string(4096, 'x'));
}

TEST(UpdateEngineOutcomes, TheAllowedSourcesFailureRemembersTheRefusalAndReopensTheApp) {
    EngineWorld world;
    UpdateEngine engine(engineDeps(world));
    engine.runPause()->pause();
    engine.enqueue({engineUpdate("app")}, EnginePolicy::interactive());
    UpdateEngineTestAccess::markQuitByEngine(engine, "app");
    EXPECT_FALSE(UpdateEngineTestAccess::failForAllowedSources(engine, "app", std::nullopt));
    EXPECT_FALSE(UpdateEngineTestAccess::failForAllowedSources(engine, "ghost",
                                                               AllowedSourcesRefusal{true}));
    EXPECT_EQ(engine.states().at("app"), AppUpdateState::queued(1));
    EXPECT_TRUE(world.refusals.empty());

    world.now = 103;
    UpdateEngineTestAccess::stage(engine, "app", AppUpdateState::verifying(VerifyStage::assessing),
                                  Lane::none);
    world.now = 104.5;
    const AllowedSourcesRefusal refusal{true};
    EXPECT_TRUE(UpdateEngineTestAccess::failForAllowedSources(engine, "app", refusal));
    EXPECT_EQ(engine.states().at("app"), AppUpdateState::failed(refusal.sentence(), false));
    const auto diagnostic = engine.diagnostics().at("app");
    EXPECT_EQ(diagnostic.stage, Stage::verify);
    EXPECT_EQ(diagnostic.nextAction, refusal.nextStep());
    EXPECT_EQ(diagnostic.technicalDetail, "verify 1.5s");
    ASSERT_EQ(world.refusals.size(), 1u);
    EXPECT_EQ(world.refusals[0].second.refusal, ReleaseRefusal::appStoreOnly);
    EXPECT_EQ(world.refusals[0].second.version, "2.1");
    EXPECT_EQ(world.relaunched, std::vector<std::string>{"app"});
}

struct LandedRow {
    const char* name;
    std::optional<shared_downloads::Proof> sharedProof;  // nullopt: downloaded here
    bool hasArtifact;
    std::optional<KeptDownloadOutcome> kept;
    std::optional<std::string> rootNote;
    bool finishedStage;
    std::optional<std::string> detail;  // nullopt: the earlier diagnostic stays
    std::optional<std::string> nextAction;
    bool offeredToShare;
};

TEST(UpdateEngineOutcomes, ALandedInstallKeepsOrSharesItsDownloadAndTellsWhatThereIsToTell) {
    using Kept = KeptDownloadOutcome;
    const std::vector<LandedRow> rows = {
        {"nothing to tell", {}, false, {}, {}, false, {}, {}, false},
        {"kept and offered to the shared folder", {}, true,
         Kept{Kept::Kind::kept, "/Downloads/app.zip", ""}, {}, false,
         "Download kept as /Downloads/app.zip", {}, true},
        {"taken from the shared folder, keeping failed", shared_downloads::Proof::checksum, true,
         Kept{Kept::Kind::failed, "", "disk full"}, {}, true,
         "Could not keep the download: disk full\nverify 2.0s",
         "The download could not be kept. Check the folder under Downloads in Settings", false},
        {"Finder metadata ignored", {}, false, {}, "finder-metadata-ignored", false,
         "Finder metadata on the new copy was ignored. Its signature was still verified.", {},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EngineWorld world;
        world.kept = row.kept;
        UpdateEngine engine(engineDeps(world));
        engine.runPause()->pause();
        engine.enqueue({engineUpdate("app")}, EnginePolicy::interactive());
        engine.noteContinuation("app", Stage::download, "Earlier", std::nullopt, "  before  ");
        const auto earlier = engine.diagnostics().at("app");
        EXPECT_EQ(earlier.outcome, UpdateRunDiagnostic::Outcome::continued);
        EXPECT_EQ(earlier.technicalDetail, "before");
        if (row.hasArtifact) {
            UpdateEngineTestAccess::item(engine, "app").artifact =
                sharedCopy("app", row.sharedProof);
        }
        UpdateEngineTestAccess::item(engine, "app").rootNote = row.rootNote;
        if (row.finishedStage) {
            UpdateEngineTestAccess::stage(engine, "app",
                                          AppUpdateState::verifying(VerifyStage::unpacking),
                                          Lane::none);
            world.now = 102;
        }
        UpdateEngineTestAccess::stage(engine, "app", AppUpdateState::installed("2.1", true),
                                      Lane::none);
        const auto diagnostic = engine.diagnostics().at("app");
        if (!row.detail) {
            EXPECT_EQ(diagnostic, earlier);
        } else {
            EXPECT_EQ(diagnostic, UpdateRunDiagnostic::continued(Stage::install,
                                                                 UpdateChannel::curated,
                                                                 "Installed", row.nextAction,
                                                                 row.detail));
        }
        EXPECT_EQ(world.offeredToShare.size(), row.offeredToShare ? 1u : 0u);
    }
}

struct HelperRow {
    const char* name;
    PrivilegedHelperDeclaration helper;
    AppUpdateState endedIn;
    UpdateStrategy strategy = UpdateStrategy::directSwap;
    bool quitByEngine = false;
    bool running = false;
    std::string bundleID = "com.example.app";
    std::optional<std::string> asks = std::nullopt;  // the next action, when the person is asked
};

TEST(UpdateEngineOutcomes, ThePersonIsAskedToOpenAnAppWhoseHelperCannotRestartByItself) {
    const PrivilegedHelperDeclaration blessed{{"com.example.app.helper"}, {}};
    const PrivilegedHelperDeclaration daemon{{}, {"com.example.app.daemon"}};
    const auto installed = AppUpdateState::installed("2.1", true);
    const std::string opens =
        "Open " + engineUpdate("app").app.displayName() + " when it suits you so it can ";
    const std::string notOpened =
        "Quellmark did not open it, because it was not open before the update";
    const std::vector<HelperRow> rows = {
        {"blessed helper", blessed, installed, UpdateStrategy::directSwap, false, false,
         "com.example.app",
         opens + "update its helper tool. It asks for your administrator password to do that. " +
             notOpened},
        {"launch daemon, unchanged build", daemon, AppUpdateState::installedUnchanged("2.1"),
         UpdateStrategy::directSwap, false, false, "com.example.app",
         opens + "restart its helper tool. " + notOpened},
        {"quit and reopened by the engine", daemon, installed, UpdateStrategy::directSwap, true},
        {"running", daemon, installed, UpdateStrategy::directSwap, false, true},
        {"no helper", {}, installed},
        {"failed", daemon, AppUpdateState::failed("no", false)},
        {"package", daemon, installed, UpdateStrategy::silentPkg},
        {"the maker's own app", daemon, installed, UpdateStrategy::directSwap, false, false,
         "com.quellmark.Other"},
        {"Quellmark itself", daemon, installed, UpdateStrategy::directSwap, false, false,
         "com.quellmark.Quellmark"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EngineWorld world;
        UpdateEngine engine(engineDeps(world));
        engine.runPause()->pause();
        auto update = engineUpdate("app");
        update.app.bundleID = row.bundleID;
        engine.enqueue({update}, EnginePolicy::interactive());
        auto& item = UpdateEngineTestAccess::item(engine, "app");
        item.liveHelper = row.helper;
        item.strategy = row.strategy;
        item.quitByEngine = row.quitByEngine;
        if (row.running) {
            world.running.insert("app");
        }
        UpdateEngineTestAccess::decideHelperRestart(engine, "app", row.endedIn);
        UpdateEngineTestAccess::stage(engine, "app", row.endedIn, Lane::none);
        const auto diagnostics = engine.diagnostics();
        if (row.asks) {
            ASSERT_TRUE(diagnostics.contains("app"));
            EXPECT_EQ(diagnostics.at("app").nextAction, row.asks);
        } else {
            EXPECT_EQ(item.helperRestart, HelperRestartDecision::none);
            EXPECT_FALSE(diagnostics.contains("app") &&
                         diagnostics.at("app").outcome == UpdateRunDiagnostic::Outcome::continued);
        }
    }
}

// --- Evidence kept with refusals ---

TEST(UpdateEngineEvidence, ASignatureRefusalKeepsWhatTheServerDeclaredWhenNoChecksumSpeaks) {
    const auto served = [](std::optional<std::int64_t> length) {
        ServedFile file;
        file.contentLength = length;
        file.etag = "\"e\"";
        return file;
    };
    struct Row {
        const char* name;
        std::exception_ptr error;
        std::optional<ServedFile> downloaded;
        bool sha512;
        std::optional<std::int64_t> kept;
    };
    const std::vector<Row> rows = {
        {"the failure's own record", std::make_exception_ptr(SignatureFailure(served(5))),
         served(9), false, 5},
        {"the download's record when the failure has none",
         std::make_exception_ptr(SignatureFailure(std::nullopt)), served(9), false, 9},
        {"another error: the download's record",
         std::make_exception_ptr(DownloadError::plain(DownloadErrorKind::signatureInvalid)),
         served(9), false, 9},
        {"a declared length of 0", std::make_exception_ptr(SignatureFailure(served(0))), {}, false,
         {}},
        {"no declared length", std::make_exception_ptr(SignatureFailure(served(std::nullopt))),
         {}, false, {}},
        {"a release with a SHA-512 checksum", std::make_exception_ptr(SignatureFailure(served(5))),
         served(9), true, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EngineWorld world;
        UpdateEngine engine(engineDeps(world));
        engine.runPause()->pause();
        auto update = engineUpdate("app");
        update.release.sha512 = row.sha512 ? std::optional<std::string>("ab") : std::nullopt;
        engine.enqueue({update}, EnginePolicy::interactive());
        UpdateEngineTestAccess::item(engine, "app").artifact = DownloadedArtifact(
            Url::fileUrl("/staging/app.zip"), ArchiveFormat::zip, 9, "aa", {}, false,
            row.downloaded);
        const auto evidence =
            UpdateEngineTestAccess::signatureVerdictEvidence(engine, update, row.error);
        EXPECT_EQ(evidence ? evidence->contentLength : std::nullopt, row.kept);
    }
}

TEST(UpdateEngineEvidence, TheInstalledBuildIsProvedByTheChecksumOrByWhatTheAddressServesNow) {
    ServedFile atDownload;
    atDownload.contentLength = 10;
    atDownload.lastModified = "Mon, 01 Jun 2026 10:00:00 GMT";
    ServedFile now;
    now.lastModified = "Mon, 01 Jun 2026 10:00:00 GMT";
    ServedFile longer = now;
    longer.contentLength = 11;

    EngineWorld world;
    UpdateEngine engine(engineDeps(world));
    engine.runPause()->pause();
    auto update = engineUpdate("app");
    update.app.buildVersion = "100";
    engine.enqueue({update}, EnginePolicy::interactive());
    EXPECT_FALSE(UpdateEngineTestAccess::installedBuildEvidence(engine, update));  // no download

    UpdateEngineTestAccess::item(engine, "app").artifact = DownloadedArtifact(
        Url::fileUrl("/staging/app.zip"), ArchiveFormat::zip, 10, "abcdef", {}, false, atDownload);
    InstalledApp reread = update.app;
    reread.shortVersion = "1.0.1";
    reread.buildVersion = "101";
    world.installedNow = reread;

    auto published = update;
    published.release.sha256 = "ABCDEF";
    EXPECT_EQ(UpdateEngineTestAccess::installedBuildEvidence(engine, published),
              (InstalledBuildEvidence{"1.0.1", "101", "abcdef", {}, {}, {}}));
    published.release.sha256 = "012345";
    EXPECT_FALSE(UpdateEngineTestAccess::installedBuildEvidence(engine, published));
    EXPECT_TRUE(world.probed.empty());

    world.readsInstalled = false;  // the bundle cannot be read now: the offered app's versions
    world.probeAnswer = ServedFileProbe::answered(now);
    EXPECT_EQ(UpdateEngineTestAccess::installedBuildEvidence(engine, update),
              (InstalledBuildEvidence{"1.0", "100", "abcdef", now,
                                      update.release.downloadURL, atDownload}));
    EXPECT_EQ(world.probed, std::vector<Url>{*update.release.downloadURL});
    world.probeAnswer = ServedFileProbe::answered(longer);
    EXPECT_FALSE(UpdateEngineTestAccess::installedBuildEvidence(engine, update));
    world.probeAnswer = ServedFileProbe::answered(ServedFile{});
    EXPECT_FALSE(UpdateEngineTestAccess::installedBuildEvidence(engine, update));
}

}  // namespace
}  // namespace quellmark
