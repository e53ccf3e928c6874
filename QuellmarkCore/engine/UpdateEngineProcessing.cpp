// What a started item does: the question of administrator rights, quitting the running
// application, the download (from the shared download folder or the network), then the hand-over
// to checking; and the mapping of every error of an item to the state it ends in.
//
// Checking the payload and choosing its route follow in UpdateEngineVerify.cpp.

#include <exception>

#include "QuellmarkCore/downloads/ExtractError.hpp"
#include "QuellmarkCore/downloads/RefusalClassification.hpp"
#include "QuellmarkCore/engine/AppUpdateRowPresentation.hpp"
#include "QuellmarkCore/engine/UpdateEngine.hpp"
#include "QuellmarkCore/engine/UpdateEngineLock.hpp"
#include "QuellmarkCore/failures/FailureText.hpp"
#include "QuellmarkCore/install/RefusedRelease.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

using Kind = AppUpdateState::Kind;
using Stage = UpdateRunDiagnostic::Stage;

namespace {

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an error that carries no description";
    }
}

template <class E>
bool is(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<ReleaseRefusal> refusalOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return classifyRefusal(e);
    } catch (...) {
        return std::nullopt;
    }
}

// A checksum or a signature pins the very bytes; a size match does not.
bool pinsTheBytes(std::optional<shared_downloads::Proof> proof) {
    return proof == shared_downloads::Proof::checksum ||
           proof == shared_downloads::Proof::signature;
}

}  // namespace

void UpdateEngine::process(const std::string& id, std::stop_token stop) {
    AvailableUpdate update;
    refreshSettings();
    // Whether replacing the copy needs administrator rights is asked without the lock, and only
    // for a direct swap, the one route whose answer depends on it; so is where the bundle really
    // lies, for a swap root will place.
    std::optional<InstalledApp> swapped;
    bool rootPlaces = false;
    {
        Locked lock(*this);
        if (const auto* item = find(id); item && item->strategy == UpdateStrategy::directSwap) {
            swapped = item->update.app;
            const auto& address = item->update.release.downloadURL;
            rootPlaces = item->policy.allowsAdmin && address && !address->pathExtension().empty();
        }
    }
    const bool needsAdmin = swapped && deps_.judge->needsAdmin(*swapped);
    std::optional<DestinationFinding> destination;
    if (needsAdmin && rootPlaces) {
        destination = findDestination(swapped->path.filePath());
    }
    {
        Locked lock(*this);
        if (!find(id)) {
            // Cancelled or forgotten between the pump and this task.
            inPipeline_.erase(id);
            releaseSlot();
            return;
        }
        if (!admitsAdministratorRights(id, needsAdmin, destination)) {
            releaseSlot();
            return;
        }
        update = find(id)->update;
    }

    std::optional<std::pair<DownloadedArtifact, std::optional<ExtractedPayload>>> obtained;
    std::exception_ptr downloadError;
    try {
        if (!quitForInstall(id, stop)) {
            Locked lock(*this);
            releaseSlot();
            return;
        }
        obtained = obtainDownload(id, update, stop);
    } catch (...) {
        downloadError = std::current_exception();
    }

    refreshSettings();  // the slot given back below may start the next item
    {
        Locked lock(*this);
        if (downloadError) {
            mapFailure(id, downloadError, stop);
            releaseSlot();
            return;
        }
        if (auto* item = find(id)) {
            item->artifact = obtained->first;
        }
        // The slot is held for the transfer only, never while checking.
        releaseSlot();
        if (!find(id)) {
            return;
        }
        if (stop.stop_requested()) {
            mapFailure(id, std::make_exception_ptr(CancelledError()), stop);
            return;
        }
        set(id, AppUpdateState::verifying(VerifyStage::unpacking));
    }

    try {
        verifyAndRoute(id, obtained->first, std::move(obtained->second), stop);
    } catch (...) {
        Locked lock(*this);
        mapFailure(id, std::current_exception(), stop);
    }
}

bool UpdateEngine::admitsAdministratorRights(const std::string& id, bool needsAdmin,
                                             const std::optional<DestinationFinding>& destination) {
    const auto& item = *find(id);
    if (!item.policy.allowsAdmin) {
        // An unattended run never asks for the password: such items wait for the person.
        if (item.strategy == UpdateStrategy::silentPkg ||
            (item.strategy == UpdateStrategy::directSwap && needsAdmin)) {
            set(id, AppUpdateState::skipped(AppUpdateState::SkipReason::waitsForYou));
            return false;
        }
        return true;
    }
    // Where the bundle really lies is settled before anything is downloaded for root to place
    // (found before the lock was taken, for a direct swap that needs administrator rights).
    if (destination) {
        return realDestination(id, *destination).has_value();
    }
    return true;
}

