// How an item's run ends up on record: the one failure operation and its timing line, the
// allowed-sources failure, the report of a landed install, the question whether the person must
// open an application so its helper restarts, continuations; and what the run leaves behind:
// the payloads still in use, a paused run released for quitting.

#include <filesystem>
#include <string_view>
#include <system_error>

#include "QuellmarkCore/engine/UpdateEngine.hpp"
#include "QuellmarkCore/engine/UpdateEngineLock.hpp"
#include "QuellmarkCore/install/RefusedRelease.hpp"
#include "QuellmarkCore/support/AppIdentity.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

using Kind = AppUpdateState::Kind;
using Stage = UpdateRunDiagnostic::Stage;

namespace {

bool landed(const AppUpdateState& state) {
    return state.kind == Kind::installed || state.kind == Kind::installedUnchanged;
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (const auto& line : lines) {
        joined += joined.empty() ? "" : "\n";
        joined += line;
    }
    return joined;
}

}  // namespace

// --- Failures ---

void UpdateEngine::closeTiming(const std::string& id) {
    auto* item = find(id);
    if (item && item->timing.current) {
        item->timing.end(deps_.now());
    }
}

void UpdateEngine::fail(const std::string& id, Stage stage, const std::string& summary,
                        std::optional<std::string> nextAction, std::optional<std::string> detail,
                        bool canOpenInstaller, std::optional<PrivilegedRoute> route,
                        std::optional<QuitRefusal::Refused> quitRefused,
                        std::optional<StoreFollowUp> storeFollowUp) {
    closeTiming(id);
    const auto* item = find(id);
    const auto provider = item ? item->update.channel : UpdateChannel::curated;
    diagnosticMap_.insert_or_assign(
        id, UpdateRunDiagnostic::failure(stage, provider, summary, std::move(nextAction),
                                         withTiming(id, std::move(detail)), route,
                                         std::move(quitRefused), storeFollowUp));
    set(id, AppUpdateState::failed(summary, canOpenInstaller));
}

