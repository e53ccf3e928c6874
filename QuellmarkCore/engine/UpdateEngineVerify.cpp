// Checking an unpacked download against the installed application and choosing its route: what
// the payload is, the developer's key rotation, the versions, the minimum macOS, the processor
// types, the declared helpers and the signature verdict, in that order. A release that cannot be
// installed is refused (and remembered where a later scan must withhold it); a changed developer
// or identifier waits for the person; everything else goes to a route.
//
// Runs on the item's task. The checks that read files or ask tools run without the engine's lock;
// after each the item is looked up again: a vanished item ends this quietly, a stopped task
// throws CancelledError, and writes go into the stored item, never a copy taken before.

#include <algorithm>
#include <cctype>

#include "QuellmarkCore/downloads/DownloadError.hpp"
#include "QuellmarkCore/downloads/ExtractError.hpp"
#include "QuellmarkCore/engine/UpdateEngine.hpp"
#include "QuellmarkCore/engine/UpdateEngineLock.hpp"
#include "QuellmarkCore/failures/FailureText.hpp"
#include "QuellmarkCore/install/BundleVersionSnapshot.hpp"
#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/install/SystemRequirement.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

using Kind = AppUpdateState::Kind;
using Stage = UpdateRunDiagnostic::Stage;

namespace {

std::string extensionOf(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

[[noreturn]] void refuseSignature() {
    throw DownloadError::plain(DownloadErrorKind::signatureInvalid);
}

BundleVersionSnapshot versionsOf(const InstalledApp& app) {
    return {app.shortVersion, app.buildVersion};
}

}  // namespace

UpdateEngine::WorkItem* UpdateEngine::resumed(const std::string& id, std::stop_token stop) {
    auto* item = find(id);
    if (item && stop.stop_requested()) {
        throw CancelledError();
    }
    return item;
}

void UpdateEngine::failVerifying(const std::string& id, const std::string& summary,
                                 const std::string& nextAction) {
    fail(id, Stage::verify, summary, nextAction, std::nullopt, false);
    relaunchIfQuit(id);
}

void UpdateEngine::verifyAndRoute(const std::string& id, const DownloadedArtifact& archive,
                                  std::optional<ExtractedPayload> unpacked, std::stop_token stop) {
    const EngineRunContext run{stop};
    const auto archivePath = archive.fileURL().filePath();
    const auto archiveKind = extensionOf(archivePath);
    AvailableUpdate update;
    bool needsKeyProof = false;
    {
        Locked lock(*this);
        auto* item = find(id);
        if (!item) {
            return;
        }
        update = item->update;
        needsKeyProof = item->artifact && item->artifact->needsRotatedKeyProof();
        if (archiveKind == "pkg") {
            // A rotated key is proved by an application bundle, never by a package.
            if (needsKeyProof) {
                refuseSignature();
            }
            if (item->reviewsPackages) {
                item->opensForReview = true;
                item->handoffApproved = true;
                item->strategy = UpdateStrategy::installerHandoff;
            }
        }
    }
    if (archiveKind == "pkg") {
        if (!admitsPackagedVersion(id, archivePath, stop) ||
            !authenticatePackage(id, archivePath, stop)) {
            return;
        }
        Locked lock(*this);
        auto* item = find(id);
        if (!item) {
            return;
        }
        if (item->strategy == UpdateStrategy::installerHandoff) {
            routeHandoff(id);
        } else {
            item->strategy = UpdateStrategy::silentPkg;
            routeAdminOrHandoff(id);
        }
        return;
    }
    {
        Locked lock(*this);
        auto* item = find(id);
        if (!item) {
            return;
        }
        if (item->opensForReview) {
            item->opensForReview = false;
            item->handoffApproved = false;
        }
        set(id, AppUpdateState::verifying(VerifyStage::unpacking));
    }

    ExtractedPayload payload;
    if (unpacked) {
        payload = std::move(*unpacked);
    } else {
        try {
            payload = deps_.unpack->extract(archivePath, update.app, run);
        } catch (const ExtractError& error) {
            // A disk image that shows a licence agreement goes to the person as it is, but only
            // when the offer proves its bytes on its own.
            if (error.kind() != ExtractErrorKind::licenseAgreementRequired ||
                archiveKind != "dmg" || needsKeyProof || !hasIndependentIntegrity(update)) {
                throw;
            }
            Locked lock(*this);
            auto* item = resumed(id, stop);
            if (!item) {
                return;
            }
            item->payload = archivePath;
            item->strategy = UpdateStrategy::installerHandoff;
            item->payloadAssessed = true;
            item->isLicenseDMGContinuation = true;
            routeHandoff(id);
            return;
        }
    }
    const auto& payloadURL = payload.url;

    {
        Locked lock(*this);
        if (!resumed(id, stop)) {
            return;
        }
    }
    // Reading what the payload is goes to the disk: without the lock.
    const Payload kind = deps_.unpack->classify(payloadURL, update.app.id);
    {
        Locked lock(*this);
        auto* item = resumed(id, stop);
        if (!item) {
            return;
        }
        item->payloadRelativePath = payload.relativePath;
        const bool replacement = std::holds_alternative<Payload::Replacement>(kind.value);
        if (needsKeyProof && !replacement) {
            refuseSignature();
        }
        if (replacement) {
            item->strategy = UpdateStrategy::directSwap;
            if (needsKeyProof) {
                set(id, AppUpdateState::verifying(VerifyStage::checkingSignature));
            }
        } else if (std::holds_alternative<Payload::VendorInstaller>(kind.value)) {
            item->strategy = UpdateStrategy::installerHandoff;
            item->payload = payloadURL;
            if (extensionOf(payloadURL) != "pkg") {
                routeHandoff(id);
                return;
            }
        } else {
            const auto& found = std::get<Payload::Mismatch>(kind.value).found;
            if (!IdentifierChange::mayAsk(update, payloadURL, found)) {
                refuseAsDifferentApp(id, found, IdentifierChangeVerdict{});
                return;
            }
            set(id, AppUpdateState::verifying(VerifyStage::checkingSignature));
        }
    }

    if (std::holds_alternative<Payload::Replacement>(kind.value) && needsKeyProof) {
        const bool proven = deps_.judge->proveKeyRotation(update, payloadURL, archivePath, run);
        Locked lock(*this);
        if (!resumed(id, stop)) {
            return;
        }
        if (!proven) {
            refuseSignature();
        }
    } else if (std::holds_alternative<Payload::VendorInstaller>(kind.value)) {
        // An installer package found inside the download: its digest pins what was checked.
        const auto digests = hashes({{id, payloadURL}});
        {
            Locked lock(*this);
            auto* item = find(id);
            if (!item || item->payload != payloadURL) {
                return;  // a newer route owns the item
            }
            if (stop.stop_requested()) {
                throw CancelledError();
            }
            const auto digest = digests.find(id);
            if (digest == digests.end()) {
                failVerifying(id, tr("the vendor installer could not be authenticated"),
                              tr("Download this update from the developer instead"));
                return;
            }
            item->nestedPackageSHA256 = digest->second;
        }
        if (!admitsPackagedVersion(id, payloadURL, stop) ||
            !authenticatePackage(id, payloadURL, stop)) {
            return;
        }
        Locked lock(*this);
        if (find(id)) {
            routeHandoff(id);
        }
        return;
    } else if (const auto* mismatch = std::get_if<Payload::Mismatch>(&kind.value)) {
        const auto verdict =
            deps_.judge->decideIdentifierChange(update.app.path.filePath(), payloadURL, run);
        Locked lock(*this);
        auto* item = resumed(id, stop);
        if (!item) {
            return;
        }
        const auto* same = std::get_if<IdentifierChangeVerdict::SameDeveloper>(&verdict.value);
        if (!same) {
            refuseAsDifferentApp(id, mismatch->found, verdict);
            return;
        }
        item->identifierChange = IdentifierChange{update.app.bundleID, mismatch->found, same->team};
        item->strategy = UpdateStrategy::directSwap;
    }

    if (!checkVersions(id, update, payloadURL, stop)) {
        return;
    }
    if (!checkSystemAndArchitecture(id, update, payloadURL)) {
        return;
    }

    auto helper = deps_.judge->liveHelper(update.app.path.filePath(), payloadURL, run);
    {
        Locked lock(*this);
        auto* item = resumed(id, stop);
        if (!item) {
            return;
        }
        item->liveHelper = std::move(helper);
        set(id, AppUpdateState::verifying(VerifyStage::checkingSignature));
    }
    const auto decision = deps_.judge->decideTrust(update.app.path.filePath(), payloadURL, run);
    const bool needsAdmin = deps_.judge->needsAdmin(update.app);
    {
        Locked lock(*this);
        auto* item = resumed(id, stop);
        if (!item) {
            return;
        }
        if (decision.isAllowed()) {
            item->payload = payloadURL;
            routeAllowed(id, needsAdmin);
            return;
        }
        if (const auto* changed = std::get_if<TrustDecision::IdentityChanged>(&decision.value)) {
            if (item->identifierChange) {
                // A new identifier was accepted as the same developer's; a new signer is not.
                refuseAsDifferentApp(
                    id, item->identifierChange->to,
                    IdentifierChangeVerdict{IdentifierChangeVerdict::DifferentDeveloper{}});
                return;
            }
            item->payload = payloadURL;
            set(id, AppUpdateState::waitingOnDecision(changed->from, changed->to));
            return;
        }
    }
    const auto explained =
        deps_.judge->explainAssessmentRefusal(update.app.path.filePath(), payloadURL, run);
    Locked lock(*this);
    if (!resumed(id, stop) || failForAllowedSources(id, explained)) {
        return;
    }
    RefusedRelease record;
    record.refusal = ReleaseRefusal::signedWorse;
    record.version = update.release.latestVersion;
    if (const auto* refused = std::get_if<TrustDecision::GatekeeperRefused>(&decision.value)) {
        record.failedCheck = TrustCheck::gatekeeper;
        record.judgedAt = deps_.wallClock();
        record.gatekeeperRefusals = 1;
        record.gatekeeperSameDeveloper = refused->sameDeveloper;
        rememberRefusal(id, record);
        failVerifying(id, FailureText::gatekeeperAloneRefused(refused->sameDeveloper),
                      tr("The Update button comes back after a day. You can also install it from "
                         "the developer's page"));
        return;
    }
    record.failedCheck = TrustCheck::codeSignature;
    rememberRefusal(id, record);
    failVerifying(id, FailureText::replacementTrustFailure(),
                  tr("Download this update from the developer instead"));
}

bool UpdateEngine::checkVersions(const std::string& id, const AvailableUpdate& update,
                                 const std::filesystem::path& payloadURL, std::stop_token stop) {
    if (update.isRollback) {
        return true;  // the person asked for an older version
    }
    const auto& release = update.release;
    const auto snapshot = BundleVersionSnapshot::read(payloadURL);
    const InstalledApp installed =
        deps_.unpack->readInstalled(update.app.path.filePath()).value_or(update.app);
    {
        Locked lock(*this);
        if (!find(id)) {
            return false;
        }
        if (snapshot) {
            if (auto older = PayloadVersionPolicy::refusal(*snapshot, versionsOf(installed),
                                                           release.buildIsSparkleVersion == true)) {
                failVerifying(id, *older,
                              tr("Check again for a newer download from the developer"));
                return false;
            }
        }
    }
    if (release.versionIsBuildNumber == true || !snapshot ||
        !PayloadVersionPolicy::namesTheInstalledBuild(*snapshot, versionsOf(installed),
                                                      release.latestVersion)) {
        return true;
    }
    const bool sameCode =
        deps_.judge->sameSignedCode(update.app.path.filePath(), payloadURL, EngineRunContext{stop});
    {
        Locked lock(*this);
        if (!resumed(id, stop)) {
            return false;
        }
    }
    if (!sameCode) {
        return true;
    }
    concludeAsTheInstalledBuild(id, update, *snapshot,
                                "the download's code signature is identical to the installed "
                                "copy's",
                                stop);
    return false;
}

bool UpdateEngine::checkSystemAndArchitecture(const std::string& id, const AvailableUpdate& update,
                                              const std::filesystem::path& payloadURL) {
    const auto installedPath = update.app.path.filePath();
    const auto payloadMinimum = SystemRequirement::minimum(payloadURL);
    const auto installedMinimum = SystemRequirement::minimum(installedPath);
    const auto payloadSlices = PayloadArchitecture::slices(payloadURL);
    const auto installedSlices = PayloadArchitecture::slices(installedPath);

    Locked lock(*this);
    if (!find(id)) {
        return false;
    }
    RefusedRelease record;
    record.version = update.release.latestVersion;
    if (auto sentence = SystemRequirement::refusal(payloadMinimum, installedMinimum,
                                                   deps_.judge->runningOS())) {
        record.refusal = ReleaseRefusal::needsNewerMacOS;
        record.requiresMacOS = payloadMinimum;
        rememberRefusal(id, record);
        failVerifying(id, *sentence, tr("Update macOS first, or stay on the version you have"));
        return false;
    }
    const auto running = deps_.judge->runningArchitecture();
    if (auto sentence = PayloadArchitecture::refusal(payloadSlices, installedSlices, running)) {
        const bool intel = running == PayloadArchitecture::x86_64;
        record.refusal =
            intel ? ReleaseRefusal::needsAppleSilicon : ReleaseRefusal::wrongArchitecture;
        rememberRefusal(id, record);
        failVerifying(id, *sentence,
                      intel ? tr("Stay on the version you have: this release needs an Apple "
                                 "silicon Mac")
                            : tr("Download this update from the developer instead"));
        return false;
    }
    return true;
}

void UpdateEngine::routeAllowed(const std::string& id, bool needsAdmin) {
    const auto& item = *find(id);
    if (const auto& change = item.identifierChange) {
        if (needsAdmin) {
            refuseRenameForAdministrator(id);
        } else {
            set(id, AppUpdateState::waitingOnIdentifierDecision(change->from, change->to,
                                                                change->team));
        }
        return;
    }
    if (!needsAdmin) {
        set(id, AppUpdateState::plain(Kind::readyToInstall));
        directReady_.push_back(id);
        pumpDirectInstalls();
        return;
    }
    if (item.update.isRollback) {
        failVerifying(id,
                      tr("rolling back is not available for an app that needs administrator "
                         "rights to replace"),
                      tr("Install this version by hand from the developer"));
    } else if (item.strategy == UpdateStrategy::silentPkg || canDescribeToRoot(id)) {
        routeAdminOrHandoff(id);
    } else {
        fail(id, Stage::install, tr("the download is not in a form Quellmark can install"),
             tr("Install this update by hand from the developer"), std::nullopt, false);
        relaunchIfQuit(id);
    }
}

}  // namespace quellmark
