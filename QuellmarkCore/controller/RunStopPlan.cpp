#include "QuellmarkCore/controller/RunStopPlan.hpp"

namespace quellmark {

RunStopPlan RunStopPlan::build(const std::set<std::string>& runIDs, const AppUpdateStates& states,
                               const std::set<std::string>& homebrewRows,
                               const std::map<std::string, UpdateRunDiagnostic>& diagnostics) {
    using Kind = AppUpdateState::Kind;
    RunStopPlan plan;
    // The set is already in plain ascending order.
    for (const auto& id : runIDs) {
        const auto found = states.find(id);
        if (found == states.end()) {
            continue;
        }
        const AppUpdateState& state = found->second;
        const auto diagnostic = diagnostics.find(id);
        if (state.isRunningInStore(diagnostic == diagnostics.end()
                                       ? std::nullopt
                                       : std::optional<UpdateRunDiagnostic>(diagnostic->second))) {
            continue;  // the App Store finishes it on its own
        }
        if (homebrewRows.contains(id)) {
            if (state.kind == Kind::queued) {
                plan.queuedHomebrewIDs.push_back(id);
            } else if (state.kind == Kind::downloading || state.kind == Kind::installing) {
                plan.stopsHomebrewOperation = true;
            }
            continue;
        }
        // What the engine can still stop, and a vendor installer it waits on.
        if (state.isCancellable() || state.kind == Kind::waitingOnInstaller) {
            plan.engineIDs.push_back(id);
        }
    }
    return plan;
}

}  // namespace quellmark
