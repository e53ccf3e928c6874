// Stopping, pausing and resuming the run: what Stop stops, and the hops that tell the engine.

#include <utility>

#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

void UpdateController::onEngine(std::function<void(ControllerEngine&)> work) {
    std::erase_if(engineTasks_, [](const Task<void>& task) { return task.ready(); });
    // The task holds the engine, never the controller.
    engineTasks_.push_back(
        TaskPool::shared().submit([engine = deps_.engine, work = std::move(work)](std::stop_token) {
            try {
                work(*engine);
            } catch (const std::exception& error) {
                Log::category("controller").error("the engine could not be told: {}",
                                                  error.what());
            }
        }));
}

RunStopPlan UpdateController::stopPlan() const {
    std::set<std::string> homebrewRows;
    for (const auto& [id, state] : homebrewAppStates()) {
        homebrewRows.insert(id);
    }
    return RunStopPlan::build(runIDs_, updateStates_, homebrewRows, diagnosticsByID_);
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
    assignPublished(runPaused_, true);
    onEngine([](ControllerEngine& engine) { engine.pauseChanged(); });
}

void UpdateController::resumeRun() {
    const auto pause = deps_.engine->runPause();
    if (pause) {
        pause->resume();
    }
    if (!runPaused_) {
        return;
    }
    assignPublished(runPaused_, false);
    onEngine([](ControllerEngine& engine) { engine.pauseChanged(); });
}

}  // namespace quellmark
