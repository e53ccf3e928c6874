#include "QuellmarkCore/engine/UpdateEngineDependencies.hpp"

#include <chrono>

#include "QuellmarkCore/failures/FailureText.hpp"
#include "QuellmarkCore/install/ReleaseRefusal.hpp"
#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

const std::string& PrivilegedBatchEntry::bundleID() const {
    return std::visit([](const auto& item) -> const std::string& { return item.bundleID; }, value);
}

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

// Agreeing on the person's behalf would let a missing prompt wave a password request through.
bool UpdateEngineDependencies::refuseAdministratorPrompt(const std::vector<InstalledApp>& apps,
                                                         const Run&) {
    Log::engine().error("no administrator prompt explanation is wired in; refusing the prompt "
                        "for {} app(s)",
                        apps.size());
    return false;
}

std::optional<std::string> UpdateEngineDependencies::failureNextStep(const Error& error) {
    return FailureText::nextStep(error);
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
