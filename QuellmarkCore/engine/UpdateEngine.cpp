// The engine's spine: creation, the snapshot reads, the state stream, admission, the queue and
// its pump, and the one state setter.

#include "QuellmarkCore/engine/UpdateEngine.hpp"

#include <algorithm>
#include <stdexcept>

#include "QuellmarkCore/engine/AppleSiliconFloor.hpp"
#include "QuellmarkCore/engine/PackageReview.hpp"
#include "QuellmarkCore/engine/UpdateEngineLock.hpp"
#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/install/RefusedRelease.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

using Kind = AppUpdateState::Kind;
using Stage = UpdateRunDiagnostic::Stage;

namespace {

std::optional<Stage> timedStage(Kind kind) {
    switch (kind) {
        case Kind::downloading:
            return Stage::download;
        case Kind::verifying:
            return Stage::verify;
        case Kind::waitingForPassword:
            return Stage::authorize;
        case Kind::installing:
        case Kind::installingStoppable:
        case Kind::finishingSwap:
            return Stage::install;
        default:
            return std::nullopt;
    }
}

// The states that keep an item in the pipeline are the states of work in progress.
bool staysInPipeline(const AppUpdateState& state) {
    return state.isActive();
}

std::string joinNames(const std::vector<std::string_view>& names) {
    std::string joined;
    for (auto name : names) {
        joined += joined.empty() ? "" : ", ";
        joined += name;
    }
    return joined;
}

const UpdateEngineDependencies& checked(const UpdateEngineDependencies& deps) {
    if (auto missing = deps.missingOperations(); !missing.empty()) {
        throw std::invalid_argument("the update engine lacks required operations: " +
                                    joinNames(missing));
    }
    return deps;
}

}  // namespace

UpdateEngine::UpdateEngine(UpdateEngineDependencies deps, int maxConcurrentDownloads,
                           double installerPollSeconds, double installerWatchSeconds,
                           TaskPool& pool)
    : deps_(checked(deps)),
      maxConcurrentDownloads_(maxConcurrentDownloads),
      installerPollSeconds_(installerPollSeconds),
      installerWatchSeconds_(installerWatchSeconds),
      pool_(pool) {
    if (maxConcurrentDownloads < 1) {
        throw std::invalid_argument("the update engine needs at least one download slot");
    }
}

UpdateEngine::~UpdateEngine() {
    // Items that end while we wait may start others; `closing_` keeps the pump from doing so.
    for (;;) {
        std::vector<Task<void>> tasks;
        std::vector<Task<void>> cleanUps;
        {
            Locked lock(*this);
            closing_ = true;
            for (auto& started : started_) {
                started.cancel();
                tasks.push_back(started.task);
            }
            started_.clear();
            for (auto& [id, watch] : watchers_) {
                tasks.push_back(watch);
            }
            watchers_.clear();
            cleanUps.swap(cleanUps_);
        }
        if (tasks.empty() && cleanUps.empty()) {
            break;
        }
        cancelAndJoin(tasks);
        // A payload's deletion is finished, never cancelled: it would stay behind otherwise.
        for (const auto& cleanUp : cleanUps) {
            try {
                cleanUp.wait();
            } catch (...) {
                Log::engine().error("an ended update's clean-up failed while the engine closed");
            }
        }
    }
}

// --- Reads ---

AppUpdateStates UpdateEngine::states() const {
    Locked lock(*this);
    return stateMap_;
}

std::map<std::string, UpdateRunDiagnostic> UpdateEngine::diagnostics() const {
    Locked lock(*this);
    return diagnosticMap_;
}

std::map<std::string, std::string> UpdateEngine::landedBuilds() const {
    Locked lock(*this);
    return landedBuildMap_;
}

std::map<std::string, StartedBy> UpdateEngine::runStarts() const {
    Locked lock(*this);
    return runStartMap_;
}

UpdateEngine::Records UpdateEngine::records() const {
    Locked lock(*this);
    return {diagnosticMap_, landedBuildMap_, runStartMap_};
}

bool UpdateEngine::anythingActive() const {
    Locked lock(*this);
    return std::any_of(stateMap_.begin(), stateMap_.end(),
                       [](const auto& entry) { return entry.second.isActive(); });
}

UpdateStateStream UpdateEngine::stateStream() {
    Locked lock(*this);
    auto channel = std::make_shared<UpdateStateStream::Channel>();
    channel->offer(stateMap_);
    continuations_.emplace(Uuid::random(), channel);
    return UpdateStateStream(std::move(channel));
}

