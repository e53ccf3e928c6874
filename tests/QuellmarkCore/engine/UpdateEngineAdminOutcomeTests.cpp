#include <gtest/gtest.h>

#include "QuellmarkCore/install/AppFolderKind.hpp"
#include "QuellmarkCore/install/BundleVersionSnapshot.hpp"
#include "QuellmarkCore/preferences/StoredValues.hpp"
#include "QuellmarkCore/privileged/PrivilegedRoute.hpp"
#include "QuellmarkCore/privileged/RootStep.hpp"
#include "UpdateEngineTestWorld.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

struct AdminOutcomeRow {
    const char* name;
    UpdateStrategy strategy;
    std::optional<bool> ok;
    std::optional<std::string> diagnostic;
    std::optional<InstallerSilence> silence;
    std::optional<std::int64_t> cutShort;
    std::optional<std::pair<std::string, std::string>> landed;  // nothing: cannot be read
    AppUpdateState expected;
    std::optional<std::string> detail = std::nullopt;  // the diagnostic's detail when failed
    bool satisfied = false;             // the release is remembered as satisfied
    bool rollback = false;
};

const std::string adminGeneric = "the administrator swap did not complete";

TEST(UpdateEngineAdminOutcome, WhatLandedAndWhatRootSaidDecideTheEnding) {
    testing::TempDir tmp;
    const auto folder = std::filesystem::canonical(tmp.path()) / "Apps";
    std::filesystem::create_directories(folder / "app.app");
    const auto words = app_folder_kind::read(folder).words();
    const auto timedOut = root_step::sentence(RootStep::copyArchive, 300);
    using S = UpdateStrategy;
    using A = AppUpdateState;
    const auto folderCondition = *PrivilegedSwap::folderConditions().begin();
    const auto stagingCondition = *PrivilegedSwap::stagePayloadConditions().begin();
    const std::string downgrade = "installer left 0.9 (1) where 1.0 (4) was installed; the "
                                  "package named no version for this app before it ran";
    const auto olderSentence =
        PayloadVersionPolicy::refusal({"0.9", "1"}, {"1.0", "4"}, false).value_or("none");
    const std::vector<AdminOutcomeRow> rows = {
        {"no answer, new version in place", S::directSwap, {}, {},
         InstallerSilence::batchUnanswered, {}, std::pair{"2.1", "9"}, A::installed("2.1", true)},
        {"no answer, old version in place", S::directSwap, {}, {},
         InstallerSilence::batchUnanswered, {}, std::pair{"1.0", "4"}, A::failed(adminGeneric, false),
         std::string(installer_silence::detail(InstallerSilence::batchUnanswered))},
        {"success, old version in place", S::directSwap, true, {}, {}, {}, std::pair{"1.0", "4"},
         A::installedUnchanged("1.0"), {}, true},
        {"success, same version, greater build", S::directSwap, true, {}, {}, {},
         std::pair{"1.0", "5"}, A::installed("1.0", true), {}, true},  // 2.1 is still offered
        {"success, empty version is never newer", S::directSwap, true, {}, {}, {},
         std::pair{"", "9"}, A::installedUnchanged(""), {}, true},
        {"vendor package lands unverified", S::silentPkg, true, {}, {}, {}, std::pair{"2.1", "9"},
         A::installed("2.1", false)},
        {"vendor package leaves an older version", S::silentPkg, true, {}, {}, {},
         std::pair{"0.9", "1"},
         A::failed(olderSentence, false), downgrade},
        {"an older version the person chose", S::silentPkg, true, {}, {}, {},
         std::pair{"0.9", "1"}, A::installedUnchanged("0.9"), {}, true, true},
        {"a step cut short", S::directSwap, false, "copy-archive", {}, 300,
         std::pair{"1.0", "4"}, A::failed(timedOut, false),
         "administrator swap stopped at copy-archive, ended after 300 seconds"},
        {"cut short naming no step", S::directSwap, false, "prepare-work: odd", {}, 300,
         std::pair{"1.0", "4"}, A::failed(adminGeneric, false),
         "administrator swap stopped at prepare-work: odd"},
        {"folder condition outside Applications", S::directSwap, false, folderCondition, {}, {},
         std::pair{"1.0", "4"},
         A::failed("the part of the update that runs as an administrator could not open the "
                   "folder this app is in",
                   false),
         "administrator swap stopped at " + folderCondition + " (" + words + ")"},
        {"staging condition", S::directSwap, false, stagingCondition, {}, {},
         std::pair{"1.0", "4"}, A::failed(adminGeneric, false),
         "administrator swap stopped at " + stagingCondition + " (" + words + ")"},
        {"no answer, unreadable app", S::directSwap, {}, {}, {}, {}, {},
         A::failed(adminGeneric, false)},
        {"success, unreadable app", S::directSwap, true, {}, {}, {}, {}, A::installed("", false),
         {}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EngineWorld world;
        auto deps = engineDeps(world);
        std::vector<SatisfiedRelease> satisfied;
        std::vector<std::set<std::string>> mutated;
        world.hooks.recordSatisfied = [&](const std::string&, const SatisfiedRelease& release) {
            satisfied.push_back(release);
        };
        world.hooks.noteMutation = [&](const std::set<std::string>& ids, const EngineRunContext&) {
            mutated.push_back(ids);
        };
        if (row.landed) {
            InstalledApp landed;
            landed.shortVersion = row.landed->first;
            landed.buildVersion = row.landed->second;
            world.installedNow = landed;
        } else {
            world.readsInstalled = false;
        }
        UpdateEngine engine(std::move(deps));
        engine.runPause()->pause();
        auto update = engineUpdate("app");
        update.app.path = Url::fileUrl(folder / "app.app");
        update.app.buildVersion = "4";
        update.isRollback = row.rollback;
        engine.enqueue({update}, EnginePolicy::interactive());
        UpdateEngineTestAccess::stage(engine, "app", AppUpdateState::plain(Kind::installing),
                                      Lane::none);
        UpdateEngineTestAccess::markQuitByEngine(engine, "app");
        UpdateEngineTestAccess::item(engine, "app").strategy = row.strategy;

        UpdateEngineTestAccess::applyAdminOutcome(engine, "app", row.ok, row.diagnostic,
                                                  PrivilegedRoute::installer, row.silence,
                                                  row.cutShort);
        const auto state = engine.states().at("app");
        EXPECT_EQ(state, row.expected);
        EXPECT_EQ(world.relaunched, std::vector<std::string>{"app"});
        EXPECT_EQ(satisfied.size(), row.satisfied ? 1u : 0u);
        if (row.satisfied && !satisfied.empty()) {
            EXPECT_EQ(satisfied[0].version, "2.1");
        }
        if (row.expected.kind == Kind::failed) {
            const auto diagnostic = engine.diagnostics().at("app");
            EXPECT_EQ(diagnostic.stage, UpdateRunDiagnostic::Stage::install);
            // The stage timing line follows the detail.
            EXPECT_EQ(diagnostic.technicalDetail,
                      row.detail ? *row.detail + "\ninstall 0.0s" : "install 0.0s");
            if (row.detail != downgrade) {
                EXPECT_EQ(diagnostic.privilegedRoute, PrivilegedRoute::installer);
            }
        }
        // Only an install root vouched for but whose app cannot be read asks for a rescan here.
        EXPECT_EQ(mutated.size(), row.ok == true && !row.landed ? 1u : 0u);
    }
}

TEST(UpdateEngineAdminOutcome, WhetherTheAppRunsIsReadBeforeTheLockForItsHelperRestart) {
    EngineWorld world;
    UpdateEngine engine(engineDeps(world));
    int asked = 0;
    // Reading the engine here throws when the question is asked under its lock.
    world.hooks.isRunning = [&](const InstalledApp&) {
        ++asked;
        (void)engine.states();
        return false;
    };
    InstalledApp landed;
    landed.shortVersion = "2.1";
    landed.buildVersion = "5";
    world.installedNow = landed;
    engine.runPause()->pause();
    engine.enqueue({engineUpdate("app")}, EnginePolicy::interactive());
    UpdateEngineTestAccess::stage(engine, "app", AppUpdateState::plain(Kind::installing),
                                  Lane::none);
    {
        auto& item = UpdateEngineTestAccess::item(engine, "app");
        item.strategy = UpdateStrategy::directSwap;
        item.liveHelper = PrivilegedHelperDeclaration{{}, {"com.example.app.daemon"}};
    }

    UpdateEngineTestAccess::applyAdminOutcome(engine, "app", true, {},
                                              PrivilegedRoute::passwordPrompt, {}, {});
    EXPECT_EQ(engine.states().at("app").kind, Kind::installed);
    EXPECT_GE(asked, 1);
    EXPECT_EQ(UpdateEngineTestAccess::item(engine, "app").helperRestart,
              HelperRestartDecision::askPerson);
}

TEST(UpdateEngineAdminOutcome, AnOutcomeForAnItemNoLongerHeldChangesNothing) {
    EngineWorld world;
    UpdateEngine engine(engineDeps(world));
    UpdateEngineTestAccess::applyAdminOutcome(engine, "ghost", false, "copy-archive", {}, {}, 300);
    EXPECT_FALSE(engine.states().contains("ghost"));
    EXPECT_FALSE(engine.diagnostics().contains("ghost"));
}

}  // namespace
}  // namespace quellmark

