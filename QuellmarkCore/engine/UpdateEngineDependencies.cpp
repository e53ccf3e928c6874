#include "QuellmarkCore/engine/UpdateEngineDependencies.hpp"

#include <chrono>

#include "QuellmarkCore/install/ReleaseRefusal.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

std::string_view run_started_by::rawValue(RunStartedBy startedBy) noexcept {
    return startedBy == RunStartedBy::automatic ? "automatic" : "person";
}

const std::string& PrivilegedBatchEntry::bundleID() const {
    return std::visit([](const auto& item) -> const std::string& { return item.bundleID; }, value);
}

// Agreeing on the person's behalf would let a missing prompt wave a password request through.
bool UpdateEngineDependencies::refuseAdministratorPrompt(const std::vector<InstalledApp>& apps,
                                                         const Run&) {
    Log::engine().error("no administrator prompt explanation is wired in; refusing the prompt "
                        "for {} app(s)",
                        apps.size());
    return false;
}

std::optional<std::string> UpdateEngineDependencies::noNextStep(const Error&) {
    Log::engine().error("no failure wording is wired in; the failure offers no next step");
    return std::nullopt;
}

// Dropping a refusal silently would let the same refused release be tried again and again.
void UpdateEngineDependencies::logUnrememberedRefusal(const std::string& id,
                                                      const RefusedRelease& refusal) {
    Log::engine().error("no refusal store is wired in; refusal {} of {} version {} is not kept",
                        rawValue(refusal.refusal), id, refusal.version);
}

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
    need(isRunning, "isRunning");
    need(quit, "quit");
    need(needsAdmin, "needsAdmin");
    need(download, "download");
    need(extract, "extract");
    need(classify, "classify");
    need(decideTrust, "decideTrust");
    need(decidePackageTrust, "decidePackageTrust");
    need(installedTeamID, "installedTeamID");
    need(assessInstallerPackage, "assessInstallerPackage");
    need(assessHandoffPayload, "assessHandoffPayload");
    need(installDirect, "installDirect");
    need(runPrivileged, "runPrivileged");
    need(backupURL, "backupURL");
    need(confirmPasswordPrompt, "confirmPasswordPrompt");
    need(explainAdministratorPrompt, "explainAdministratorPrompt");
    need(openInstaller, "openInstaller");
    need(readInstalled, "readInstalled");
    need(bundleMark, "bundleMark");
    need(sameSignedCode, "sameSignedCode");
    need(probeServedFile, "probeServedFile");
    need(relaunch, "relaunch");
    need(friendlyError, "friendlyError");
    need(errorNextStep, "errorNextStep");
    need(recordSatisfied, "recordSatisfied");
    need(rememberVendorPayload, "rememberVendorPayload");
    need(rememberVendorVerdict, "rememberVendorVerdict");
    need(rememberRefusal, "rememberRefusal");
    need(appleSiliconFloor, "appleSiliconFloor");
    need(noteMutation, "noteMutation");
    need(now, "now");
    need(runningOS, "runningOS");
    need(runningArchitecture, "runningArchitecture");
    need(discardPayload, "discardPayload");
    need(releaseDiskImages, "releaseDiskImages");
    need(keepDownload, "keepDownload");
    need(sharedDownload, "sharedDownload");
    need(shareDownload, "shareDownload");
    need(explainAssessmentRefusal, "explainAssessmentRefusal");
    need(verifyInstallerApp, "verifyInstallerApp");
    need(liveHelper, "liveHelper");
    need(decideIdentifierChange, "decideIdentifierChange");
    need(proveKeyRotation, "proveKeyRotation");
    need(adoptIdentifier, "adoptIdentifier");
    need(scanLocations, "scanLocations");
    need(rootWorkRunsInInstaller, "rootWorkRunsInInstaller");
    need(readFolder, "readFolder");
    need(stopAppsOwnInstaller, "stopAppsOwnInstaller");
    need(oneAppAtATime, "oneAppAtATime");
    need(runsInMenuBar, "runsInMenuBar");
    need(forceQuit, "forceQuit");
    need(alwaysForceQuits, "alwaysForceQuits");
    need(runningProcesses, "runningProcesses");
    need(scheduledStartRefusal, "scheduledStartRefusal");
    need(scheduledUpdateStartRefusal, "scheduledUpdateStartRefusal");
    need(reviewsInstallerPackages, "reviewsInstallerPackages");
    return missing;
}

}  // namespace quellmark
