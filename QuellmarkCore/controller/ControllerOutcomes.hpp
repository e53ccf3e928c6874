#pragma once
// The controller's recorded outcomes: it looks at each engine state once, records every ended
// update in the history through one serial writer, settles a pin stepped over once, forgets a
// remembered block, notes when updates landed, keeps the history as last read, and raises the
// prompts an outcome asks for (identity, identifier and hand-off reviews). What it needs of the
// rest of the controller (the run's records, the rows, the settings and their writes) comes in
// through its `Context`.
//
// Thread rule: the main thread only. The history records are written on the recorder's one serial
// queue and Homebrew's inventory is read again on the pool; their answers come back only through
// `Context::postToMain`. `stop` (called by the controller's destructor, and by this owner's own)
// waits for the writes and cancels and joins the reads.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "QuellmarkCore/controller/OutcomeRecorder.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/history/HistoryRecord.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

namespace quellmark {

class ControllerRuns;

class ControllerOutcomes {
  public:
    using IdentityChange = UpdateController::IdentityChange;
    using SummaryFailure = UpdateController::SummaryFailure;

    /// What recording outcomes needs of the controller.
    struct Context {
        std::shared_ptr<Clock> clock;
        /// Announces a published value's change, before it moves.
        std::function<void()> announce;
        /// Runs a job on the main queue while the controller lives; callable from any thread.
        std::function<void(std::function<void()>)> postToMain;
        /// Appends records to the history in one write, off the main thread; throws on failure.
        OutcomeRecorder::Append appendHistory;
        /// Whether a main window is visible; absent: visible.
        std::function<bool()> windowVisible;
        /// Reads Homebrew's inventory afresh on the pool; absent: nothing is read.
        std::function<std::optional<HomebrewInventory>(std::stop_token)> refreshHomebrewInventory;
        /// The run's records and members (landed builds, run starts, diagnostics).
        const ControllerRuns* runs = nullptr;
        /// The merged states the controller publishes.
        const AppUpdateStates* updateStates = nullptr;
        /// The settings as last read, and the release notes already fetched.
        const UpdatePreferences* prefs = nullptr;
        const std::unordered_map<ReleaseNotesKey, FetchedNotes>* fetchedNotes = nullptr;
        /// The row's update, else the update last known for the application.
        std::function<std::optional<AvailableUpdate>(std::string_view)> updateFor;
        /// The row's display name; none without a row.
        std::function<std::optional<std::string>(std::string_view)> rowName;
        /// Writes a settings change (through the controller's one write path).
        std::function<void(std::function<void(UpdatePreferences&)>)> savePrefs;
        /// Hands the result to the environment and recounts.
        std::function<void()> refreshCounts;
        /// The environment forgets the vendor installer remembered for the application.
        std::function<void(const std::string&)> forgetVendor;
        /// Puts a freshly read Homebrew inventory into the result on screen.
        std::function<void(HomebrewInventory)> replaceHomebrew;
        /// A batch of records was written (or some were kept back): the controller shows it.
        std::function<void(bool failed)> historyWritten;
    };

    explicit ControllerOutcomes(Context context);
    ~ControllerOutcomes();
    ControllerOutcomes(const ControllerOutcomes&) = delete;
    ControllerOutcomes& operator=(const ControllerOutcomes&) = delete;

    /// Waits for the history writes and cancels and joins the inventory reads.
    void stop();
    /// Returns once every record given so far had its write.
    void waitForWrites();

    // --- Outcomes ---
    /// Looks at each engine state once per value: registers identity changes, raises prompts,
    /// settles pins and records the ended updates.
    void record(const AppUpdateStates& states);
    /// The application joined a new run: its next outcome is recorded even when it repeats.
    void forgetRecorded(const std::string& id) { recordedStates_.erase(id); }
    const AppUpdateStates& recordedStates() const noexcept { return recordedStates_; }
    /// Notes when updates landed, from the published states before and now.
    void noteLanded(const AppUpdateStates& old, const AppUpdateStates& now, Date at);
    const std::map<std::string, Date, std::less<>>& landedAt() const noexcept { return landedAt_; }
    /// The update history as last read; read on first use through `read`, emptied when the
    /// history changes.
    const std::vector<HistoryRecord>& history(
        const std::function<std::vector<HistoryRecord>()>& read);
    void forgetHistory() { historyCache_.reset(); }
    std::vector<SummaryFailure> lastSummaryFailures() const;

    // --- Updates once past their pin ---
    const std::map<std::string, AvailableUpdate, std::less<>>& updatesOnce() const noexcept {
        return updatesOnce_;
    }
    void setUpdateOnce(const AvailableUpdate& update);

    // --- Prompts ---
    const std::map<std::string, IdentityChange, std::less<>>& identityChanges() const noexcept {
        return identityChanges_;
    }
    void noteIdentityAnswered(const std::string& id, const IdentityChange& change);
    const std::optional<AvailableUpdate>& pendingIdentityReview() const noexcept {
        return pendingIdentityReview_;
    }
    const std::vector<AvailableUpdate>& identityQueue() const noexcept { return identityQueue_; }
    const std::optional<AvailableUpdate>& pendingIdentifierReview() const noexcept {
        return pendingIdentifierReview_;
    }
    const std::optional<AvailableUpdate>& pendingHandoffPrompt() const noexcept {
        return pendingHandoffPrompt_;
    }
    const std::vector<AvailableUpdate>& deferredHandoffs() const noexcept {
        return deferredHandoffs_;
    }
    /// The row's button asks for the prompt its state or blocker raises.
    void showHandoffPrompt(const AvailableUpdate& update);
    void showIdentifierReview(const AvailableUpdate& update);
    void showIdentityReview(const AvailableUpdate& update);

  private:
    void append(HistoryRecord record);
    void written(bool failed);
    void forgetBlocked(const std::string& id);
    void refreshHomebrewAfterInstall();
    void registerIdentityChange(const std::string& id, const AppUpdateState& state);
    void raisePrompt(const std::string& id, const AppUpdateState& state);
    void publishPrompt(std::optional<AvailableUpdate>& prompt, AvailableUpdate update);

    Context ctx_;
    std::optional<std::vector<HistoryRecord>> historyCache_;
    std::map<std::string, Date, std::less<>> landedAt_;
    AppUpdateStates recordedStates_;
    std::map<std::string, AvailableUpdate, std::less<>> updatesOnce_;
    std::map<std::string, IdentityChange, std::less<>> identityChanges_;
    std::set<std::string> answeredIdentities_;
    std::optional<AvailableUpdate> pendingIdentityReview_;
    std::vector<AvailableUpdate> identityQueue_;
    std::optional<AvailableUpdate> pendingIdentifierReview_;
    std::optional<AvailableUpdate> pendingHandoffPrompt_;
    std::vector<AvailableUpdate> deferredHandoffs_;
    /// Homebrew's inventory reads after an install; cancelled and joined by `stop`.
    std::vector<Task<void>> inventoryReads_;
    /// Writes the history off the main thread; last, so its queue is drained before the rest.
    OutcomeRecorder recorder_;
};

}  // namespace quellmark
