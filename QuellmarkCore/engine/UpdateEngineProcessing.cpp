// What a started item does: its download stage, then the hand-over to checking; and the failure
// record every error of an item ends in.
//
// Of the hand-over only the unpacking is built: checking the payload and the install routes are
// not, so an unpacked item ends `failed` with a sentence that says so and an error in the log,
// never as if it had installed. The administrator batch is not built either: items that reach its
// pool wait there and the log says so.

#include <exception>

#include "QuellmarkCore/downloads/ExtractError.hpp"
#include "QuellmarkCore/engine/UpdateEngine.hpp"
#include "QuellmarkCore/engine/UpdateEngineLock.hpp"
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

}  // namespace

void UpdateEngine::process(const std::string& id, std::stop_token stop) {
    AvailableUpdate update;
    {
        Locked lock(*this);
        auto* item = find(id);
        if (!item) {
            // Cancelled or forgotten between the pump and this task.
            inPipeline_.erase(id);
            releaseSlot();
            return;
        }
        update = item->update;
        item->transferring = true;
        if (runPause_->isPaused()) {
            markTransfer(id, true);
        }
    }

    std::optional<DownloadedArtifact> artifact;
    std::exception_ptr downloadError;
    try {
        EngineRunContext run{stop, runPause_, id};
        artifact = deps_.download(
            update,
            [this, id](const TransferProgress& progress) {
                Locked lock(*this);
                noteProgress(id, progress);
            },
            run);
    } catch (...) {
        downloadError = std::current_exception();
    }

    {
        Locked lock(*this);
        if (auto* item = find(id)) {
            item->transferring = false;
            if (artifact) {
                item->artifact = artifact;
            }
        }
        if (downloadError) {
            mapFailure(id, downloadError, stop);
            releaseSlot();
            return;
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
        verifyAndRoute(id, *artifact, stop);
    } catch (...) {
        Locked lock(*this);
        mapFailure(id, std::current_exception(), stop);
    }
}

void UpdateEngine::verifyAndRoute(const std::string& id, const DownloadedArtifact& archive,
                                  std::stop_token stop) {
    InstalledApp app;
    {
        Locked lock(*this);
        auto* item = find(id);
        if (!item) {
            return;
        }
        app = item->update.app;
    }
    auto payload = deps_.extract(archive.fileURL().filePath(), app, EngineRunContext{stop});

    Locked lock(*this);
    auto* item = find(id);
    if (!item) {
        return;
    }
    item->payload = payload.url;
    item->payloadRelativePath = payload.relativePath;
    if (stop.stop_requested()) {
        throw CancelledError();
    }
    Log::engine().error("{} was downloaded and unpacked, but this build cannot check and install it",
                        id);
    fail(id, Stage::verify, tr("Quellmark cannot check and install this update yet"), std::nullopt,
         "checking the payload and installing it are not part of this build", false);
    relaunchIfQuit(id);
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
    if (!find(id)) {
        return;  // no state is set for an item that has gone
    }
    if (is<CancelledError>(error) || stop.stop_requested()) {
        set(id, AppUpdateState::plain(Kind::cancelled));
        relaunchIfQuit(id);
        return;
    }
    const std::string summary = deps_.friendlyError(error);
    auto nextAction = deps_.errorNextStep(error);
    Stage stage = Stage::download;
    std::string fallback = "Try again, or open the app's own download page";
    if (is<ExtractError>(error)) {
        stage = Stage::extract;
        fallback = "Download this update from the developer instead";
    } else if (const auto* state = stateOf(id); state && state->kind == Kind::verifying) {
        stage = Stage::verify;
    }
    fail(id, stage, summary, nextAction ? std::move(nextAction) : std::optional(fallback),
         describe(error), false);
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
    const auto& app = item->update.app;
    if (item->update.channel == UpdateChannel::microsoftAutoUpdate && deps_.isRunning(app)) {
        return;
    }
    deps_.relaunch(app);
}

// --- Outcomes ---

void UpdateEngine::fail(const std::string& id, Stage stage, const std::string& summary,
                        std::optional<std::string> nextAction, std::optional<std::string> detail,
                        bool canOpenInstaller) {
    auto* item = find(id);
    if (item && item->timing.current) {
        item->timing.end(deps_.now());
    }
    const auto provider = item ? item->update.channel : UpdateChannel::curated;
    diagnosticMap_.insert_or_assign(
        id, UpdateRunDiagnostic::failure(stage, provider, summary, std::move(nextAction),
                                         withTiming(id, std::move(detail))));
    set(id, AppUpdateState::failed(summary, canOpenInstaller));
}

std::optional<std::string> UpdateEngine::withTiming(const std::string& id,
                                                    std::optional<std::string> detail) {
    const auto* item = find(id);
    auto line = item ? item->timing.summaryLine() : std::nullopt;
    if (!line) {
        return detail;
    }
    return detail ? *detail + "\n" + *line : *line;
}

void UpdateEngine::recordSuccess(const std::string& id) {
    Log::engine().notice("{} landed; keeping or sharing its download is not part of this build",
                         id);
}

// --- Install routes ---

void UpdateEngine::maybeFireAdminBatch() {
    if (adminBatchRunning_ || adminPool_.empty()) {
        return;
    }
    Log::engine().error("{} item(s) wait for the administrator batch, which this build cannot run",
                        adminPool_.size());
}

}  // namespace quellmark
