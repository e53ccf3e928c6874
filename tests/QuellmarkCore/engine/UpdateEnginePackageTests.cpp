// A flat package on its way to an install route: its declared version against the installed
// copy, Gatekeeper, and its developer's continuity with the installed application.
#include <algorithm>

#include "QuellmarkCore/install/BundleVersionSnapshot.hpp"
#include "UpdateEngineTestWorld.hpp"

namespace quellmark {
namespace {

using PackageReading = PackagedAppVersion::Reading;
const std::filesystem::path kEnginePackage = "/staging/app/App.pkg";
// Where a package that passed ends while its routes are not built.
const AppUpdateState kPackageRouteMissing =
    AppUpdateState::failed("this install route is not available yet", false);

PackageReading enginePackageDeclares(std::string marketing, std::string build) {
    return PackageReading{PackageReading::Version{{std::move(marketing), std::move(build)}}};
}

// One package, what the fakes answer about it, and how the item must end.
struct PackageRow {
    const char* name;
    bool reviews = false;
    bool checksum = false;
    bool accepted = true;
    bool allowedSources = false;
    TrustDecision trust{TrustDecision::Allowed{}};
    PackageReading reading{PackageReading::Unknown{"the package names no version for app"}};
    bool rollback = false;
    bool buildNumbered = false;
    bool earlierVersion = false;
    // How it ends.
    AppUpdateState ended = kPackageRouteMissing;
    UpdateStrategy strategy = UpdateStrategy::silentPkg;
    bool continuity = false;
    bool assessed = true;
    std::optional<std::string> acceptedTeam = std::nullopt;
    std::optional<BundleVersionSnapshot> recorded = std::nullopt;
    std::vector<std::string> notAsked = {};
};

TEST(UpdateEnginePackage, APackageIsAdmittedOnlyByItsVersionGatekeeperAndItsDeveloper) {
    using T = TrustDecision;
    const auto failed = [](std::string reason) {
        return AppUpdateState::failed(std::move(reason), false);
    };
    const auto notSigned = failed("the installer is not signed by this app's developer");
    const auto older = PayloadVersionPolicy::refusal({"0.9", "90"}, {"1.0", "100"}, false);
    ASSERT_TRUE(older);
    const std::vector<PackageRow> rows = {
        {.name = "to root, signed by the installed copy's developer", .continuity = true},
        {.name = "to root with a checksum: the developer is still checked",
         .checksum = true,
         .continuity = true},
        {.name = "to root with a checksum, signed by nobody",
         .checksum = true,
         .trust = T{T::Downgrade{}},
         .ended = notSigned},
        {.name = "to root with a checksum, another developer",
         .checksum = true,
         .trust = T{T::IdentityChanged{"T1", "T2"}},
         .ended = AppUpdateState::waitingOnDecision("T1", "T2"),
         .acceptedTeam = "T2"},
        {.name = "to root, Gatekeeper refused the signer",
         .trust = T{T::GatekeeperRefused{true}},
         .ended = notSigned},
        {.name = "opened for review with a checksum",
         .reviews = true,
         .checksum = true,
         .strategy = UpdateStrategy::installerHandoff,
         .notAsked = {"packageTrust:app"}},
        {.name = "opened for review, nothing proves it",
         .reviews = true,
         .strategy = UpdateStrategy::installerHandoff,
         .continuity = true},
        {.name = "opened for review, another developer",
         .reviews = true,
         .trust = T{T::IdentityChanged{"T1", "T2"}},
         .ended = AppUpdateState::waitingOnDecision("T1", "T2"),
         .strategy = UpdateStrategy::installerHandoff,
         .acceptedTeam = "T2"},
        {.name = "Gatekeeper refuses the package",
         .checksum = true,
         .accepted = false,
         .ended = failed("the vendor installer could not be authenticated"),
         .assessed = false,
         .notAsked = {"packageTrust:app"}},
        {.name = "Gatekeeper refuses: only App Store apps",
         .accepted = false,
         .allowedSources = true,
         .ended = failed(AllowedSourcesRefusal{}.sentence()),
         .assessed = false,
         .notAsked = {"packageTrust:app"}},
        {.name = "another product of the vendor",
         .reading = PackageReading{PackageReading::AnotherProduct{"com.other"}},
         .ended = failed("this installer is com.other, not app"),
         .assessed = false,
         .notAsked = {"assess:app"}},
        {.name = "an older version",
         .reading = enginePackageDeclares("0.9", "90"),
         .ended = failed(*older),
         .assessed = false,
         .recorded = BundleVersionSnapshot{"0.9", "90"},
         .notAsked = {"assess:app"}},
        {.name = "an older version the person asked for",
         .reading = enginePackageDeclares("0.9", "90"),
         .rollback = true,
         .continuity = true},
        {.name = "the installed build again",
         .reading = enginePackageDeclares("1.0", "100"),
         .ended = AppUpdateState::skipped(
             "Already installed: the developer's download for 2.1 reports itself as 1.0"),
         .assessed = false,
         .recorded = BundleVersionSnapshot{"1.0", "100"},
         .notAsked = {"assess:app"}},
        {.name = "the installed version in an offer numbered by builds",
         .reading = enginePackageDeclares("1.0", "100"),
         .buildNumbered = true,
         .continuity = true,
         .recorded = BundleVersionSnapshot{"1.0", "100"}},
        {.name = "a newer version",
         .reading = enginePackageDeclares("2.1", "210"),
         .continuity = true,
         .recorded = BundleVersionSnapshot{"2.1", "210"}},
        {.name = "no version: an earlier reading is dropped",
         .earlierVersion = true,
         .continuity = true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EngineWorld world;
        world.packageAccepted = row.accepted;
        world.packageTrust = row.trust;
        world.packagedReading = row.reading;
        world.hooks.explainAssessmentRefusal = [&](const EngineLoc&, const EngineLoc&,
                                                   const EngineRun&) {
            return row.allowedSources ? std::optional(AllowedSourcesRefusal{}) : std::nullopt;
        };
        UpdateEngine engine(engineDeps(world));
        engine.runPause()->pause();
        auto update = engineUpdate("app", "https://example.com/App.pkg");
        update.app.buildVersion = "100";
        update.isRollback = row.rollback;
        update.release.versionIsBuildNumber = row.buildNumbered;
        if (row.checksum) {
            update.release.sha256 = "abcdef";
        }
        world.installedNow = update.app;
        engine.enqueue({update}, EnginePolicy::interactive());
        UpdateEngineTestAccess::stage(
            engine, "app", AppUpdateState::verifying(VerifyStage::unpacking), Lane::none);
        const DownloadedArtifact archive(Url::fileUrl(kEnginePackage), ArchiveFormat::package, 10,
                                         "abcdef", {}, false, {});
        {
            auto& item = UpdateEngineTestAccess::item(engine, "app");
            item.artifact = archive;
            item.reviewsPackages = row.reviews;
            if (row.earlierVersion) {
                item.packagedVersion = std::pair(kEnginePackage, BundleVersionSnapshot{"9", "9"});
            }
        }
        UpdateEngineTestAccess::verifyAndRoute(engine, "app", archive, std::nullopt);

        EXPECT_EQ(engine.states().at("app"), row.ended);
        const auto& item = UpdateEngineTestAccess::item(engine, "app");
        EXPECT_EQ(item.strategy, row.strategy);
        EXPECT_EQ(item.packageContinuityVerified, row.continuity);
        EXPECT_EQ(item.payloadAssessed, row.assessed);
        EXPECT_EQ(item.acceptedTeamID, row.acceptedTeam);
        if (row.assessed) {
            EXPECT_EQ(item.payload, kEnginePackage);
        }
        if (row.recorded) {
            EXPECT_EQ(item.packagedVersion, std::pair(kEnginePackage, *row.recorded));
        } else {
            EXPECT_FALSE(item.packagedVersion);
        }
        const auto calls = world.callsMade();
        for (const auto& call : row.notAsked) {
            EXPECT_EQ(std::count(calls.begin(), calls.end(), call), 0) << call;
        }
        if (row.ended.kind == Kind::failed && row.ended != kPackageRouteMissing) {
            EXPECT_EQ(engine.diagnostics().at("app").stage, UpdateRunDiagnostic::Stage::verify);
        }
    }
}

TEST(UpdateEnginePackage, TheStatesOfAnAuthenticationComeInOrder) {
    EngineWorld world;
    UpdateEngine engine(engineDeps(world));
    world.engine = &engine;
    engine.runPause()->pause();
    engine.enqueue({engineUpdate("app", "https://example.com/App.pkg")},
                   EnginePolicy::interactive());
    UpdateEngineTestAccess::stage(engine, "app", AppUpdateState::verifying(VerifyStage::unpacking),
                                  Lane::none);
    const DownloadedArtifact archive(Url::fileUrl(kEnginePackage), ArchiveFormat::package, 10, "ab",
                                     {}, false, {});
    UpdateEngineTestAccess::verifyAndRoute(engine, "app", archive, std::nullopt);
    std::vector<std::pair<std::string, AppUpdateState>> seen;
    {
        std::lock_guard lock(world.mutex);
        seen = world.statesSeen;
    }
    const std::vector<std::pair<std::string, AppUpdateState>> expected = {
        {"packagedVersion", AppUpdateState::verifying(VerifyStage::unpacking)},
        {"assess", AppUpdateState::verifying(VerifyStage::assessing)},
        {"packageTrust", AppUpdateState::verifying(VerifyStage::checkingSignature)},
    };
    EXPECT_EQ(seen, expected);
}

TEST(UpdateEnginePackage, ARecordedVersionRefusesOnlyItsOwnPackage) {
    EngineWorld world;
    UpdateEngine engine(engineDeps(world));
    engine.runPause()->pause();
    auto update = engineUpdate("app", "https://example.com/App.pkg");
    update.app.buildVersion = "100";
    engine.enqueue({update}, EnginePolicy::interactive());
    UpdateEngineTestAccess::item(engine, "app").packagedVersion =
        std::pair(kEnginePackage, BundleVersionSnapshot{"2.1", "210"});
    InstalledApp changed = update.app;
    changed.shortVersion = "3.0";
    changed.buildVersion = "300";
    const std::string next = "Check again; the installed app changed during this update";

    EXPECT_FALSE(UpdateEngineTestAccess::refusesPackagedVersion(
        engine, "app", "/staging/app/Other.pkg", changed, next));
    EXPECT_FALSE(
        UpdateEngineTestAccess::refusesPackagedVersion(engine, "app", kEnginePackage, {}, next));
    EXPECT_FALSE(UpdateEngineTestAccess::refusesPackagedVersion(engine, "ghost", kEnginePackage,
                                                                changed, next));
    EXPECT_EQ(engine.states().at("app").kind, Kind::queued);

    EXPECT_TRUE(UpdateEngineTestAccess::refusesPackagedVersion(engine, "app", kEnginePackage,
                                                               changed, next));
    const auto refusal = PayloadVersionPolicy::refusal({"2.1", "210"}, {"3.0", "300"}, false);
    EXPECT_EQ(engine.states().at("app"), AppUpdateState::failed(*refusal, false));
    EXPECT_EQ(engine.diagnostics().at("app").nextAction, next);
}

}  // namespace
}  // namespace quellmark