bool UpdateEngine::failForAllowedSources(const std::string& id,
                                         const std::optional<AllowedSourcesRefusal>& refusal) {
    const auto* item = find(id);
    if (!refusal || !item) {
        return false;
    }
    RefusedRelease record;
    record.refusal = ReleaseRefusal::appStoreOnly;
    record.version = item->update.release.latestVersion;
    rememberRefusal(id, record);

    const std::string summary = refusal->sentence();
    closeTiming(id);
    diagnosticMap_.insert_or_assign(
        id, UpdateRunDiagnostic::failure(Stage::verify, item->update.channel, summary,
                                         refusal->nextStep(), withTiming(id, std::nullopt)));
    set(id, AppUpdateState::failed(summary, false));
    relaunchIfQuit(id);
    return true;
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

// --- Landed installs ---

void UpdateEngine::prepareLanding(const std::string& id, bool keepsDownload) {
    std::optional<DownloadedArtifact> artifact;
    std::filesystem::path bundle;
    AvailableUpdate update;
    std::optional<IdentifierChange> adopted;
    {
        Locked lock(*this);
        const auto* item = find(id);
        if (!item) {
            return;
        }
        artifact = item->artifact;
        update = item->update;
        if (item->identifierChangeAccepted) {
            adopted = item->identifierChange;
        }
    }
    // The accepted identifier is adopted before the landed state is set, so nothing reads the
    // landed application under its old identifier.
    if (adopted) {
        deps_.remember->adoptIdentifier(adopted->from, adopted->to);
    }
    Landing landing;
    landing.installed = deps_.unpack->readInstalled(update.app.path.filePath());
    landing.running = deps_.person->isRunning(update.app);
    if (keepsDownload) {
        landing.kept.emplace();
        if (artifact) {
            *landing.kept = deps_.fetch->keepDownload(*artifact, update);
            // A copy taken from the shared folder is not offered back to it.
            if (!artifact->sharedProof()) {
                deps_.fetch->shareDownload(*artifact, update);
            }
        }
    }
    Locked lock(*this);
    landings_.insert_or_assign(id, std::move(landing));
}

std::optional<InstalledApp> UpdateEngine::landedReading(const std::string& id) const {
    const auto landing = landings_.find(id);
    return landing == landings_.end() ? std::nullopt : landing->second.installed;
}

void UpdateEngine::cleanUpPayload(const std::string& id, const WorkItem* item, bool keepsDownload) {
    const bool handoff = item && item->strategy == UpdateStrategy::installerHandoff;
    std::optional<DownloadedArtifact> artifact;
    AvailableUpdate update;
    if (item && keepsDownload) {
        artifact = item->artifact;
        update = item->update;
    }
    cleaningUp_.insert(id);
    std::erase_if(cleanUps_, [](const Task<void>& task) { return task.ready(); });
    cleanUps_.push_back(pool_.submit([this, id, handoff, artifact = std::move(artifact),
                                      update = std::move(update)](std::stop_token) {
        std::optional<KeptDownloadOutcome> kept;
        try {
            if (artifact) {
                kept = deps_.fetch->keepDownload(*artifact, update);
                if (!artifact->sharedProof()) {
                    deps_.fetch->shareDownload(*artifact, update);
                }
            }
            if (handoff) {
                deps_.unpack->releaseDiskImages(id);
            } else {
                deps_.unpack->discardPayload(id);
            }
        } catch (const std::exception& error) {
            Log::engine().error("{}: the ended update's payload was not cleaned up: {}", id,
                                error.what());
        }
        Locked lock(*this);
        if (kept) {
            noteKept(id, *kept);
        }
        cleaningUp_.erase(cleaningUp_.find(id));
        pump();
    }));
}

bool UpdateEngine::keepsPayloadAfter(const WorkItem& item, const AppUpdateState& state) {
    // A parked vendor installer can still be opened by the person.
    const bool parked =
        (state.kind == Kind::failed && state.canOpenInstaller) || state.kind == Kind::cancelled;
    return parked && item.strategy == UpdateStrategy::installerHandoff && item.payload;
}

void UpdateEngine::noteKept(const std::string& id, const KeptDownloadOutcome& kept) {
    const auto* item = find(id);
    if (!item) {
        return;
    }
    auto diagnostic =
        UpdateRunDiagnostic::continued(Stage::install, item->update.channel, "Installed",
                                       KeptDownloads::nextAction(kept), KeptDownloads::note(kept));
    diagnosticMap_.insert_or_assign(id, std::move(diagnostic));
    publish();
}

void UpdateEngine::recordSuccess(const std::string& id,
                                 const std::optional<std::optional<KeptDownloadOutcome>>& kept) {
    const auto* item = find(id);
    if (!item) {
        return;
    }
    std::vector<std::string> notes;
    std::optional<std::string> nextAction;
    if (kept && *kept) {
        notes.push_back(KeptDownloads::note(**kept));
        nextAction = KeptDownloads::nextAction(**kept);
    }
    if (item->rootNote == "finder-metadata-ignored") {
        notes.push_back(
            tr("Finder metadata on the new copy was ignored. Its signature was still "
               "verified."));
    }
    if (auto line = item->timing.summaryLine()) {
        notes.push_back(*line);
    }
    const bool asksPerson = item->helperRestart == HelperRestartDecision::askPerson;
    if (asksPerson) {
        auto step =
            HelperRestart::askPersonNextStep(item->update.app.displayName(), item->liveHelper);
        nextAction = nextAction ? *nextAction + "\n" + step : step;
    }
    if (!asksPerson && notes.empty()) {
        return;  // nothing to tell: an earlier diagnostic stays
    }
    diagnosticMap_.insert_or_assign(
        id, UpdateRunDiagnostic::continued(Stage::install, item->update.channel, "Installed",
                                           std::move(nextAction), joinedLines(notes)));
}

void UpdateEngine::decideHelperRestart(const std::string& id, const AppUpdateState& endedIn) {
    auto* item = find(id);
    if (!item) {
        return;
    }
    // An application that was open, or that the engine reopens, restarts its helper by itself.
    // Whether it runs was read before the lock was taken (`prepareLanding`, which every route
    // that lands an item runs first, the administrator batch's included): nothing is asked of
    // the person's side under the lock. Without that reading no restart is suggested.
    const auto landing = landings_.find(id);
    if (landing == landings_.end() || !landing->second.running) {
        Log::engine().notice("{}: whether it runs was not read; no helper restart suggested", id);
        item->helperRestart = HelperRestartDecision::none;
        return;
    }
    const bool running = *landing->second.running;
    item->helperRestart = HelperRestart::decide(endedIn, item->strategy, item->update.app.bundleID,
                                                item->quitByEngine, running, item->liveHelper);
}

void UpdateEngine::noteContinuation(const std::string& id, Stage stage, const std::string& summary,
                                    std::optional<std::string> nextAction,
                                    std::optional<std::string> technicalDetail) {
    Locked lock(*this);
    const auto* item = find(id);
    const auto provider = item ? item->update.channel : UpdateChannel::curated;
    diagnosticMap_.insert_or_assign(
        id, UpdateRunDiagnostic::continued(stage, provider, summary, std::move(nextAction),
                                           std::move(technicalDetail)));
    publish();
}

// --- Payloads ---

bool UpdateEngine::reopensParkedInstaller(const std::string& id) const {
    const auto item = items_.find(id);
    const auto* state = stateOf(id);
    if (item == items_.end() || !state || !item->second.payload ||
        item->second.strategy != UpdateStrategy::installerHandoff) {
        return false;
    }
    const bool parked =
        (state->kind == Kind::failed && state->canOpenInstaller) || state->kind == Kind::cancelled;
    std::error_code error;
    return parked && std::filesystem::exists(*item->second.payload, error);
}

bool UpdateEngine::holdsPayload(const std::string& id, const AppUpdateState& state) const {
    if (!state.isTerminal()) {
        return true;
    }
    if (reopensParkedInstaller(id)) {
        return true;
    }
    const auto item = items_.find(id);
    return item != items_.end() && item->second.strategy == UpdateStrategy::installerHandoff &&
           landed(state);
}

std::set<std::string> UpdateEngine::payloadsInUse() const {
    Locked lock(*this);
    std::set<std::string> inUse;
    for (const auto& [id, state] : stateMap_) {
        if (holdsPayload(id, state)) {
            inUse.insert(id);
        }
    }
    return inUse;
}

std::set<std::string> UpdateEngine::reclaimPayloads(
    const std::function<void(const std::set<std::string>&)>& deleteOthers) {
    std::set<std::string> inUse;
    {
        Locked lock(*this);
        for (const auto& [id, state] : stateMap_) {
            if (holdsPayload(id, state)) {
                inUse.insert(id);
            }
        }
        ++reclaimsRunning_;
    }
    // The deletion blocks on the file system, so it runs without the lock; holding the pump keeps
    // any item from starting (and beginning to use a payload) until it is done. Items that end
    // meanwhile only leave their payloads for the next sweep.
    struct Resume {
        UpdateEngine& engine;
        ~Resume() {
            Locked lock(engine);
            if (--engine.reclaimsRunning_ == 0 && engine.pumpDeferred_) {
                engine.pump();
            }
        }
    } resume{*this};
    deleteOthers(inUse);
    return inUse;
}

// --- A paused run ---

void UpdateEngine::releaseHeldRunForQuit(bool reopeningApps) {
    Locked lock(*this);
    if (!runPause_->isPaused()) {
        return;
    }
    pendingQueue_.clear();  // queued items do not start; their states stay as they are
    if (!reopeningApps) {
        return;
    }
    std::vector<std::string> held;
    for (const auto& [id, state] : stateMap_) {
        const bool pausedTransfer =
            state.kind == Kind::downloading && state.progress && state.progress->paused;
        if (pausedTransfer || state.kind == Kind::waitingForCompanions) {
            held.push_back(id);
        }
    }
    for (const auto& id : held) {
        relaunchIfQuit(id);
    }
}

}  // namespace quellmark
