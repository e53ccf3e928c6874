#include <algorithm>
#include <fstream>

#include "QuellmarkCore/downloads/DownloadError.hpp"
#include "QuellmarkCore/downloads/ExtractError.hpp"
#include "QuellmarkCore/failures/FailureText.hpp"
#include "QuellmarkCore/install/BundleVersionSnapshot.hpp"
#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/install/SystemRequirement.hpp"
#include "UpdateEngineTestWorld.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/MachOBuilder.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using Versions = std::pair<std::string, std::string>;
constexpr std::int32_t verifyArm = PayloadArchitecture::arm64;
constexpr std::int32_t verifyIntel = PayloadArchitecture::x86_64;

// One download as it reaches the check, what the fakes answer about it, and how it must end.
struct VerifyRow {
    const char* name;
    std::string archive = "app.zip";
    bool keyProof = false;
    bool reviewsPackages = false;
    bool staleReview = false;
    bool unpackedGiven = true;
    bool licence = false;
    bool integrity = false;
    Payload classified{Payload::Replacement{}};
    std::string payloadName = "app.app";
    bool keyProven = true;
    IdentifierChangeVerdict identifierVerdict{};
    Versions payloadVersions{"2.1", "210"};
    bool versionIsBuildNumber = false;
    bool sameCode = false;
    std::optional<std::string> payloadMinimum = std::nullopt;
    std::int32_t payloadCpu = verifyArm;
    std::int32_t running = verifyArm;
    TrustDecision trust{TrustDecision::Allowed{}};
    bool allowedSources = false;
    bool needsAdmin = false;
    bool rollback = false;
    bool describable = true;
    bool packageReadable = true;
    // How it ends.
    std::optional<AppUpdateState> ended = std::nullopt;
    std::string thrown = "";
    std::optional<ReleaseRefusal> remembered = std::nullopt;
    std::vector<std::string> notAsked = {};
    std::optional<UpdateStrategy> strategy = std::nullopt;
};

const AppUpdateState verifySwapped = AppUpdateState::installed("2.1", true);
const AppUpdateState verifyRouteMissing =
    AppUpdateState::failed("this install route is not available yet", false);

std::filesystem::path verifyBundle(const std::filesystem::path& folder, const std::string& name,
                                   const Versions& versions, std::int32_t cpu,
                                   const std::optional<std::string>& minimum) {
    testing::BundleBuilder bundle(std::filesystem::path(name).stem().string());
    bundle.set("CFBundleShortVersionString", versions.first)
        .set("CFBundleVersion", versions.second)
        .executableBytes(testing::MachOBuilder(cpu).build());
    if (minimum) {
        bundle.set("LSMinimumSystemVersion", *minimum);
    }
    return bundle.build(folder);
}

