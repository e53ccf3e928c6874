#pragma once
// The controller's running updates: what the engine last reported (states, diagnostics, landed
// builds, run starts), the pacing of its readings, the members of the current run and of the
// person's run, the pause, and the engine commands in the order given.
//
// Thread rule: the main thread only. Work it starts elsewhere (the engine commands on their one
// serial queue, the held reading's turn on its own thread, measurements and inventory reads on
// the pool) posts back to the main queue; the controller's destructor drains or joins it all
// before this owner goes.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/controller/DelayedTurn.hpp"
#include "QuellmarkCore/controller/EngineCommands.hpp"
#include "QuellmarkCore/engine/StateSnapshotPacer.hpp"
#include "QuellmarkCore/engine/TemporaryFilesWatch.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

#include "QuellmarkCore/controller/UpdateController.hpp"

namespace quellmark {

struct UpdateController::Runs {
    AppUpdateStates engineStates;
    std::map<std::string, std::string, std::less<>> landedBuilds;
    std::map<std::string, UpdateRunDiagnostic> diagnosticsByID;
    std::map<std::string, StartedBy> runStarts;
    StateSnapshotPacer snapshotPacer;
    std::optional<EngineReading> heldReading;
    bool heldReadingTurnSet = false;
    std::set<std::string> runIDs;
    std::set<std::string> userRunIDs;
    bool userRunFinished = false;
    bool runPaused = false;
    TemporaryFilesWatch temporaryFilesWatch;
    /// The engine commands, in order; drained by the destructor.
    std::unique_ptr<EngineCommands> engineCommands;
    /// The measurements and inventory reads started after an outcome; joined by the destructor.
    std::vector<Task<void>> engineTasks;
    /// Waits out a held reading's 0.25 s on one thread; joined by the destructor.
    DelayedTurn heldReadingTurn;
};

}  // namespace quellmark
