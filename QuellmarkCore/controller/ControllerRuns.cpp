// Running updates: the engine's readings paced, merged and published, the run's members kept, and
// the pause and the person's engine commands passed on in the order given.

#include "QuellmarkCore/controller/ControllerRuns.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "QuellmarkCore/engine/UpdateStateStream.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

namespace {

template <class A, class B>
bool sameRunEntries(const A& a, const B& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

ControllerRuns::ControllerRuns(Context context)
    : ctx_(std::move(context)), commands_(ctx_.engine) {}

ControllerRuns::~ControllerRuns() {
    stop();
}

void ControllerRuns::stop() {
    observer_.request_stop();
    if (observer_.joinable()) {
        observer_.join();
    }
    commands_.drain();
    cancelAndJoin(measurements_);
    measurements_.clear();
}

// --- Readings ---

void ControllerRuns::startObserving() {
    if (observer_.joinable()) {
        return;
    }
    std::optional<UpdateStateStream> stream;
    try {
        stream.emplace(ctx_.engineStream());
    } catch (const std::exception& error) {
        Log::category("controller")
            .error("the update engine is not available, so no run is followed: {}", error.what());
        return;
    }
    // The thread holds the engine and the poster, never the controller.
    observer_ = std::jthread([this, stream = std::move(*stream), engine = ctx_.engine,
                              post = ctx_.postToMain](std::stop_token stop) mutable {
        bool recordsMissing = false;
        while (auto states = stream.next(stop)) {
            // The records are read right after the snapshot, all three at one moment.
            EngineReading reading{std::move(*states), {}};
            try {
                reading.records = engine->records();
                recordsMissing = false;
            } catch (const std::exception& error) {
                if (!recordsMissing) {
                    Log::category("controller")
                        .error("the engine's run records could not be read: {}", error.what());
                }
                recordsMissing = true;
            }
            // `this` is used only on the main queue, and only while the controller lives.
            post([this, reading = std::move(reading)]() mutable { take(std::move(reading)); });
        }
    });
}

void ControllerRuns::take(EngineReading reading) {
    const bool alsoMoved = diagnosticsByID_ != reading.records.diagnostics ||
                           !sameRunEntries(landedBuilds_, reading.records.landedBuilds);
    const auto now = ctx_.clock->monotonicNow();
    const auto decision = snapshotPacer_.decide(engineStates_, reading.states, alsoMoved, now);
    if (decision.kind == StateSnapshotPacer::Decision::Kind::applyNow) {
        heldReading_.reset();
        setDiagnostics(std::move(reading.records.diagnostics));
        if (!sameRunEntries(landedBuilds_, reading.records.landedBuilds)) {
            landedBuilds_ = {reading.records.landedBuilds.begin(),
                             reading.records.landedBuilds.end()};
            ctx_.landedBuildsMoved();
        }
        runStarts_ = std::move(reading.records.runStarts);
        apply(reading.states);
        return;
    }
    // A newer held reading replaces an older one; one turn applies whichever is newest.
    heldReading_ = std::move(reading);
    if (heldReadingTurnSet_) {
        return;
    }
    heldReadingTurnSet_ = true;
    const std::chrono::nanoseconds wait = std::clamp<std::chrono::nanoseconds>(
        decision.until - now, std::chrono::nanoseconds::zero(), StateSnapshotPacer::interval);
    heldReadingTurn_.after(ctx_.clock, wait, [this, post = ctx_.postToMain] {
        post([this] { heldReadingTurnEnded(); });
    });
}

void ControllerRuns::heldReadingTurnEnded() {
    heldReadingTurnSet_ = false;
    if (heldReading_) {
        auto reading = std::move(*heldReading_);
        heldReading_.reset();
        take(std::move(reading));
    }
}

void ControllerRuns::setDiagnostics(std::map<std::string, UpdateRunDiagnostic> diagnostics) {
    if (diagnosticsByID_ != diagnostics) {
        ctx_.announce();
        diagnosticsByID_ = std::move(diagnostics);
    }
}

std::optional<UpdateRunDiagnostic> ControllerRuns::diagnosticFor(const std::string& id) const {
    const auto found = diagnosticsByID_.find(id);
    if (found == diagnosticsByID_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// --- Applying a snapshot ---

void ControllerRuns::apply(const AppUpdateStates& states) {
    engineStates_ = states;
    // On one id a local state wins over a Homebrew state, which wins over the engine's.
    AppUpdateStates merged = states;
    for (auto& [id, state] : ctx_.homebrewAppStates()) {
        merged.insert_or_assign(id, std::move(state));
    }
    for (const auto& [id, state] : localStates_) {
        merged.insert_or_assign(id, state);
    }
    if (*ctx_.updateStates != merged) {
        ctx_.publishStates(std::move(merged));
    }

    std::set<std::string> active;
    for (const auto& [id, state] : *ctx_.updateStates) {
        if (isRunning(id)) {
            active.insert(id);
        }
    }
    if (!userRunIDs_.empty() && !anyRunning(userRunIDs_)) {
        userRunFinished_ = true;
    }

    ctx_.noteActivity();

    if (temporaryFilesWatch_.note(states) && ctx_.measureTemporaryFiles) {
        std::erase_if(measurements_, [](const Task<void>& task) { return task.ready(); });
        measurements_.push_back(TaskPool::shared().submit(
            [measure = ctx_.measureTemporaryFiles](std::stop_token) { measure(); }));
    }

    // The previous run is over and another has begun: the run starts again from what runs.
    const bool runOver = !anyRunning(runIDs_);
    const bool newcomer = std::any_of(active.begin(), active.end(),
                                      [this](const auto& id) { return !runIDs_.contains(id); });
    if (runOver && newcomer && !runIDs_.empty()) {
        ctx_.announce();
        runIDs_.clear();
    }
    if (!std::includes(runIDs_.begin(), runIDs_.end(), active.begin(), active.end())) {
        ctx_.announce();
        runIDs_.insert(active.begin(), active.end());
    }

    // A pause with nothing left to pause ends itself.
    if (paused_ && !runProgress()) {
        resume();
    }

    ctx_.recordOutcomes(states);
}

void ControllerRuns::setLocal(const std::string& id, std::optional<AppUpdateState> state) {
    if (state) {
        localStates_.insert_or_assign(id, std::move(*state));
    } else {
        localStates_.erase(id);
    }
    apply(engineStates_);
}

// --- Reading the run ---

bool ControllerRuns::isRunning(std::string_view id) const {
    const auto found = ctx_.updateStates->find(std::string(id));
    if (found == ctx_.updateStates->end()) {
        return false;
    }
    if (found->second.isActive()) {
        return true;
    }
    return found->second.isRunningInStore(diagnosticFor(found->first));
}

bool ControllerRuns::anyRunning(const std::set<std::string>& ids) const {
    return std::any_of(ids.begin(), ids.end(), [this](const auto& id) { return isRunning(id); });
}

std::optional<RunProgress> ControllerRuns::runProgress() const {
    return RunProgress::build(*ctx_.updateStates, runIDs_, diagnosticsByID_);
}

std::vector<std::pair<std::string, AppUpdateState>> ControllerRuns::members() const {
    return RunProgress::members(*ctx_.updateStates, runIDs_, diagnosticsByID_);
}

void ControllerRuns::registerRun(const std::vector<AvailableUpdate>& batch) {
    if (batch.empty()) {
        return;
    }
    ctx_.announce();
    if (!runProgress()) {
        runIDs_.clear();
    }
    for (const auto& update : batch) {
        runIDs_.insert(update.app.id);
    }
    if (userRunFinished_ || !anyRunning(userRunIDs_)) {
        userRunIDs_.clear();
    }
    userRunFinished_ = false;
    for (const auto& update : batch) {
        userRunIDs_.insert(update.app.id);
        localStates_.erase(update.app.id);
        ctx_.joinedRun(update.app.id);
    }
}

// --- Stop and pause ---

RunStopPlan ControllerRuns::stopPlan() const {
    std::set<std::string> homebrewRows;
    for (const auto& [id, state] : ctx_.homebrewAppStates()) {
        homebrewRows.insert(id);
    }
    return RunStopPlan::build(runIDs_, *ctx_.updateStates, homebrewRows, diagnosticsByID_);
}

void ControllerRuns::pause() {
    const auto pause = ctx_.engine->runPause();
    if (!pause || !pause->pause()) {
        return;
    }
    ctx_.announce();
    paused_ = true;
    command([](ControllerEngine& engine) { engine.pauseChanged(); });
}

void ControllerRuns::resume() {
    const auto pause = ctx_.engine->runPause();
    if (pause) {
        pause->resume();
    }
    if (!paused_) {
        return;
    }
    ctx_.announce();
    paused_ = false;
    command([](ControllerEngine& engine) { engine.pauseChanged(); });
}

RunPause::Phase ControllerRuns::pausePhase() const {
    if (!paused_) {
        return RunPause::Phase::running;
    }
    const auto homebrew = ctx_.homebrewAppStates();
    for (const auto& id : runIDs_) {
        const auto found = ctx_.updateStates->find(id);
        if (found == ctx_.updateStates->end()) {
            continue;
        }
        const auto& state = found->second;
        using Kind = AppUpdateState::Kind;
        bool finishesFirst = false;
        switch (state.kind) {
            case Kind::downloading:
                // A download holds once it reports itself paused, unless Homebrew runs it.
                finishesFirst =
                    homebrew.contains(id) || !(state.progress && state.progress->paused);
                break;
            case Kind::verifying:
            case Kind::readyToInstall:
            case Kind::waitingForPassword:
            case Kind::installing:
            case Kind::installingStoppable:
            case Kind::finishingSwap:
                finishesFirst = true;
                break;
            case Kind::waitingOnInstaller: {
                const auto diagnostic = diagnosticFor(id);
                finishesFirst =
                    state.isRunningInStore(diagnostic) || state.isRunningWithMicrosoft(diagnostic);
                break;
            }
            default:
                break;
        }
        if (finishesFirst) {
            return RunPause::Phase::pausing;
        }
    }
    return RunPause::Phase::paused;
}

bool ControllerRuns::canPause() const {
    if (paused_ || !runProgress()) {
        return false;
    }
    const auto homebrew = ctx_.homebrewAppStates();
    return std::any_of(runIDs_.begin(), runIDs_.end(), [&](const std::string& id) {
        const auto found = ctx_.updateStates->find(id);
        if (found == ctx_.updateStates->end()) {
            return false;
        }
        return found->second.kind == AppUpdateState::Kind::queued ||
               (found->second.kind == AppUpdateState::Kind::downloading && !homebrew.contains(id));
    });
}

// --- Engine commands ---

void ControllerRuns::command(EngineCommands::Command work) {
    // One serial queue, so the engine hears the person's gestures in the order they were made.
    commands_.post(std::move(work));
}

void ControllerRuns::cancelAll(std::vector<std::string> ids) {
    if (ids.empty()) {
        return;
    }
    command([ids = std::move(ids)](ControllerEngine& engine) { engine.cancelAll(ids); });
}

}  // namespace quellmark