TEST(UpdateEngineVerify, TheChecksRunInOrderAndEndInARouteARefusalOrAWaitForThePerson) {
    using T = TrustDecision;
    using V = IdentifierChangeVerdict;
    const auto name = engineUpdate("app").app.displayName();
    const auto older = PayloadVersionPolicy::refusal({"0.9", "90"}, {"1.0", "100"}, false);
    const auto newerMac = SystemRequirement::refusal("15.0", std::nullopt, "14.0");
    const auto notHere = PayloadArchitecture::refusal(PayloadArchitecture::CpuTypes{verifyIntel},
                                                      PayloadArchitecture::CpuTypes{verifyArm},
                                                      verifyArm);
    const auto needsSilicon = PayloadArchitecture::refusal(
        PayloadArchitecture::CpuTypes{verifyArm}, PayloadArchitecture::CpuTypes{verifyIntel},
        verifyIntel);
    ASSERT_TRUE(older && newerMac && notHere && needsSilicon);
    const auto verifyFailed = [](std::string reason) {
        return AppUpdateState::failed(std::move(reason), false);
    };
    const V sameDeveloper{V::SameDeveloper{"TEAM"}};
    const Payload renamed{Payload::Mismatch{"com.maker.renamed"}};
    const std::vector<VerifyRow> rows = {
        {.name = "a package that must prove a rotated key", .archive = "App.pkg", .keyProof = true,
         .thrown = "signature", .notAsked = {"classify:app"}},
        {.name = "a package opened for review", .archive = "App.PKG", .reviewsPackages = true,
         .ended = verifyRouteMissing, .strategy = UpdateStrategy::installerHandoff},
        {.name = "a package for the administrator", .archive = "App.pkg",
         .ended = verifyRouteMissing, .strategy = UpdateStrategy::silentPkg},
        {.name = "a zip after a reviewed package", .staleReview = true, .ended = verifySwapped},
        {.name = "a licence image the offer proves", .archive = "app.dmg", .unpackedGiven = false,
         .licence = true, .integrity = true, .ended = verifyRouteMissing,
         .strategy = UpdateStrategy::installerHandoff},
        {.name = "a licence image nothing proves", .archive = "app.dmg", .unpackedGiven = false,
         .licence = true, .thrown = "licence"},
        {.name = "a licence image that must prove a key", .archive = "app.dmg",
         .keyProof = true, .unpackedGiven = false, .licence = true, .integrity = true,
         .thrown = "licence"},
        {.name = "a key proof for a vendor installer", .keyProof = true,
         .classified = Payload{Payload::VendorInstaller{}}, .payloadName = "Setup.app",
         .thrown = "signature"},
        {.name = "a key proof for another app", .keyProof = true, .classified = renamed,
         .thrown = "signature", .notAsked = {"identifier:app"}},
        {.name = "a rotated key not proven", .keyProof = true, .keyProven = false,
         .thrown = "signature"},
        {.name = "a rotated key proven", .keyProof = true, .ended = verifySwapped},
        {.name = "another app that may not be asked about",
         .classified = Payload{Payload::Mismatch{"not an identifier!"}},
         .ended = verifyFailed(IdentifierChange::refusalSummary(name, "not an identifier!", V{})),
         .remembered = ReleaseRefusal::differentApp, .notAsked = {"identifier:app"}},
        {.name = "a new identifier of the same developer", .classified = renamed,
         .identifierVerdict = sameDeveloper,
         .ended = AppUpdateState::waitingOnIdentifierDecision("app", "com.maker.renamed", "TEAM")},
        {.name = "a new identifier that needs the password", .classified = renamed,
         .identifierVerdict = sameDeveloper, .needsAdmin = true,
         .ended = verifyFailed(IdentifierChange::administratorRefusal(name)),
         .notAsked = {"install:app"}},
        {.name = "a new identifier of another developer", .classified = renamed,
         .identifierVerdict = V{V::DifferentDeveloper{}},
         .ended = verifyFailed(IdentifierChange::refusalSummary(name, "com.maker.renamed",
                                                                V{V::DifferentDeveloper{}})),
         .remembered = ReleaseRefusal::differentApp},
        {.name = "a new identifier and then a new signer", .classified = renamed,
         .identifierVerdict = sameDeveloper, .trust = T{T::IdentityChanged{"T1", "T2"}},
         .ended = verifyFailed(IdentifierChange::refusalSummary(name, "com.maker.renamed",
                                                                V{V::DifferentDeveloper{}})),
         .remembered = ReleaseRefusal::differentApp},
        {.name = "an older build", .payloadVersions = {"0.9", "90"}, .ended = verifyFailed(*older),
         .notAsked = {"trust:app"}},
        {.name = "an older build the person asked for", .payloadVersions = {"0.9", "90"},
         .rollback = true, .ended = verifySwapped},
        {.name = "a rollback that needs the password", .payloadVersions = {"0.9", "90"},
         .needsAdmin = true, .rollback = true,
         .ended = verifyFailed("rolling back is not available for an app that needs "
                               "administrator rights to replace")},
        {.name = "the installed build, signed alike", .payloadVersions = {"1.0", "100"},
         .sameCode = true,
         .ended = AppUpdateState::skipped(
             "Already installed: the developer's download for 2.1 reports itself as 1.0"),
         .notAsked = {"trust:app", "helper:app"}},
        {.name = "the installed build, signed otherwise", .payloadVersions = {"1.0", "100"},
         .ended = verifySwapped},
        {.name = "an offer numbered by builds", .payloadVersions = {"1.0", "100"},
         .versionIsBuildNumber = true, .sameCode = true, .ended = verifySwapped,
         .notAsked = {"sameCode:app"}},
        {.name = "a newer macOS needed", .payloadMinimum = "15.0", .ended = verifyFailed(*newerMac),
         .remembered = ReleaseRefusal::needsNewerMacOS},
        {.name = "another processor", .payloadCpu = verifyIntel, .ended = verifyFailed(*notHere),
         .remembered = ReleaseRefusal::wrongArchitecture},
        {.name = "Apple silicon only, on an Intel Mac", .payloadCpu = verifyArm,
         .running = verifyIntel, .ended = verifyFailed(*needsSilicon),
         .remembered = ReleaseRefusal::needsAppleSilicon},
        {.name = "Gatekeeper refused", .trust = T{T::GatekeeperRefused{true}},
         .ended = verifyFailed(FailureText::gatekeeperAloneRefused(true)),
         .remembered = ReleaseRefusal::signedWorse},
        {.name = "Gatekeeper refused by the allowed sources", .trust = T{T::GatekeeperRefused{}},
         .allowedSources = true, .remembered = ReleaseRefusal::appStoreOnly},
        {.name = "signed worse", .trust = T{T::Downgrade{}},
         .ended = verifyFailed(FailureText::replacementTrustFailure()),
         .remembered = ReleaseRefusal::signedWorse},
        {.name = "a new signer: the person decides", .trust = T{T::IdentityChanged{"T1", "T2"}},
         .ended = AppUpdateState::waitingOnDecision("T1", "T2")},
        {.name = "needs the password", .needsAdmin = true, .ended = verifyRouteMissing},
        {.name = "needs the password, cannot be described to root", .needsAdmin = true,
         .describable = false,
         .ended = verifyFailed("the download is not in a form Quellmark can install")},
        {.name = "a vendor installer app", .classified = Payload{Payload::VendorInstaller{}},
         .payloadName = "Setup.app", .ended = verifyRouteMissing,
         .strategy = UpdateStrategy::installerHandoff},
        {.name = "a package inside the download", .classified = Payload{Payload::VendorInstaller{}},
         .payloadName = "Setup.pkg", .ended = verifyRouteMissing},
        {.name = "an unreadable package inside the download",
         .classified = Payload{Payload::VendorInstaller{}}, .payloadName = "Setup.pkg",
         .packageReadable = false,
         .ended = verifyFailed("the vendor installer could not be authenticated")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testing::TempDir tmp;
        const auto installedPath =
            verifyBundle(tmp.path() / "Installed", "app.app", {"1.0", "100"},
                         row.running == verifyIntel ? verifyIntel : verifyArm, std::nullopt);
        std::filesystem::path payloadPath = tmp.path() / "Payload" / row.payloadName;
        if (payloadPath.extension() == ".pkg") {
            std::filesystem::create_directories(payloadPath.parent_path());
            if (row.packageReadable) {
                std::ofstream(payloadPath) << "xar!";
            }
        } else {
            payloadPath = verifyBundle(tmp.path() / "Payload", row.payloadName,
                                       row.payloadVersions, row.payloadCpu, row.payloadMinimum);
        }
        const auto archivePath = tmp.path() / row.archive;

        EngineWorld world;
        world.classified = row.classified;
        world.trust = row.trust;
        world.needsAdmin = row.needsAdmin;
        world.architecture = row.running;
        if (row.licence) {
            world.extractFailures["app"] = [] { throw ExtractError::licenseAgreementRequired(); };
        }
        world.extractDoor("app").open();
        auto deps = engineDeps(world);
        world.hooks.proveKeyRotation = [&](const AvailableUpdate&, const std::filesystem::path&,
                                    const std::filesystem::path&, const EngineRunContext&) {
            world.note("proof", "app");
            return row.keyProven;
        };
        world.hooks.decideIdentifierChange = [&](const std::filesystem::path&,
                                          const std::filesystem::path&, const EngineRunContext&) {
            world.note("identifier", "app");
            return row.identifierVerdict;
        };
        world.hooks.sameSignedCode = [&](const std::filesystem::path&, const std::filesystem::path&,
                                  const EngineRunContext&) {
            world.note("sameCode", "app");
            return row.sameCode;
        };
        world.hooks.liveHelper = [&](const std::filesystem::path&, const std::filesystem::path&,
                              const EngineRunContext&) {
            world.note("helper", "app");
            return PrivilegedHelperDeclaration{};
        };
        world.hooks.explainAssessmentRefusal = [&](const std::filesystem::path&,
                                            const std::filesystem::path&, const EngineRunContext&) {
            return row.allowedSources ? std::optional<AllowedSourcesRefusal>(AllowedSourcesRefusal{})
                                      : std::nullopt;
        };
        world.hooks.runningOS = [] { return std::string("14.0"); };
        deps.wallClock = [] { return Date(std::chrono::seconds(1'000'000)); };
        UpdateEngine engine(std::move(deps));
        engine.runPause()->pause();
        auto update = engineUpdate("app");
        update.app.path = Url::fileUrl(installedPath);
        update.app.buildVersion = "100";
        update.isRollback = row.rollback;
        update.release.versionIsBuildNumber = row.versionIsBuildNumber;
        if (row.integrity) {
            update.release.sha256 = "abcdef";
        }
        world.installedNow = update.app;
        engine.enqueue({update}, EnginePolicy::interactive());
        UpdateEngineTestAccess::stage(engine, "app", AppUpdateState::verifying(VerifyStage::unpacking),
                                      Lane::none);
        const DownloadedArtifact archive(
            Url::fileUrl(archivePath),
            row.describable ? std::optional(ArchiveFormat::zip) : std::nullopt, 10, "abcdef", {},
            row.keyProof, {});
        {
            auto& item = UpdateEngineTestAccess::item(engine, "app");
            item.artifact = archive;
            item.reviewsPackages = row.reviewsPackages;
            item.opensForReview = row.staleReview;
            item.handoffApproved = row.staleReview;
        }
        auto stream = engine.stateStream();

        std::string thrown;
        try {
            UpdateEngineTestAccess::verifyAndRoute(
                engine, "app", archive,
                row.unpackedGiven ? std::optional(ExtractedPayload{payloadPath, row.payloadName})
                                  : std::nullopt);
        } catch (const DownloadError& error) {
            thrown = error.kind() == DownloadErrorKind::signatureInvalid ? "signature" : "download";
        } catch (const ExtractError& error) {
            thrown = error.kind() == ExtractErrorKind::licenseAgreementRequired ? "licence" : "extract";
        }
        EXPECT_EQ(thrown, row.thrown);
        // A direct swap goes on in its own task; wait until it ends.
        const auto states = engineAwait(stream, [](const AppUpdateStates& s) {
            const auto kind = s.at("app").kind;
            return kind != Kind::readyToInstall && kind != Kind::installingStoppable;
        });
        if (row.ended) {
            EXPECT_EQ(states.at("app"), *row.ended);
        }
        EXPECT_EQ(world.refusals.size(), row.remembered ? 1u : 0u);
        if (row.remembered && !world.refusals.empty()) {
            EXPECT_EQ(world.refusals[0].second.refusal, *row.remembered);
            EXPECT_EQ(world.refusals[0].second.version, "2.1");
        }
        const auto calls = world.callsMade();
        for (const auto& call : row.notAsked) {
            EXPECT_EQ(std::count(calls.begin(), calls.end(), call), 0) << call;
        }
        const auto& item = UpdateEngineTestAccess::item(engine, "app");
        if (row.strategy) {
            EXPECT_EQ(item.strategy, *row.strategy);
        }
        if (row.staleReview) {
            EXPECT_FALSE(item.opensForReview || item.handoffApproved);
        }
        if (row.licence && row.ended) {
            EXPECT_TRUE(item.isLicenseDMGContinuation && item.payloadAssessed);
            EXPECT_EQ(item.payload, archivePath);
        }
        if (row.payloadName == "Setup.pkg" && row.packageReadable) {
            EXPECT_EQ(item.nestedPackageSHA256, UpdateEngineTestAccess::hashes({{"p", payloadPath}}).at("p"));
        }
        if (row.reviewsPackages) {
            EXPECT_TRUE(item.opensForReview && item.handoffApproved);
        }
    }
}

TEST(UpdateEngineVerify, RefusalRecordsCarryWhatALaterScanNeeds) {
    // Gatekeeper's refusal lapses a day after it was judged; the macOS one names the minimum.
    for (const bool gatekeeper : {true, false}) {
        SCOPED_TRACE(gatekeeper ? "Gatekeeper" : "signature");
        testing::TempDir tmp;
        const auto installed =
            verifyBundle(tmp.path() / "Installed", "app.app", {"1.0", "100"}, verifyArm, {});
        const auto payload =
            verifyBundle(tmp.path() / "Payload", "app.app", {"2.1", "210"}, verifyArm, {});
        EngineWorld world;
        world.trust = gatekeeper ? TrustDecision{TrustDecision::GatekeeperRefused{true}}
                                 : TrustDecision{TrustDecision::Downgrade{}};
        auto deps = engineDeps(world);
        const Date judged(std::chrono::seconds(1'000'000));
        deps.wallClock = [&] { return judged; };
        UpdateEngine engine(std::move(deps));
        engine.runPause()->pause();
        auto update = engineUpdate("app");
        update.app.path = Url::fileUrl(installed);
        world.installedNow = update.app;
        engine.enqueue({update}, EnginePolicy::interactive());
        UpdateEngineTestAccess::markQuitByEngine(engine, "app");
        UpdateEngineTestAccess::verifyAndRoute(
            engine, "app",
            DownloadedArtifact(Url::fileUrl("/staging/app.zip"), ArchiveFormat::zip, 10, "ab", {},
                               false, {}),
            ExtractedPayload{payload, "app.app"});
        ASSERT_EQ(world.refusals.size(), 1u);
        RefusedRelease expected;
        expected.refusal = ReleaseRefusal::signedWorse;
        expected.version = "2.1";
        if (gatekeeper) {
            expected.failedCheck = TrustCheck::gatekeeper;
            expected.judgedAt = judged;
            expected.gatekeeperRefusals = 1;
            expected.gatekeeperSameDeveloper = true;
        } else {
            expected.failedCheck = TrustCheck::codeSignature;
        }
        EXPECT_EQ(world.refusals[0].second, expected);
        const auto diagnostic = engine.diagnostics().at("app");
        EXPECT_EQ(diagnostic.stage, UpdateRunDiagnostic::Stage::verify);
        EXPECT_EQ(diagnostic.nextAction,
                  gatekeeper ? "The Update button comes back after a day. You can also install it "
                               "from the developer's page"
                             : "Download this update from the developer instead");
        EXPECT_EQ(world.relaunched, std::vector<std::string>{"app"});
    }
}

TEST(UpdateEngineVerify, AGoneItemEndsQuietlyAndAStoppedTaskThrows) {
    EngineWorld world;
    UpdateEngine engine(engineDeps(world));
    const DownloadedArtifact archive(Url::fileUrl("/staging/app.zip"), ArchiveFormat::zip, 10,
                                     "ab", {}, false, {});
    UpdateEngineTestAccess::verifyAndRoute(engine, "ghost", archive,
                                           ExtractedPayload{"/staging/ghost/app.app", "app.app"});
    EXPECT_FALSE(engine.states().contains("ghost"));
    EXPECT_TRUE(world.callsMade().empty());

    // The task was stopped while the item went on: the next look at it throws.
    engine.runPause()->pause();
    engine.enqueue({engineUpdate("app")}, EnginePolicy::interactive());
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(UpdateEngineTestAccess::verifyAndRoute(
                     engine, "app", archive, ExtractedPayload{"/staging/app/app.app", "app.app"},
                     stopped.get_token()),
                 CancelledError);
    EXPECT_TRUE(world.callsMade().empty());  // nothing was classified
}

}  // namespace
}  // namespace quellmark
