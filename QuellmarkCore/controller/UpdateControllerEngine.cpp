// The controller's side of the engine's state stream: each reading is paced, merged with the
// states of the controller's own lanes and published, the run's membership is kept, and the
// engine's states go on to the outcome recorder.

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "QuellmarkCore/controller/ControllerOutcomes.hpp"
#include "QuellmarkCore/controller/ControllerRuns.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/engine/UpdateEngine.hpp"
#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"

namespace quellmark {

namespace {

/// The environment's engine, taken when this is made (on the main thread); it holds the engine,
/// never the environment, so the observer's thread keeps nothing of the main thread's alive.
class EnvironmentEngine final : public ControllerEngine {
  public:
    explicit EnvironmentEngine(const std::weak_ptr<AppEnvironment>& env) {
        if (const auto held = env.lock()) {
            engine_ = held->sharedEngine();
        }
    }

    EngineRecords records() override {
        auto records = engine().records();
        return {std::move(records.diagnostics), std::move(records.landedBuilds),
                std::move(records.runStarts)};
    }
    void cancel(const std::string& id) override { engine().cancel(id); }
    void cancelAll(const std::vector<std::string>& ids) override { engine().cancelAll(ids); }
    std::shared_ptr<RunPause> runPause() override {
        try {
            return engine().runPause();
        } catch (const std::exception& error) {
            Log::category("controller").error("the run cannot be paused: {}", error.what());
            return nullptr;
        }
    }
    void pauseChanged() override { engine().pauseChanged(); }
    void enqueue(const std::vector<AvailableUpdate>& updates, const EnginePolicy& policy,
                 const std::set<std::string>& preferHandoffFor) override {
        engine().enqueue(updates, policy, preferHandoffFor);
    }
    void noteContinuation(const std::string& id, UpdateRunDiagnostic::Stage stage,
                          const std::string& summary, std::optional<std::string> nextAction,
                          std::optional<std::string> technicalDetail) override {
        engine().noteContinuation(id, stage, summary, std::move(nextAction),
                                  std::move(technicalDetail));
    }

  private:
    UpdateEngine& engine() const {
        if (!engine_) {
            throw std::logic_error("the environment was gone before the engine was taken");
        }
        return *engine_;
    }