UpdateEngine::Locked::~Locked() {
    auto effects = std::move(effects_);
    effects_.clear();
    if (effects.empty()) {
        if (publishDue_) {
            engine_.publishNow();
        }
        release();
        return;
    }
    // An effect that called back into the engine runs its own effects at once: waiting for a
    // turn behind the effect that is running would never end.
    const bool inTurn = !runningEffects;
    const std::uint64_t ticket = inTurn ? engine_.effectTickets_++ : 0;
    release();
    engine_.runEffects(effects, inTurn ? std::optional(ticket) : std::nullopt);
    if (publishDue_) {
        lock_.lock();
        engine_.holder_.store(std::this_thread::get_id());
        engine_.publishNow();
        engine_.holder_.store(std::thread::id());
        lock_.unlock();
    }
}

void UpdateEngine::afterUnlock(std::function<void()> effect) {
    if (holder_.load() == std::this_thread::get_id() && scope_) {
        scope_->effects_.push_back(std::move(effect));
        return;
    }
    effect();
}

void UpdateEngine::rememberRefusal(const std::string& id, const RefusedRelease& refusal) {
    afterUnlock([this, id, refusal] { deps_.remember->rememberRefusal(id, refusal); });
}

void UpdateEngine::recordSatisfied(const std::string& id, const SatisfiedRelease& release) {
    afterUnlock([this, id, release] { deps_.remember->recordSatisfied(id, release); });
}

void UpdateEngine::relaunch(const InstalledApp& app) {
    afterUnlock([this, app] { deps_.person->relaunch(app); });
}

void UpdateEngine::runEffects(std::vector<std::function<void()>>& effects,
                              std::optional<std::uint64_t> ticket) {
    if (ticket) {
        std::unique_lock turn(effectsMutex_);
        effectsTurn_.wait(turn, [&] { return effectsServed_ == *ticket; });
    }
    const bool wasRunning = Locked::runningEffects;
    Locked::runningEffects = true;
    for (auto& effect : effects) {
        try {
            effect();
        } catch (const std::exception& e) {
            Log::engine().error("what an update step left for after the lock failed: {}", e.what());
        } catch (...) {
            Log::engine().error("what an update step left for after the lock failed");
        }
    }
    Locked::runningEffects = wasRunning;
    if (ticket) {
        {
            std::lock_guard turn(effectsMutex_);
            ++effectsServed_;
        }
        effectsTurn_.notify_all();
    }
}

void UpdateEngine::publish() {
    if (holder_.load() == std::this_thread::get_id() && scope_) {
        scope_->publishDue_ = true;
        return;
    }
    publishNow();
}

void UpdateEngine::publishNow() {
    for (auto it = continuations_.begin(); it != continuations_.end();) {
        if (auto channel = it->second.lock()) {
            channel->offer(stateMap_);
            ++it;
        } else {
            it = continuations_.erase(it);  // its reader dropped it
        }
    }
}

UpdateEngine::WorkItem* UpdateEngine::find(const std::string& id) {
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : &it->second;
}

const AppUpdateState* UpdateEngine::stateOf(const std::string& id) const {
    auto it = stateMap_.find(id);
    return it == stateMap_.end() ? nullptr : &it->second;
}

// --- Admission ---

// Updates that may never be installed are refused here, before anything is downloaded.
std::optional<std::string> UpdateEngine::admissionRefusal(const AvailableUpdate& update) {
    if (update.canInstall()) {
        return std::nullopt;
    }
    if (update.channel == UpdateChannel::community) {
        return tr("Quellmark does not install versions that other Macs report");
    }
    if (update.refusal) {
        return update.refusal->sentence();
    }
    return tr("This download cannot be verified, so Quellmark does not install it");
}

