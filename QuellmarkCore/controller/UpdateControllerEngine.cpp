// The controller's side of the engine: the adapter over the environment's engine, and the run's
// questions and gestures, answered by the runs owner (ControllerRuns) and the rows of the result.

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>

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

}  // namespace

std::shared_ptr<ControllerEngine> ControllerEngine::over(std::weak_ptr<AppEnvironment> env) {
    return std::make_shared<EnvironmentEngine>(std::move(env));
}

// --- What the runs owner keeps, as the views and the other owners ask it ---

void UpdateController::setDiagnosticsByID(std::map<std::string, UpdateRunDiagnostic> diagnostics) {
    runs_->setDiagnostics(std::move(diagnostics));
}

void UpdateController::setLocal(const std::string& id, std::optional<AppUpdateState> state) {
    runs_->setLocal(id, std::move(state));
}

bool UpdateController::isRunning(std::string_view id) const {
    return runs_->isRunning(id);
}

std::optional<UpdateRunDiagnostic> UpdateController::diagnosticFor(const std::string& id) const {
    return runs_->diagnosticFor(id);
}

std::optional<RunProgress> UpdateController::runProgress() const {
    return runs_->runProgress();
}

void UpdateController::registerRun(const std::vector<AvailableUpdate>& batch) {
    runs_->registerRun(batch);
}

void UpdateController::onEngine(std::function<void(ControllerEngine&)> work) {
    runs_->command(std::move(work));
}

RunStopPlan UpdateController::stopPlan() const {
    return runs_->stopPlan();
}

void UpdateController::stopUpdateAllFormulae() {
    // No Homebrew formulae run beside the applications here yet: nothing to stop.
}

void UpdateController::stopAll() {
    // Stop spans the owners: the own update's turn, the queued Homebrew rows, then the engine.
    ownUpdateTurn_.stop();
    stopUpdateAllFormulae();
    auto plan = stopPlan();
    if (plan.isEmpty()) {
        return;
    }
    for (const auto& id : plan.queuedHomebrewIDs) {
        cancel(id);
    }
    runs_->cancelAll(std::move(plan.engineIDs));
}

void UpdateController::pauseRun() {
    runs_->pause();
}

void UpdateController::resumeRun() {
    runs_->resume();
}

RunPause::Phase UpdateController::runPausePhase() const {
    return runs_->pausePhase();
}

bool UpdateController::canPauseRun() const {
    return runs_->canPause();
}

// --- Reading the run ---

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

}  // namespace quellmark