bool UpdateEngine::quitForInstall(const std::string& id, std::stop_token stop) {
    InstalledApp app;
    RemoteRelease release;
    EnginePolicy policy;
    bool alwaysForces = false;
    {
        Locked lock(*this);
        const auto* item = find(id);
        if (!item) {
            return false;
        }
        app = item->update.app;
        release = item->update.release;
        policy = item->policy;
    }
    // Whether it runs and the setting to force it are asked without the lock.
    if (!deps_.person->isRunning(app)) {
        return true;
    }
    alwaysForces = deps_.remember->alwaysForceQuits(app);
    if (!policy.quitsRunningApps && !policy.forcesQuit && !alwaysForces) {
        Locked lock(*this);
        if (!find(id)) {
            return false;
        }
        set(id, AppUpdateState::skipped(leftOpenReason(policy)));
        return false;
    }

    const EngineRunContext run{stop};
    deps_.person->stopAppsOwnInstaller(app, run);
    bool forced = policy.forcesQuit;
    bool quit = forced ? deps_.person->forceQuit(app, run) : deps_.person->quit(app, run);
    if (!quit && !forced && alwaysForces) {
        forced = true;
        quit = deps_.person->forceQuit(app, run);
    }
    if (quit) {
        // Marked before anything else can end the item, so an ending reopens the application.
        Locked lock(*this);
        auto* item = find(id);
        if (!item) {
            return false;
        }
        item->quitByEngine = true;
        return true;
    }
    if (stop.stop_requested()) {
        throw CancelledError();  // a quit cut short by cancelling is no refusal
    }

    const std::string name = app.displayName();
    const bool inMenuBar = deps_.person->runsInMenuBar(app, run);
    std::vector<std::int32_t> processes;
    if (!forced) {
        processes = deps_.person->runningProcesses(app, run);
    }
    Locked lock(*this);
    if (!find(id)) {
        return false;
    }
    if (forced) {
        fail(id, Stage::install, QuitRefusal::forcedSummary(name),
             AppUpdateRowPresentation::quitRefusedNextAction(name, inMenuBar, false), std::nullopt,
             false);
    } else {
        fail(id, Stage::install, AppUpdateRowPresentation::quitRefusedSummary(name),
             AppUpdateRowPresentation::quitRefusedNextAction(name, inMenuBar, true), std::nullopt,
             false, std::nullopt,
             QuitRefusal::Refused{release.latestVersion, release.buildVersion, processes});
    }
    return false;
}