std::set<std::string> UpdateEngine::enqueue(const std::vector<AvailableUpdate>& updates,
                                            const EnginePolicy& policy,
                                            const std::set<std::string>& preferHandoffFor) {
    // Settings are read before the lock is taken: they come from the preferences file.
    refreshSettings();
    const bool reviews = PackageReview::applies(deps_.remember->reviewsInstallerPackages(), policy);
    std::map<std::string, UnattendedRunPolicy::StartRefusal> startRefusals;
    if (policy.startsOnlyWhileTheScheduleAllows) {
        const auto refusal = deps_.remember->scheduledStartRefusal();
        for (const auto& update : updates) {
            if (auto refused =
                    refusal ? refusal : deps_.remember->scheduledUpdateStartRefusal(update)) {
                startRefusals.insert_or_assign(update.app.id, *refused);
            }
        }
    }
    // So are the Apple silicon floors, and whether applications the engine quit before are still
    // closed: the lock is taken once those answers are in.
    const bool intel = deps_.judge->runningArchitecture() == PayloadArchitecture::x86_64;
    std::map<std::string, std::optional<std::string>> floors;
    std::set<std::string> quitBefore;
    {
        Locked lock(*this);
        for (const auto& update : updates) {
            if (const auto* earlier = find(update.app.id); earlier && earlier->quitByEngine) {
                quitBefore.insert(update.app.id);
            }
        }
    }
    std::set<std::string> stillClosed;
    for (const auto& update : updates) {
        const auto& id = update.app.id;
        if (intel && update.channel != UpdateChannel::sparkle &&
            !update.installedCopyDoesNotRunHere && !floors.contains(id)) {
            floors.emplace(id, deps_.judge->appleSiliconFloor(update.app.bundleID));
        }
        if (quitBefore.contains(id) && !stillClosed.contains(id) &&
            !deps_.person->isRunning(update.app)) {
            stillClosed.insert(id);
        }
    }
    Locked lock(*this);
    std::set<std::string> taken;
    for (const auto& update : updates) {
        const std::string& id = update.app.id;
        if (auto* state = stateOf(id); state && !state->isTerminal()) {
            continue;
        }
        if (!taken.insert(id).second) {
            continue;
        }
        runStartMap_[id] = startedBy(policy);
        const auto& release = update.release;
        const bool isPackage = PackageReview::isPackage(release.downloadURL);

        if (isPackage) {
            auto sharer = std::find_if(items_.begin(), items_.end(), [&](const auto& entry) {
                const auto* other = stateOf(entry.first);
                return entry.first != id &&
                       entry.second.update.release.downloadURL == release.downloadURL &&
                       (!other || !other->isTerminal());
            });
            if (sharer != items_.end()) {
                set(id, AppUpdateState::skipped(tr("Installed by the same package as ") +
                                                sharer->second.update.app.displayName()));
                continue;
            }
        }
        if (!update.hasDownload()) {
            set(id, AppUpdateState::skipped(tr("no direct download")));
            continue;
        }
        if (auto refusal = admissionRefusal(update)) {
            set(id, AppUpdateState::skipped(*refusal));
            continue;
        }
        if (const auto floor = floors.find(id); floor != floors.end()) {
            if (release.versionIsBuildNumber != true && !release.versionsNeedingAppleSilicon &&
                apple_silicon_floor::holds(release.latestVersion, release.downloadURL,
                                           floor->second)) {
                RefusedRelease refused;
                refused.refusal = ReleaseRefusal::needsAppleSilicon;
                refused.version = release.latestVersion;
                rememberRefusal(id, refused);
                set(id, AppUpdateState::skipped(refused.sentence()));
                continue;
            }
        }

        WorkItem item;
        item.update = update;
        item.policy = policy;
        const auto route = PackageReview::route(release.downloadURL, preferHandoffFor.contains(id),
                                                reviews, policy);
        item.strategy = route.strategy;
        item.reviewsPackages = reviews;
        if (auto refused = startRefusals.find(id); refused != startRefusals.end()) {
            item.startRefusal = refused->second;
        }
        if (route.opensForReview) {
            item.opensForReview = true;
            item.handoffApproved = true;
        }
        // An application the engine quit for an earlier run and that is still closed is reopened
        // when this run ends for it.
        if (auto* earlier = find(id);
            earlier && earlier->quitByEngine && stillClosed.contains(id)) {
            item.quitByEngine = true;
        }
        items_.insert_or_assign(id, std::move(item));
        pendingQueue_.push_back(id);
    }
    renumberPending();
    pump();
    return taken;
}

// --- The queue ---

void UpdateEngine::renumberPending() {
    int position = 1;
    for (const auto& id : pendingQueue_) {
        set(id, AppUpdateState::queued(position++));
    }
}

bool UpdateEngine::hasRoom() const {
    return takesOneAppAtATime_ ? inPipeline_.empty() : downloadsInFlight_ < maxConcurrentDownloads_;
}