    std::shared_ptr<UpdateEngine> engine_;
};

template <class A, class B>
bool sameEntries(const A& a, const B& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

std::shared_ptr<ControllerEngine> ControllerEngine::over(std::weak_ptr<AppEnvironment> env) {
    return std::make_shared<EnvironmentEngine>(std::move(env));
}

// --- Pacing ---

void UpdateController::take(EngineReading reading) {
    const bool alsoMoved = runs_->diagnosticsByID != reading.records.diagnostics ||
                           !sameEntries(runs_->landedBuilds, reading.records.landedBuilds);
    const auto now = deps_.clock->monotonicNow();
    const auto decision =
        runs_->snapshotPacer.decide(runs_->engineStates, reading.states, alsoMoved, now);
    if (decision.kind == StateSnapshotPacer::Decision::Kind::applyNow) {
        runs_->heldReading.reset();
        setDiagnosticsByID(std::move(reading.records.diagnostics));
        if (!sameEntries(runs_->landedBuilds, reading.records.landedBuilds)) {
            runs_->landedBuilds = {reading.records.landedBuilds.begin(),
                                   reading.records.landedBuilds.end()};
            dropDigest();
        }
        runs_->runStarts = std::move(reading.records.runStarts);
        apply(reading.states);
        return;
    }
    // A newer held reading replaces an older one; one turn applies whichever is newest.
    runs_->heldReading = std::move(reading);
    if (runs_->heldReadingTurnSet) {
        return;
    }
    runs_->heldReadingTurnSet = true;
    const std::chrono::nanoseconds wait = std::clamp<std::chrono::nanoseconds>(
        decision.until - now, std::chrono::nanoseconds::zero(), StateSnapshotPacer::interval);
    // The controller is held only weakly while the turn waits.
    runs_->heldReadingTurn.after(deps_.clock, wait,
                                 [queue = deps_.mainQueue, weak = weak_from_this()] {
                                     queue->post([weak] {
                                         if (const auto controller = weak.lock()) {
                                             controller->heldReadingTurnEnded();
                                         }
                                     });
                                 });
}

void UpdateController::heldReadingTurnEnded() {
    runs_->heldReadingTurnSet = false;
    if (runs_->heldReading) {
        auto reading = std::move(*runs_->heldReading);
        runs_->heldReading.reset();
        take(std::move(reading));
    }
}

void UpdateController::setDiagnosticsByID(std::map<std::string, UpdateRunDiagnostic> diagnostics) {
    if (runs_->diagnosticsByID != diagnostics) {
        assignPublished(runs_->diagnosticsByID, std::move(diagnostics));
    }
}

// --- Applying a snapshot ---

void UpdateController::apply(const AppUpdateStates& states) {
    runs_->engineStates = states;
    // On one id a local state wins over a Homebrew state, which wins over the engine's.
    AppUpdateStates merged = states;
    for (auto& [id, state] : homebrewAppStates()) {
        merged.insert_or_assign(id, std::move(state));
    }
    for (const auto& [id, state] : localStates_) {
        merged.insert_or_assign(id, state);
    }
    if (updateStates_ != merged) {
        setUpdateStates(std::move(merged));
    }

    std::set<std::string> active;
    for (const auto& [id, state] : updateStates_) {
        if (isRunning(id)) {
            active.insert(id);
        }
    }
    const auto anyRunning = [this](const std::set<std::string>& ids) {
        return std::any_of(ids.begin(), ids.end(),
                           [this](const auto& id) { return isRunning(id); });
    };
    if (!runs_->userRunIDs.empty() && !anyRunning(runs_->userRunIDs)) {
        runs_->userRunFinished = true;
    }

    noteActivity();

    if (runs_->temporaryFilesWatch.note(states) && deps_.measureTemporaryFiles) {
        std::erase_if(runs_->engineTasks, [](const Task<void>& task) { return task.ready(); });
        runs_->engineTasks.push_back(TaskPool::shared().submit(
            [measure = deps_.measureTemporaryFiles](std::stop_token) { measure(); }));
    }

    // The previous run is over and another has begun: the run starts again from what runs.
    const bool runOver = !anyRunning(runs_->runIDs);
    const bool newcomer = std::any_of(active.begin(), active.end(), [this](const auto& id) {
        return !runs_->runIDs.contains(id);
    });
    if (runOver && newcomer && !runs_->runIDs.empty()) {
        assignPublished(runs_->runIDs, {});
    }
    if (!std::includes(runs_->runIDs.begin(), runs_->runIDs.end(), active.begin(), active.end())) {
        willChange_.emit();
        runs_->runIDs.insert(active.begin(), active.end());
    }

    // A pause with nothing left to pause ends itself.
    if (runs_->runPaused && !runProgress()) {
        resumeRun();
    }

    recordTerminalHistory(states);
}

void UpdateController::setLocal(const std::string& id, std::optional<AppUpdateState> state) {
    if (state) {
        localStates_.insert_or_assign(id, std::move(*state));
    } else {
        localStates_.erase(id);
    }
    apply(runs_->engineStates);
}

// --- Reading the run ---

bool UpdateController::isRunning(std::string_view id) const {
    const auto found = updateStates_.find(std::string(id));
    if (found == updateStates_.end()) {
        return false;
    }
    if (found->second.isActive()) {
        return true;
    }
    return found->second.isRunningInStore(diagnosticFor(found->first));
}

std::optional<UpdateRunDiagnostic> UpdateController::diagnosticFor(const std::string& id) const {
    const auto found = runs_->diagnosticsByID.find(id);
    if (found == runs_->diagnosticsByID.end()) {
        return std::nullopt;
    }
    return found->second;
}

AppUpdateStates UpdateController::homebrewAppStates() const {
    if (homebrewStates_.empty() || !result_) {
        return {};
    }
    std::map<std::string, AvailableUpdate, std::less<>> updates;
    std::vector<InstalledApp> apps;
    apps.reserve(result_->statuses.size());
    for (const auto& row : result_->statuses) {
        if (row.update) {
            updates.insert_or_assign(row.app.id, *row.update);
        }
        apps.push_back(row.app);
    }
    return HomebrewStatePresentation::homebrewAppStates(homebrewStates_, homebrewPackages(), apps,
                                                        updates);
}

std::optional<RunProgress> UpdateController::runProgress() const {
    return RunProgress::build(updateStates_, runs_->runIDs, runs_->diagnosticsByID);
}

std::optional<AvailableUpdate> UpdateController::updateFor(std::string_view id) {
    if (const auto row = status(id); row && row->update) {
        return *row->update;
    }
    const auto known = knownUpdates_.find(id);
    if (known != knownUpdates_.end()) {
        return known->second;
    }
    return std::nullopt;
}

std::string UpdateController::runningAppName(std::string_view id) {
    if (const auto row = status(id)) {
        return row->app.displayName();
    }
    const auto known = knownUpdates_.find(id);
    if (known != knownUpdates_.end()) {
        return known->second.app.displayName();
    }
    return std::string(id);
}

void UpdateController::registerRun(const std::vector<AvailableUpdate>& batch) {
    if (batch.empty()) {
        return;
    }
    willChange_.emit();
    if (!runProgress()) {
        runs_->runIDs.clear();
    }
    for (const auto& update : batch) {
        runs_->runIDs.insert(update.app.id);
    }
    const bool userRunGoesOn = std::any_of(runs_->userRunIDs.begin(), runs_->userRunIDs.end(),
                                           [this](const auto& id) { return isRunning(id); });
    if (runs_->userRunFinished || !userRunGoesOn) {
        runs_->userRunIDs.clear();
    }
    runs_->userRunFinished = false;
    for (const auto& update : batch) {
        runs_->userRunIDs.insert(update.app.id);
        localStates_.erase(update.app.id);
        // The new run's outcome is recorded even when it equals the previous one.
        outcomes_->recordedStates.erase(update.app.id);
    }
}

}  // namespace quellmark
