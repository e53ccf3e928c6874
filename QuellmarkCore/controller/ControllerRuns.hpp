#pragma once
// The controller's running updates: it reads the engine's state stream, paces the readings,
// merges the engine's states with the controller's own lanes and Homebrew's, keeps the members of
// the current run and of the person's run and the pause, and sends the person's engine commands in
// the order given. What it needs of the rest of the controller (the published states, Homebrew's
// states, the outcome recorder, the activity note) comes in through its `Context`.
//
// Thread rule: the main thread only. Work it starts elsewhere (the engine observer's thread, the
// held reading's turn, the engine commands on their one serial queue, the temporary-files
// measurements on the pool) reaches it only through `Context::postToMain`; `stop` (called by the
// controller's destructor, and by this owner's own) joins or drains all of it.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "QuellmarkCore/controller/DelayedTurn.hpp"
#include "QuellmarkCore/controller/EngineCommands.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/engine/StateSnapshotPacer.hpp"
#include "QuellmarkCore/engine/TemporaryFilesWatch.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

namespace quellmark {

class ControllerRuns {
  public:
    using EngineReading = UpdateController::EngineReading;

    /// What running updates needs of the controller.
    struct Context {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<ControllerEngine> engine;
        /// The engine's state stream; may throw while the engine cannot be made.
        std::function<UpdateStateStream()> engineStream;
        /// Measures the temporary files again, on the pool; may be absent.
        std::function<void()> measureTemporaryFiles;
        /// Runs a job on the main queue while the controller lives; callable from any thread.
        std::function<void(std::function<void()>)> postToMain;
        /// Announces a published value's change, before it moves.
        std::function<void()> announce;
        /// The merged states the controller publishes.
        const AppUpdateStates* updateStates = nullptr;
        /// The states of applications whose update runs through Homebrew.
        std::function<AppUpdateStates()> homebrewAppStates;
        /// Publishes new merged states (with what follows them in the controller).
        std::function<void(AppUpdateStates)> publishStates;
        /// The landed builds moved: what is derived from them is dropped.
        std::function<void()> landedBuildsMoved;
        /// Passes the activity on (relaunch gate, own update's turn).
        std::function<void()> noteActivity;
        /// Hands the engine's unmerged states on to the outcome recorder.
        std::function<void(const AppUpdateStates&)> recordOutcomes;
        /// The application joined a run the person started: its outcome is recorded afresh.
        std::function<void(const std::string&)> joinedRun;
    };

    explicit ControllerRuns(Context context);
    ~ControllerRuns();
    ControllerRuns(const ControllerRuns&) = delete;
    ControllerRuns& operator=(const ControllerRuns&) = delete;

    /// Joins the observer and the held reading's turn, runs out the engine commands and cancels
    /// and waits for the measurements. Nothing it started is left afterwards.
    void stop();

    // --- Readings ---
    /// Starts reading the engine's state stream once; while the stream cannot be had it logs
    /// why, and a later call tries again.
    void startObserving();
    bool observing() const noexcept { return observer_.joinable(); }
    /// Paces a reading: progress alone within the pacer's interval is held (the newest wins)
    /// and applied by one turn; anything else applies at once.
    void take(EngineReading reading);
    /// Merges the engine's states under Homebrew's and the local ones and publishes them, then
    /// keeps the run's members, the pause and the measurements, and records the outcomes.
    void apply(const AppUpdateStates& states);
    /// Applies the engine's last states again (a new result or derivation asks it).
    void reapply() { apply(engineStates_); }
    void setDiagnostics(std::map<std::string, UpdateRunDiagnostic> diagnostics);

    const AppUpdateStates& engineStates() const noexcept { return engineStates_; }
    const std::map<std::string, UpdateRunDiagnostic>& diagnosticsByID() const noexcept {
        return diagnosticsByID_;
    }
    std::optional<UpdateRunDiagnostic> diagnosticFor(const std::string& id) const;
    const std::map<std::string, std::string, std::less<>>& landedBuilds() const noexcept {
        return landedBuilds_;
    }
    const std::map<std::string, StartedBy>& runStarts() const noexcept { return runStarts_; }

    // --- The controller's own lanes ---
    const AppUpdateStates& localStates() const noexcept { return localStates_; }
    /// Sets (or, with none, drops) a local state and applies the engine's states again.
    void setLocal(const std::string& id, std::optional<AppUpdateState> state);
    /// Drops a local state without applying (the caller applies afterwards).
    void forgetLocal(const std::string& id) { localStates_.erase(id); }

    // --- The run ---
    const std::set<std::string>& runIDs() const noexcept { return runIDs_; }
    const std::set<std::string>& userRunIDs() const noexcept { return userRunIDs_; }
    bool userRunFinished() const noexcept { return userRunFinished_; }
    bool isRunning(std::string_view id) const;
    std::optional<RunProgress> runProgress() const;
    /// The run's members with their states, running ones first.
    std::vector<std::pair<std::string, AppUpdateState>> members() const;
    void registerRun(const std::vector<AvailableUpdate>& batch);

    // --- Stop and pause ---
    RunStopPlan stopPlan() const;
    bool paused() const noexcept { return paused_; }
    void pause();
    void resume();
    RunPause::Phase pausePhase() const;
    bool canPause() const;

    // --- Engine commands ---
    /// Runs the work on the engine off the main thread, after every command given before it.
    void command(EngineCommands::Command work);
    /// Cancels the engine's updates of these applications in one command.
    void cancelAll(std::vector<std::string> ids);

  private:
    void heldReadingTurnEnded();
    bool anyRunning(const std::set<std::string>& ids) const;

    Context ctx_;
    AppUpdateStates engineStates_;
    AppUpdateStates localStates_;
    std::map<std::string, std::string, std::less<>> landedBuilds_;
    std::map<std::string, UpdateRunDiagnostic> diagnosticsByID_;
    std::map<std::string, StartedBy> runStarts_;
    StateSnapshotPacer snapshotPacer_;
    std::optional<EngineReading> heldReading_;
    bool heldReadingTurnSet_ = false;
    std::set<std::string> runIDs_;
    std::set<std::string> userRunIDs_;
    bool userRunFinished_ = false;
    bool paused_ = false;
    TemporaryFilesWatch temporaryFilesWatch_;
    /// The temporary-files measurements; cancelled and joined by `stop`.
    std::vector<Task<void>> measurements_;
    EngineCommands commands_;
    /// Waits out a held reading's interval on one thread.
    DelayedTurn heldReadingTurn_;
    /// Reads the engine's state stream; last, so it is joined before the rest goes.
    std::jthread observer_;
};

}  // namespace quellmark