namespace quellmark {
namespace {

TEST(UpdateEngineAdminOutcome, AFailedVendorPackageIsParkedForItsOwnInstallerWithoutReopening) {
    const auto stepSentence = root_step::sentence(RootStep::copyArchive, 300);
    const std::vector<std::tuple<const char*, std::optional<std::string>, std::optional<std::int64_t>,
                                 std::string>>
        rows = {
            {"a reported condition", "check-package: refused", {},
             "the vendor installer reported an error"},
            {"no answer at all", {}, {}, "the vendor installer reported an error"},
            {"a step cut short", "copy-archive", 300, stepSentence},
        };
    for (const auto& [name, diagnostic, cutShort, reason] : rows) {
        SCOPED_TRACE(name);
        EngineWorld world;
        UpdateEngine engine(engineDeps(world));
        engine.runPause()->pause();
        engine.enqueue({engineUpdate("app")}, EnginePolicy::interactive());
        UpdateEngineTestAccess::markQuitByEngine(engine, "app");
        {
            auto& item = UpdateEngineTestAccess::item(engine, "app");
            item.strategy = UpdateStrategy::silentPkg;
            item.payload = "/staging/app/App.pkg";
        }
        world.readsInstalled = false;
        const std::optional<bool> ok =
            diagnostic ? std::optional<bool>(false) : std::optional<bool>();
        UpdateEngineTestAccess::applyAdminOutcome(engine, "app", ok, diagnostic,
                                                  PrivilegedRoute::passwordPrompt, {}, cutShort);
        EXPECT_EQ(engine.states().at("app"), AppUpdateState::failed(reason, true));
        const auto recorded = engine.diagnostics().at("app");
        EXPECT_EQ(recorded.stage, UpdateRunDiagnostic::Stage::install);
        EXPECT_EQ(recorded.nextAction, "Open the installer Quellmark already verified");
        EXPECT_EQ(world.vendorVerdicts, std::vector<std::string>{"app"});
        EXPECT_EQ(UpdateEngineTestAccess::item(engine, "app").strategy,
                  UpdateStrategy::installerHandoff);
        EXPECT_TRUE(world.relaunched.empty());  // the person opens the installer, then the app
    }
}

}  // namespace
}  // namespace quellmark
