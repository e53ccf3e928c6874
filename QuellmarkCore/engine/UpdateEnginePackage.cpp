// Checking a flat installer package before it may run: is it authentic (Gatekeeper accepts it,
// and the installed application's developer signed it), and does the version it says it
// installs fit (not another product, not older than the installed copy, not the very build
// already installed)?
//
// A package bound for root (`silentPkg`) always needs its developer's continuity with the
// installed copy, or the person's acceptance of a new developer: a checksum in the feed proves
// only that the bytes are the ones the feed names, not who made them. Only a package the person
// opens themselves (`installerHandoff`) may go on on the feed's proof alone.
//
// Runs on the item's task. The assessment, the trust decision and the package reading run
// without the engine's lock; after each the item is looked up again: a vanished item ends this
// quietly (false), a stopped task throws CancelledError.

#include "QuellmarkCore/engine/UpdateEngine.hpp"
#include "QuellmarkCore/engine/UpdateEngineLock.hpp"
#include "QuellmarkCore/install/PackagedAppVersion.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

namespace {

const char* const kPackageNextAction = "Download this update from the developer instead";

}  // namespace

bool UpdateEngine::authenticatePackage(const std::string& id, const std::filesystem::path& package,
                                       std::stop_token stop) {
    const EngineRunContext run{stop};
    AvailableUpdate update;
    {
        Locked lock(*this);
        auto* item = find(id);
        if (!item) {
            return false;
        }
        update = item->update;
        set(id, AppUpdateState::verifying(VerifyStage::assessing));
    }
    const auto installedPath = update.app.path.filePath();
    const bool accepted = deps_.judge->assessInstallerPackage(package, run);
    if (!accepted) {
        {
            Locked lock(*this);
            if (!resumed(id, stop)) {
                return false;
            }
        }
        const auto refusal = deps_.judge->explainAssessmentRefusal(installedPath, package, run);
        Locked lock(*this);
        if (!resumed(id, stop) || failForAllowedSources(id, refusal)) {
            return false;
        }
        failVerifying(id, tr("the vendor installer could not be authenticated"),
                      tr(kPackageNextAction));
        return false;
    }
    {
        Locked lock(*this);
        auto* item = resumed(id, stop);
        if (!item) {
            return false;
        }
        item->payload = package;
        item->payloadAssessed = true;
        if (item->strategy == UpdateStrategy::installerHandoff && hasIndependentIntegrity(update)) {
            return true;
        }
        set(id, AppUpdateState::verifying(VerifyStage::checkingSignature));
    }
    const auto decision = deps_.judge->decidePackageTrust(installedPath, package, run);
    Locked lock(*this);
    auto* item = resumed(id, stop);
    if (!item) {
        return false;
    }
    if (decision.isAllowed()) {
        item->packageContinuityVerified = true;
        return true;
    }
    if (const auto* changed = std::get_if<TrustDecision::IdentityChanged>(&decision.value)) {
        item->payload = package;
        item->acceptedTeamID = changed->to;
        if (item->strategy != UpdateStrategy::installerHandoff) {
            item->strategy = UpdateStrategy::silentPkg;
        }
        set(id, AppUpdateState::waitingOnDecision(changed->from, changed->to));
        return false;
    }
    failVerifying(id, tr("the installer is not signed by this app's developer"),
                  tr(kPackageNextAction));
    return false;
}

bool UpdateEngine::admitsPackagedVersion(const std::string& id,
                                         const std::filesystem::path& package,
                                         std::stop_token stop) {
    const EngineRunContext run{stop};
    AvailableUpdate update;
    {
        Locked lock(*this);
        const auto* item = find(id);
        if (!item) {
            return false;
        }
        update = item->update;
    }
    const auto reading = deps_.unpack->readPackagedVersion(package, update.app, run);
    {
        Locked lock(*this);
        if (!resumed(id, stop)) {
            return false;
        }
    }
    PackagedAppVersion::note(reading, update.app.bundleID, package);
    if (const auto* other =
            std::get_if<PackagedAppVersion::Reading::AnotherProduct>(&reading.value)) {
        const auto summary =
            deps_.unpack->separateProductRefusal(update.app.displayName(), other->bundleID);
        Locked lock(*this);
        if (resumed(id, stop)) {
            failVerifying(id, summary, tr(kPackageNextAction));
        }
        return false;
    }
    if (update.isRollback) {
        return true;  // the person asked for an older version
    }
    // The installed copy as it is now, read before the lock is taken.
    const InstalledApp installed =
        deps_.unpack->readInstalled(update.app.path.filePath()).value_or(update.app);
    const auto snapshot = reading.version();
    {
        Locked lock(*this);
        auto* item = resumed(id, stop);
        if (!item) {
            return false;
        }
        item->packagedVersion =
            snapshot ? std::optional(std::pair(package, *snapshot)) : std::nullopt;
        if (refusesPackagedVersion(id, package, installed,
                                   tr("Check again for a newer download from the developer"))) {
            return false;
        }
    }
    if (update.release.versionIsBuildNumber == true || !snapshot ||
        !PayloadVersionPolicy::namesTheInstalledBuild(
            *snapshot, {installed.shortVersion, installed.buildVersion},
            update.release.latestVersion)) {
        return true;
    }
    concludeAsTheInstalledBuild(id, update, *snapshot,
                                "the package's metadata says it installs " + snapshot->marketing +
                                    " (" + snapshot->build + "), the build already installed",
                                stop);
    return false;
}

bool UpdateEngine::refusesPackagedVersion(const std::string& id,
                                          const std::filesystem::path& package,
                                          const std::optional<InstalledApp>& installed,
                                          const std::string& nextAction) {
    const auto* item = find(id);
    if (!item || item->update.isRollback || !item->packagedVersion ||
        item->packagedVersion->first != package) {
        return false;
    }
    const InstalledApp& now = installed ? *installed : item->update.app;
    const auto refusal = PayloadVersionPolicy::refusal(
        item->packagedVersion->second, {now.shortVersion, now.buildVersion},
        item->update.release.buildIsSparkleVersion == true);
    if (!refusal) {
        return false;
    }
    failVerifying(id, *refusal, nextAction);
    return true;
}

}  // namespace quellmark
