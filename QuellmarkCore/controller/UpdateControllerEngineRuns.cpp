// Stopping, pausing and resuming the run: what Stop stops, and the hops that tell the engine.

#include <utility>

#include "QuellmarkCore/controller/ControllerRuns.hpp"
#include "QuellmarkCore/controller/EngineCommands.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

void UpdateController::onEngine(std::function<void(ControllerEngine&)> work) {
    // One serial queue, so the engine hears the person's gestures in the order they were made.
    runs_->engineCommands->post(std::move(work));
}

RunStopPlan UpdateController::stopPlan() const {
    std::set<std::string> homebrewRows;
    for (const auto& [id, state] : homebrewAppStates()) {
        homebrewRows.insert(id);
    }
    return RunStopPlan::build(runs_->runIDs, updateStates_, homebrewRows, runs_->diagnosticsByID);
}

void UpdateController::stopUpdateAllFormulae() {
    // No Homebrew formulae run beside the applications here yet: nothing to stop.
}

void UpdateController::stopAll() {
    ownUpdateTurn_.stop();
    stopUpdateAllFormulae();
    const auto plan = stopPlan();
    if (plan.isEmpty()) {
        return;
    }
    for (const auto& id : plan.queuedHomebrewIDs) {
        cancel(id);
    }
    if (!plan.engineIDs.empty()) {
        onEngine([ids = plan.engineIDs](ControllerEngine& engine) { engine.cancelAll(ids); });
    }
}

void UpdateController::pauseRun() {
    const auto pause = deps_.engine->runPause();
    if (!pause || !pause->pause()) {
        return;
    }
    assignPublished(runs_->runPaused, true);
    onEngine([](ControllerEngine& engine) { engine.pauseChanged(); });
}

void UpdateController::resumeRun() {
    const auto pause = deps_.engine->runPause();
    if (pause) {
        pause->resume();
    }
    if (!runs_->runPaused) {
        return;
    }
    assignPublished(runs_->runPaused, false);
    onEngine([](ControllerEngine& engine) { engine.pauseChanged(); });
}

}  // namespace quellmark
