#include "QuellmarkCore/engine/UpdateEngineDependencies.hpp"

#include <chrono>

#include "QuellmarkCore/failures/FailureText.hpp"
#include "QuellmarkCore/install/InstallerConfig.hpp"
#include "QuellmarkCore/install/ReleaseRefusal.hpp"
#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

std::string KeptDownloads::note(const Outcome& outcome) {
    switch (outcome.kind) {
        case Outcome::Kind::kept:
            return wording::filled("Download kept as %@", {outcome.place.string()});
        case Outcome::Kind::alreadyKept:
            return wording::filled("Download already kept as %@", {outcome.place.string()});
        case Outcome::Kind::failed:
            break;
    }
    return wording::filled("Could not keep the download: %@", {outcome.reason});
}

std::optional<std::string> KeptDownloads::nextAction(const Outcome& outcome) {
    if (outcome.kind != Outcome::Kind::failed) {
        return std::nullopt;
    }
    return tr("The download could not be kept. Check the folder under Downloads in Settings");
}

std::string HelperRestart::askPersonNextStep(const std::string& appName,
                                             const PrivilegedHelperDeclaration& helper) {
    // Each form is translated whole.
    if (!helper.blessedLabels.empty()) {
        return wording::filled(
            "Open %@ when it suits you so it can update its helper tool. It asks for your "
            "administrator password to do that. Quellmark did not open it, because it was not "
            "open before the update",
            {appName});
    }
    return wording::filled(
        "Open %@ when it suits you so it can restart its helper tool. Quellmark did not open it, "
        "because it was not open before the update",
        {appName});
}

// --- The stages' defaults ---

EngineFetchStage::~EngineFetchStage() = default;

std::optional<DownloadedArtifact> EngineFetchStage::sharedDownload(const AvailableUpdate&,
                                                                   const Progress&, const Run&) {
    return std::nullopt;
}

void EngineFetchStage::shareDownload(const DownloadedArtifact&, const AvailableUpdate&) {}

std::optional<KeptDownloadOutcome> EngineFetchStage::keepDownload(const DownloadedArtifact&,
                                                                  const AvailableUpdate&) {
    return std::nullopt;
}

ServedFileProbe EngineFetchStage::probeServedFile(const Url&, const Run&) {
    return ServedFileProbe::unreachable();
}

EngineUnpackStage::~EngineUnpackStage() = default;

void EngineUnpackStage::discardPayload(const std::string&) {}

void EngineUnpackStage::releaseDiskImages(const std::string&) {}

EngineJudgeStage::~EngineJudgeStage() = default;

bool EngineJudgeStage::sameSignedCode(const Location&, const Location&, const Run&) {
    return false;
}

std::optional<AllowedSourcesRefusal> EngineJudgeStage::explainAssessmentRefusal(const Location&,
                                                                                const Location&,
                                                                                const Run&) {
    return std::nullopt;
}

bool EngineJudgeStage::verifyInstallerApp(const Location&, const Location&, const Run&) {
    return false;
}

PrivilegedHelperDeclaration EngineJudgeStage::liveHelper(const Location&, const Location&,
                                                         const Run&) {
    return {};
}

IdentifierChangeVerdict EngineJudgeStage::decideIdentifierChange(const Location&, const Location&,
                                                                 const Run&) {
    return {};
}

bool EngineJudgeStage::proveKeyRotation(const AvailableUpdate&, const Location&, const Location&,
                                        const Run&) {
    return false;
}

std::optional<std::string> EngineJudgeStage::appleSiliconFloor(const std::string&) {
    return std::nullopt;
}

std::string EngineJudgeStage::runningOS() {
    return InstallerConfig::defaultRunningOS();
}

std::int32_t EngineJudgeStage::runningArchitecture() {
    return InstallerConfig::defaultRunningArchitecture();
}

EngineInstallStage::~EngineInstallStage() = default;

std::vector<EngineInstallStage::Location> EngineInstallStage::scanLocations() {
    return {};
}

bool EngineInstallStage::rootWorkRunsInInstaller() {
    return false;
}

std::string EngineInstallStage::storedPathForm(const std::string& path) {
    return path;
}

EngineRememberStage::~EngineRememberStage() = default;

// Dropping a refusal silently would let the same refused release be tried again and again.
void EngineRememberStage::rememberRefusal(const std::string& id, const RefusedRelease& refusal) {
    Log::engine().error("no refusal store is wired in; refusal {} of {} version {} is not kept",
                        rawValue(refusal.refusal), id, refusal.version);
}

void EngineRememberStage::adoptIdentifier(const std::string&, const std::string&) {}

bool EngineRememberStage::oneAppAtATime() {
    return false;
}

bool EngineRememberStage::alwaysForceQuits(const InstalledApp&) {
    return false;
}

bool EngineRememberStage::reviewsInstallerPackages() {
    return false;
}

std::optional<UnattendedRunPolicy::StartRefusal> EngineRememberStage::scheduledStartRefusal() {
    return std::nullopt;
}

std::optional<UnattendedRunPolicy::StartRefusal> EngineRememberStage::scheduledUpdateStartRefusal(
    const AvailableUpdate&) {
    return std::nullopt;
}

EnginePersonStage::~EnginePersonStage() = default;

bool EnginePersonStage::forceQuit(const InstalledApp&, const Run&) {
    return false;
}

bool EnginePersonStage::runsInMenuBar(const InstalledApp&, const Run&) {
    return false;
}

std::vector<std::int32_t> EnginePersonStage::runningProcesses(const InstalledApp&, const Run&) {
    return {};
}

void EnginePersonStage::stopAppsOwnInstaller(const InstalledApp&, const Run&) {}

bool EnginePersonStage::opensPackagesForReview() const {
    return false;
}

void EnginePersonStage::openPackageForReview(const Location& package) {
    Log::engine().error("nothing opens {} for review here", package.string());
}

// Agreeing on the person's behalf would let a missing prompt wave a password request through.
bool EnginePersonStage::explainAdministratorPrompt(const std::vector<InstalledApp>& apps,
                                                   const Run&) {
    Log::engine().error("no administrator prompt explanation is wired in; refusing the prompt "
                        "for {} app(s)",
                        apps.size());
    return false;
}

std::optional<std::string> EnginePersonStage::errorNextStep(const Error& error) {
    return FailureText::nextStep(error);
}

// --- The record ---

double UpdateEngineDependencies::uptimeSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::vector<std::string_view> UpdateEngineDependencies::missingOperations() const {
    std::vector<std::string_view> missing;
    auto need = [&missing](const auto& operation, std::string_view name) {
        if (!operation) {
            missing.push_back(name);
        }
    };
    need(fetch, "fetch");
    need(unpack, "unpack");
    need(judge, "judge");
    need(install, "install");
    need(remember, "remember");
    need(person, "person");
    need(now, "now");
    need(wallClock, "wallClock");
    return missing;
}

}  // namespace quellmark
