// Judging: the signing and assessment checks run the macOS tools. A check whose time is bounded
// by the bundles it reads (`decideTrust` with the replacement policy over the preferences read
// now, `decidePackageTrust`, `assessInstallerPackage`, `assessHandoffPayload`,
// `proveKeyRotation`) runs under `ChildProcessWatch::untilStopped`; the others run through
// `engine_operations::offPool`, marked as blocking for the pool, with the item's stop reaching
// the tools. Also the Apple-silicon floors and whether a swap needs administrator rights.

#include <memory>
#include <utility>

#include "QuellmarkCore/environment/EngineOperations.hpp"
#include "QuellmarkCore/environment/EngineStages.hpp"
#include "QuellmarkCore/environment/LiveBundleReading.hpp"
#include "QuellmarkCore/install/AllowedSources.hpp"
#include "QuellmarkCore/install/LaunchdSystemDomain.hpp"
#include "QuellmarkCore/install/PrivilegedHelperDeclaration.hpp"
#include "QuellmarkCore/install/ReplacementPolicy.hpp"
#include "QuellmarkCore/install/SparkleKeyRotation.hpp"
#include "QuellmarkCore/install/TrustPolicy.hpp"
#include "QuellmarkCore/platform/MacTools.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/process/ChildProcessWatch.hpp"
#include "QuellmarkCore/scanning/AppleSiliconFloors.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"
#include "QuellmarkCore/viewmodels/DigestItem.hpp"

namespace quellmark {

namespace fs = std::filesystem;

namespace {

/// A check put to the signing and assessment tools, under a watch whose limits are sized to
/// `sizedTo`; the watch's overrun or the item's stop ends it.
template <class Check>
auto watchedJudgeCheck(std::vector<fs::path> sizedTo, const EngineRunContext& run, Check check) {
    return ChildProcessWatch::untilStopped(
        TaskPool::shared(), std::move(sizedTo), run.stop,
        [check = std::move(check)](ChildProcessWatch& watch) {
            return check(SignatureTools::over(MacTools::live(), {}, &watch));
        });
}

/// The tools for a check without a time limit of its own: the item's stop reaches them.
SignatureTools unwatchedJudgeTools(const EngineRunContext& run) {
    return SignatureTools::over(MacTools::live(), run.stop);
}

}  // namespace

LiveJudgeStage::LiveJudgeStage(std::shared_ptr<AppleSiliconFloors> floors,
                               std::filesystem::path preferences)
    : floors_(std::move(floors)), preferences_(std::move(preferences)) {}

TrustDecision LiveJudgeStage::decideTrust(const Location& installed, const Location& incoming,
                                          const Run& run) {
    // Kept by the check itself: a stopped check may finish after this call returned.
    const auto read =
        std::make_shared<const UpdatePreferences>(engine_stages::readPreferences(preferences_));
    return watchedJudgeCheck({installed, incoming}, run, [=](const SignatureTools& tools) {
        return ReplacementPolicy::decide(
            tools, installed, incoming, {read->trustedIdentities, read->observedIdentities},
            [](const fs::path& bundle) -> std::optional<std::string> {
                auto app = live_reading::application(bundle);
                return app ? std::optional<std::string>(app->bundleID) : std::nullopt;
            });
    });
}

TrustDecision LiveJudgeStage::decidePackageTrust(const Location& installed, const Location& package,
                                                 const Run& run) {
    return watchedJudgeCheck({installed}, run, [=](const SignatureTools& tools) {
        return TrustPolicy::packageDecision(tools, installed, package);
    });
}

std::optional<std::string> LiveJudgeStage::installedTeamID(const Location& bundle, const Run& run) {
    const auto state = engine_operations::offPool(
        [&] { return TrustPolicy::systemState(unwatchedJudgeTools(run), bundle); });
    if (const auto* valid = std::get_if<SignatureState::Valid>(&state.value)) {
        return valid->teamID;
    }
    return std::nullopt;
}

bool LiveJudgeStage::assessInstallerPackage(const Location& package, const Run& run) {
    return watchedJudgeCheck({}, run, [=](const SignatureTools& tools) {
        return TrustPolicy::passesGatekeeperInstaller(tools, package);
    });
}

bool LiveJudgeStage::assessHandoffPayload(const Location& payload, const Run& run) {
    return watchedJudgeCheck({}, run, [=](const SignatureTools& tools) {
        return TrustPolicy::assessHandoffPayload(tools, payload);
    });
}

bool LiveJudgeStage::sameSignedCode(const Location& a, const Location& b, const Run& run) {
    return engine_operations::offPool(
        [&] { return TrustPolicy::sameSignedCode(unwatchedJudgeTools(run), a, b); });
}

std::optional<AllowedSourcesRefusal> LiveJudgeStage::explainAssessmentRefusal(
    const Location& installed, const Location& payload, const Run& run) {
    return engine_operations::offPool([&] {
        return AllowedSources::explainRefusal(unwatchedJudgeTools(run), installed, payload);
    });
}

bool LiveJudgeStage::verifyInstallerApp(const Location& installed, const Location& installerApp,
                                        const Run& run) {
    return engine_operations::offPool([&] {
        return TrustPolicy::verifiesInstallerApp(unwatchedJudgeTools(run), installed, installerApp);
    });
}

PrivilegedHelperDeclaration LiveJudgeStage::liveHelper(const Location& installed,
                                                       const Location& incoming, const Run& run) {
    return engine_operations::offPool([&] {
        return PrivilegedHelperDeclaration::live(
            installed, incoming,
            [](const std::string& label) { return LaunchdSystemDomain::hasBlessedJob(label); },
            [&run](const std::string& label) {
                return LaunchdSystemDomain::knows(label, MacTools::live(), run.stop);
            });
    });
}

IdentifierChangeVerdict LiveJudgeStage::decideIdentifierChange(const Location& installed,
                                                               const Location& payload,
                                                               const Run& run) {
    return engine_operations::offPool([&] {
        return TrustPolicy::identifierChange(unwatchedJudgeTools(run), installed, payload);
    });
}

bool LiveJudgeStage::proveKeyRotation(const AvailableUpdate& update, const Location& payload,
                                      const Location& archive, const Run& run) {
    const SparkleKeyRotation::Claim claim{update.app.path.filePath(), update.app.sparklePublicEDKey,
                                          update.release.edSignature};
    return watchedJudgeCheck({claim.installedBundle, payload}, run,
                             [=](const SignatureTools& tools) {
                                 return SparkleKeyRotation::proves(tools, claim, payload, archive);
                             });
}

std::optional<std::string> LiveJudgeStage::appleSiliconFloor(const std::string& id) {
    return floors_ ? floors_->floor(id) : std::nullopt;
}

bool LiveJudgeStage::needsAdmin(const InstalledApp& app) {
    return AttentionRules{}.requiresAdministrator(app);
}

}  // namespace quellmark
