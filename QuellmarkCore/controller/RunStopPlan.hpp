#pragma once
// What pressing Stop on an update run has to stop: the application updates the engine must
// cancel, the queued Homebrew updates to withdraw, and whether the running Homebrew operation
// must be cancelled. An App Store install that goes on in the store, a password prompt, an
// install that cannot stop and a decision waiting on the person are left alone.
//
// Thread contract: a plain value and a pure function; any thread.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/engine/UpdateRunDiagnostic.hpp"

namespace quellmark {

struct RunStopPlan {
    std::vector<std::string> engineIDs;          // ascending
    std::vector<std::string> queuedHomebrewIDs;  // ascending
    bool stopsHomebrewOperation = false;

    bool isEmpty() const noexcept {
        return engineIDs.empty() && queuedHomebrewIDs.empty() && !stopsHomebrewOperation;
    }

    /// `homebrewRows`: the ids whose state comes from Homebrew.
    static RunStopPlan build(const std::set<std::string>& runIDs, const AppUpdateStates& states,
                             const std::set<std::string>& homebrewRows,
                             const std::map<std::string, UpdateRunDiagnostic>& diagnostics);

    friend bool operator==(const RunStopPlan&, const RunStopPlan&) = default;
};

}  // namespace quellmark
