#pragma once
// The controller's update presses: the selection, Update All's check before it runs, what a
// press may install now (kept per digest generation), the batch held behind the installer offer
// and the Homebrew rows and formulae held with it.
//
// Thread rule: the main thread only; plain state, nothing runs elsewhere.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QuellmarkCore/controller/UpdateController.hpp"

namespace quellmark {

struct UpdateController::Presses {
    /// What `runnableUpdates` was computed for.
    struct RunnableKey {
        std::uint64_t digest = 0;
        friend bool operator==(const RunnableKey&, const RunnableKey&) = default;
    };

    std::set<std::string> selection;
    bool checkingBeforeUpdateAll = false;
    bool updateAllWentAheadWithoutCheck = false;
    std::optional<std::pair<RunnableKey, std::vector<AvailableUpdate>>> runnableCache;
    std::pair<std::uint64_t, std::map<std::vector<std::string>, std::vector<DigestItem>>>
        nameOrderCache;
    std::optional<std::vector<AvailableUpdate>> pendingInstallerPrompt;
    std::vector<InstallerPromptBatch::HomebrewRow> deferredHomebrewRows;
    std::set<std::string> deferredHomebrewFormulae;
    std::optional<std::string> homebrewProblem;
};

}  // namespace quellmark