std::pair<DownloadedArtifact, std::optional<ExtractedPayload>> UpdateEngine::obtainDownload(
    const std::string& id, const AvailableUpdate& update, std::stop_token stop) {
    const UpdateEngineDependencies::Progress progress = [this, id](const TransferProgress& report) {
        Locked lock(*this);
        noteProgress(id, report);
    };

    if (auto shared = deps_.fetch->sharedDownload(update, progress, EngineRunContext{stop})) {
        if (stop.stop_requested()) {
            throw CancelledError();
        }
        if (pinsTheBytes(shared->sharedProof())) {
            return {*shared, std::nullopt};
        }
        if (auto payload = sharedCopyPasses(id, *shared, update, stop)) {
            return {*shared, std::move(payload)};
        }
        // The copy did not pass: it is dropped silently and the release downloaded.
        if (stop.stop_requested()) {
            throw CancelledError();
        }
        Locked lock(*this);
        if (!find(id)) {
            throw CancelledError();  // gone: the failure mapping sets nothing for it
        }
        set(id, AppUpdateState::downloading());
    }

    {
        Locked lock(*this);
        auto* item = find(id);
        if (!item) {
            throw CancelledError();
        }
        item->transferring = true;
        if (runPause_->isPaused()) {
            markTransfer(id, true);
        }
    }
    std::optional<DownloadedArtifact> artifact;
    std::exception_ptr error;
    try {
        artifact = deps_.fetch->download(update, progress, EngineRunContext{stop, runPause_, id});
    } catch (...) {
        error = std::current_exception();
    }
    {
        Locked lock(*this);
        if (auto* item = find(id)) {
            item->transferring = false;
        }
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return {*artifact, std::nullopt};
}

std::optional<ExtractedPayload> UpdateEngine::sharedCopyPasses(const std::string& id,
                                                               const DownloadedArtifact& artifact,
                                                               const AvailableUpdate& update,
                                                               std::stop_token stop) {
    if (artifact.format() == ArchiveFormat::package) {
        return std::nullopt;  // a flat package is not unpacked for this test
    }
    const auto& app = update.app;
    const EngineRunContext run{stop};
    {
        Locked lock(*this);
        if (!find(id)) {
            return std::nullopt;
        }
        set(id, AppUpdateState::verifying(VerifyStage::unpacking));
    }
    ExtractedPayload payload;
    try {
        payload = deps_.unpack->extract(artifact.fileURL().filePath(), app, run);
    } catch (...) {
        return std::nullopt;
    }
    try {
        if (std::holds_alternative<Payload::Mismatch>(
                deps_.unpack->classify(payload.url, app.id).value)) {
            return std::nullopt;
        }
    } catch (const std::exception& error) {
        Log::engine().notice("the shared copy for {} could not be classified: {}", id,
                             error.what());
        return std::nullopt;
    }
    {
        Locked lock(*this);
        if (!find(id)) {
            return std::nullopt;
        }
        set(id, AppUpdateState::verifying(VerifyStage::checkingSignature));
    }
    TrustDecision decision;
    try {
        decision = deps_.judge->decideTrust(app.path.filePath(), payload.url, run);
    } catch (...) {
        return std::nullopt;
    }
    Locked lock(*this);
    if (!find(id) || !decision.isAllowed()) {
        return std::nullopt;
    }
    return payload;
}

void UpdateEngine::noteProgress(const std::string& id, const TransferProgress& progress) {
    const auto* state = stateOf(id);
    if (!state || state->kind != Kind::downloading) {
        return;
    }
    // Reports may overtake each other on their way here; the published progress never goes back.
    if (const auto& current = state->progress) {
        if (current->startedOver != progress.startedOver) {
            if (progress.startedOver < current->startedOver) {
                return;
            }
        } else if (progress.received < current->received) {
            return;
        }
    }
    const auto* item = find(id);
    TransferProgress shown = progress;
    shown.paused = runPause_->isPaused() && item && item->transferring;
    set(id, AppUpdateState::downloading(shown));
}

void UpdateEngine::mapFailure(const std::string& id, const std::exception_ptr& error,
                              std::stop_token stop) {
    const auto* item = find(id);
    if (!item) {
        return;  // no state is set for an item that has gone
    }
    if (is<CancelledError>(error) || stop.stop_requested()) {
        set(id, AppUpdateState::plain(Kind::cancelled));
        relaunchIfQuit(id);
        return;
    }
    const AvailableUpdate update = item->update;
    if (auto refusal = refusalOf(error)) {
        RefusedRelease record;
        record.refusal = *refusal;
        record.version = update.release.latestVersion;
        if (*refusal == ReleaseRefusal::archiveSignature) {
            record.served = signatureVerdictEvidence(update, id, error);
            record.keyRotationJudged = true;
            record.servedJudged = true;
        }
        rememberRefusal(id, record);
    }
    auto detail = FailureText::detail(error);
    if (!detail) {
        detail = describe(error);
    }
    const std::string summary = deps_.person->friendlyError(error);
    auto nextAction = deps_.person->errorNextStep(error);
    Stage stage = Stage::download;
    std::string fallback = "Try again, or open the app's own download page";
    if (is<ExtractError>(error)) {
        stage = Stage::extract;
        fallback = "Download this update from the developer instead";
    } else if (const auto* state = stateOf(id); state && state->kind == Kind::verifying) {
        stage = Stage::verify;
    }
    fail(id, stage, summary, nextAction ? std::move(nextAction) : std::optional(fallback),
         std::move(detail), false);
    relaunchIfQuit(id);
}

void UpdateEngine::relaunchIfQuit(const std::string& id) {
    auto* item = find(id);
    if (!item || !item->quitByEngine) {
        return;
    }
    if (item->runnerPending) {
        item->relaunchDeferred = true;  // its runner still acts on the application
        return;
    }
    // Whether Microsoft's updater reopened the application itself is asked once the lock is let go.
    afterUnlock([this, app = item->update.app,
                 microsoft = item->update.channel == UpdateChannel::microsoftAutoUpdate] {
        if (!microsoft || !deps_.person->isRunning(app)) {
            deps_.person->relaunch(app);
        }
    });
}

// --- Install routes, as far as processing reaches them ---

void UpdateEngine::maybeFireAdminBatch() {
    if (adminBatchRunning_ || adminPool_.empty()) {
        return;
    }
    Log::engine().error("{} item(s) wait for the administrator batch, which this build cannot run",
                        adminPool_.size());
}

AppUpdateState::SkipReason UpdateEngine::leftOpenReason(const EnginePolicy& policy) {
    return policy.startsOnlyWhileTheScheduleAllows ? AppUpdateState::SkipReason::installsOnQuit
                                                   : AppUpdateState::SkipReason::stillOpen;
}

}  // namespace quellmark