void UpdateEngine::pump() {
    if (pumpHeld_ || reclaimsRunning_ > 0) {
        pumpDeferred_ = true;
        return;
    }
    pumpDeferred_ = false;
    if (closing_ || runPause_->isPaused()) {
        return;
    }
    takesOneAppAtATime_ = oneAppAtATimeSetting_.load();
    std::erase_if(started_, [](const ItemTask& started) { return started.task.ready(); });
    std::deque<std::string> waiting;  // their landed payload is still being deleted
    while (!pendingQueue_.empty() && hasRoom()) {
        std::string id = pendingQueue_.front();
        pendingQueue_.pop_front();
        if (cleaningUp_.contains(id)) {
            waiting.push_back(id);
            continue;
        }
        if (auto* item = find(id); item && item->startRefusal) {
            set(id, AppUpdateState::skipped(item->startRefusal->skippedReason()));
            continue;
        }
        startItem(id);
    }
    pendingQueue_.insert(pendingQueue_.begin(), waiting.begin(), waiting.end());
    renumberPending();
}

void UpdateEngine::startItem(const std::string& id) {
    ++downloadsInFlight_;
    inPipeline_.insert(id);
    set(id, AppUpdateState::downloading());
    ItemTask started;
    started.task = pool_.submit(
        [this, id, stop = started.stop.get_token()](std::stop_token) { process(id, stop); });
    if (auto* item = find(id)) {
        item->task = started;
    }
    started_.push_back(std::move(started));
}

// The download stage of an item has ended, however it ended.
void UpdateEngine::releaseSlot() {
    --downloadsInFlight_;
    pump();
    maybeFireAdminBatch();
}

// --- The one state setter ---

void UpdateEngine::set(const std::string& id, const AppUpdateState& state) {
    const double now = deps_.now();
    WorkItem* item = find(id);
    if (item) {
        auto stage = timedStage(state.kind);
        if (stage && item->timing.current != stage) {
            item->timing.begin(*stage, now);
        } else if (!stage) {
            item->timing.end(now);
        }
    }
    const bool landed = state.kind == Kind::installed || state.kind == Kind::installedUnchanged;
    // Nothing here touches the disk: what landed was read beforehand (`prepareLanding`), and the
    // payload is deleted after the lock is let go.
    std::optional<std::string> landedBuild;
    if (landed) {
        Landing landing;
        if (auto prepared = landings_.find(id); prepared != landings_.end()) {
            landing = std::move(prepared->second);
            landings_.erase(prepared);
        }
        recordSuccess(id, landing.kept);
        cleanUpPayload(id, item, !landing.kept);
        if (item && landing.installed && !landing.installed->buildVersion.empty()) {
            landedBuild = landing.installed->buildVersion;
        }
    }
    if (landedBuild) {
        landedBuildMap_[id] = *landedBuild;
    } else {
        landedBuildMap_.erase(id);
    }
    stateMap_.insert_or_assign(id, state);
    if (!landed && item && item->task && state.isTerminal() && !keepsPayloadAfter(*item, state)) {
        // A failed, refused or cancelled run leaves nothing behind: what it downloaded and
        // unpacked goes, after the lock is let go.
        cleanUpPayload(id, item, false);
    }
    publish();
    if (state.isTerminal() && reviewHolder_ == id) {
        reviewHolder_.reset();
        openNextForReview();
    }
    if (!staysInPipeline(state) && inPipeline_.erase(id) > 0 && takesOneAppAtATime_) {
        pump();
    }
    maybeFireAdminBatch();
}

void UpdateEngine::markTransfer(const std::string& id, bool paused) {
    const auto* state = stateOf(id);
    const auto* item = find(id);
    if (!state || state->kind != Kind::downloading || !item || !item->transferring) {
        return;
    }
    if (!state->progress) {
        if (paused) {
            TransferProgress progress;
            progress.paused = true;
            set(id, AppUpdateState::downloading(progress));
        }
    } else if (state->progress->paused != paused) {
        TransferProgress progress = *state->progress;
        progress.paused = paused;
        set(id, AppUpdateState::downloading(progress));
    }
}

void UpdateEngine::refreshSettings() {
    oneAppAtATimeSetting_.store(deps_.remember->oneAppAtATime());
}

void UpdateEngine::pauseChanged() {
    refreshSettings();
    Locked lock(*this);
    const bool paused = runPause_->isPaused();
    std::vector<std::string> transfers;
    for (const auto& [id, state] : stateMap_) {
        if (state.kind == Kind::downloading) {
            transfers.push_back(id);
        }
    }
    for (const auto& id : transfers) {
        markTransfer(id, paused);
    }
    if (!paused) {
        pump();
    }
}

}  // namespace quellmark
