#pragma once
// The controller's recorded outcomes: the engine state last looked at per application, the
// updates installed once past their pin, the history as last read and when updates landed, the
// writer of ended updates' records, and the prompts an outcome raises (identity, identifier and
// hand-off reviews).
//
// Thread rule: the main thread only. The history records are written on the recorder's one serial
// queue, whose answers come back through the main queue; the controller's destructor waits for
// its writes before this owner goes.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/controller/OutcomeRecorder.hpp"
#include "QuellmarkCore/history/HistoryRecord.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

#include "QuellmarkCore/controller/UpdateController.hpp"

namespace quellmark {

struct UpdateController::Outcomes {
    /// The update history as last read; emptied when the history changes.
    std::optional<std::vector<HistoryRecord>> historyCache;
    std::map<std::string, Date, std::less<>> landedAt;
    AppUpdateStates recordedStates;
    std::map<std::string, AvailableUpdate, std::less<>> updatesOnce;
    /// Writes the history off the main thread; drained by the destructor.
    std::unique_ptr<OutcomeRecorder> outcomeRecorder;
    std::map<std::string, IdentityChange, std::less<>> identityChanges;
    std::set<std::string> answeredIdentities;
    std::optional<AvailableUpdate> pendingIdentityReview;
    std::vector<AvailableUpdate> identityQueue;
    std::optional<AvailableUpdate> pendingIdentifierReview;
    std::optional<AvailableUpdate> pendingHandoffPrompt;
    std::vector<AvailableUpdate> deferredHandoffs;
    /// Homebrew's inventory reads after an install; joined by the destructor.
    std::vector<Task<void>> inventoryReads;
};

}  // namespace quellmark
