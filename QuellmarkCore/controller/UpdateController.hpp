#pragma once
// The program's one central controller, built once from the environment. Construction gives
// every field its first value, then wires the controller, in a fixed order, to what other parts
// publish: the environment's latest scan, the internal notices, the launches and terminations of
// applications, the program's own updater's relaunch gate; then it starts the 60-second clock and
// the observation of the update engine. What each observation does when it fires is below, beside
// the member it calls.
//
// Like every observable object here, the controller announces a change (`willChange`) before a
// published value changes; announcing without a change tells views to read again.
//
// Thread contract: the main thread only (the UI thread in the program, the test's thread in
// tests). Observations that start elsewhere (the clock, the engine's state stream, the watch of
// running applications, the rescan of a preferences reload) post onto the main queue and do
// nothing once the controller is gone. The destructor stops the clock and the engine observer and
// waits for the rescans it started.
//
// Its state is kept by four owners, declared here and defined in their own headers, each with its
// thread rule: running updates (ControllerRuns.hpp) and recorded outcomes with their prompts
// (ControllerOutcomes.hpp) own their operations, and the members below that belong to them
// forward to them; update presses (ControllerPresses.hpp) and scans with the session start
// (ControllerScans.hpp) hold state the controller's own members work on. This header does not
// include them.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "QuellmarkCore/controller/ControllerDerived.hpp"
#include "QuellmarkCore/controller/ControllerEngine.hpp"
#include "QuellmarkCore/controller/ControllerScanning.hpp"
#include "QuellmarkCore/controller/ControllerSession.hpp"
#include "QuellmarkCore/controller/ControllerStoreRows.hpp"
#include "QuellmarkCore/controller/MinuteClock.hpp"
#include "QuellmarkCore/controller/RelaunchGate.hpp"
#include "QuellmarkCore/controller/RunStopPlan.hpp"
#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/engine/RunProgress.hpp"
#include "QuellmarkCore/homebrew/HomebrewUpdateState.hpp"
#include "QuellmarkCore/preferences/SystemUpdateChoices.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/privileged/PasswordPromise.hpp"
#include "QuellmarkCore/scanning/RunningCopy.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanStore.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Signal.hpp"
#include "QuellmarkCore/viewmodels/CoveragePrompts.hpp"
#include "QuellmarkCore/viewmodels/Digest.hpp"
#include "QuellmarkCore/viewmodels/HistoryNarrowing.hpp"
#include "QuellmarkCore/viewmodels/InstallerPromptBatch.hpp"
#include "QuellmarkCore/viewmodels/MajorVersionsPage.hpp"
#include "QuellmarkCore/viewmodels/OpenApp.hpp"
#include "QuellmarkCore/viewmodels/RowStatusLine.hpp"
#include "QuellmarkCore/viewmodels/RunReconciliation.hpp"
#include "QuellmarkCore/viewmodels/StatusActions.hpp"
#include "QuellmarkCore/viewmodels/UpdateAllScope.hpp"
#include "QuellmarkCore/viewmodels/UpdateListOrder.hpp"
#include "QuellmarkCore/viewmodels/UpdatePicks.hpp"
#include "QuellmarkCore/viewmodels/UpdatePress.hpp"

namespace quellmark {

class AppEnvironment;
class Clock;
class UpdateStateStream;
struct HistoryRecord;
struct RunningApplication;
class ControllerRuns;
class ControllerOutcomes;
class PreferenceWriter;
class MainQueue;
class RunningApplicationsWatch;
class UserDefaults;

/// A notice of the system's workspace: an application launched or terminated.
struct WorkspaceNotice {
    enum class Kind { launched, terminated };
    Kind kind = Kind::launched;
    /// Absent: the application has no bundle identifier.
    std::optional<std::string> bundleIdentifier;
};

class UpdateController : public std::enable_shared_from_this<UpdateController> {
  public:
    /// What the Homebrew workspace is asked to review and run: the package ids (the rows' and
    /// the formulae), the application rows, the bundle paths it may quit by force, and the
    /// formulae run beside them.
    struct HomebrewReview {
        std::set<std::string> ids;
        std::vector<InstallerPromptBatch::HomebrewRow> rows;
        std::set<std::string> forcingQuitOf;
        std::set<std::string> alongside;
        friend bool operator==(const HomebrewReview&, const HomebrewReview&) = default;
    };

    /// What the controller is given besides the environment. Absent members take the defaults.
    struct Dependencies {
        /// Where the observations come back to the main thread. Required.
        std::shared_ptr<MainQueue> mainQueue;
        /// The clock of the 60-second tick and of the current time. Default: the system's.
        std::shared_ptr<Clock> clock;
        /// The environment's scanner as the controller asks it. Default: over
        /// `env.scanner()`; none when the environment has no scanner (rescans then log why).
        std::shared_ptr<ControllerScanning> scanning;
        /// The update engine's state stream. Default: `env.engine().stateStream()`. May throw
        /// (the engine cannot be made yet): nothing is observed, and a later start tries again.
        std::function<UpdateStateStream()> engineStream;
        /// The applications running now. Default: `running_applications::list`.
        std::function<std::vector<RunningApplication>()> listRunning;
        /// Announces launches and terminations; the controller starts it. Default: a watch of
        /// `listRunning` at its usual interval on `clock`.
        std::shared_ptr<RunningApplicationsWatch> runningWatch;
        /// The own updater's relaunch gate. Default: a gate of its own that holds nothing.
        std::shared_ptr<RelaunchGate> relaunchGate;
        /// Asks the own updater to check for updates. Absent: nothing is asked.
        std::function<void()> checkForOwnUpdates;
        /// What the session start and the rescans call of other parts (each may be absent).
        SessionServices session;

        // Engine observation, run outcomes, prompts, stop and pause.
        /// The engine's records, cancels and pause. Default: over the environment's engine.
        std::shared_ptr<ControllerEngine> engine;
        /// Whether a main window is visible (a hand-off prompt waits for one). Absent: visible.
        std::function<bool()> windowVisible;
        /// Measures the temporary files again; runs on the pool. Absent: nothing is measured.
        std::function<void()> measureTemporaryFiles;
        /// Reads Homebrew's inventory afresh after an install through Homebrew; runs on the
        /// pool; none when it could not be read. Absent: the inventory is left as scanned.
        std::function<std::optional<HomebrewInventory>(std::stop_token)> refreshHomebrewInventory;

        /// Appends ended updates to the history in one write; runs on the outcome recorder's
        /// queue, never the main thread. Default: the environment's history store.
        std::function<void(const std::vector<HistoryRecord>&)> appendHistory;

        /// Where the coverage-sharing consent is mirrored; also the installer offer's answer
        /// ("installerPromptAnswered"). Default: the standard user defaults.
        std::shared_ptr<UserDefaults> userDefaults;

        // Update actions, enqueueing and Update All.
        /// The running copy's bundle. Absent: the program's own (`runningCopyTarget`).
        std::function<std::optional<std::filesystem::path>()> runningBundle;
        /// Whether the offer to add the privileged installer may be made as far as the installer
        /// goes: it cannot be used yet, the build has a stable signing identity and the installer
        /// can be downloaded. Absent: never offered.
        std::function<bool()> installerOfferable;
        /// Whether a `brew` executable is installed. Absent: none is.
        std::function<bool()> homebrewInstalled;
        /// Hands application rows and formulae to the Homebrew workspace's review. Absent: the
        /// rows end failed ("this install route is not available yet") and formulae are logged.
        std::function<void(const HomebrewReview&)> reviewHomebrew;
    };

    /// The 60-second clock's interval.
    static constexpr std::chrono::seconds kClockInterval{60};

    /// Builds and wires the controller (see the header comment). Throws std::invalid_argument
    /// without an environment or a main queue.
    static std::shared_ptr<UpdateController> make(std::shared_ptr<AppEnvironment> env,
                                                  Dependencies dependencies);

    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;
    ~UpdateController();

    // --- Published ---
    /// Before any published value changes, and for a change to announce.
    Signal<>& willChange() noexcept { return willChange_; }
    /// The scan on screen: the environment's latest, once it is taken.
    const ScanStore::Shared& result() const noexcept { return result_; }
    /// The preferences as last read from "preferences.json".
    const UpdatePreferences& prefs() const noexcept { return prefs_; }
    /// The bundle identifiers of the applications running now.
    const std::set<std::string>& runningIDs() const noexcept { return runningIDs_; }
    /// The update engine's states as last read from its stream.
    const AppUpdateStates& updateStates() const noexcept { return updateStates_; }
    /// Whether a rescan started here is running.
    bool scanning() const noexcept { return scanning_; }
    /// The minute the views show relative times against; moved by every tick.
    const std::shared_ptr<MinuteClock>& minuteClock() const noexcept { return minuteClock_; }
    /// The time of the latest tick (the construction time before the first).
    Date lastTick() const noexcept { return lastTick_; }
    /// The applications the person picked for an update run.
    const std::set<std::string>& picks() const noexcept { return picks_; }
    /// The note a single-application rescan left on a row, by application id.
    const std::map<std::string, std::string, std::less<>>& rescanNotes() const noexcept {
        return rescanNotes_;
    }
    /// States the controller sets itself for rows the engine is not running, by application id.
    const AppUpdateStates& localStates() const noexcept;
    /// Applications whose hand-off to the vendor's installer was refused.
    const std::set<std::string>& handoffRefusalIDs() const noexcept { return handoffRefusalIDs_; }
    const OwnUpdateTurn& ownUpdateTurn() const noexcept { return ownUpdateTurn_; }
    /// Sets the own update's turn (the own update's press decides it).
    void setOwnUpdateTurn(OwnUpdateTurn turn) { ownUpdateTurn_ = turn; }
    const std::shared_ptr<AppEnvironment>& environment() const noexcept { return env_; }

    // --- Activity ---
    /// Something keeps the controller busy: an update in flight or still running in the App
    /// Store, or an active Homebrew package.
    bool anythingActive() const;
    /// The own update waits while anything is active, the installer offer holds a batch, or
    /// Homebrew rows or formulae are held back with it.
    bool ownUpdateWaits() const;
    /// Passes the controller's activity on to the relaunch gate and the own update's turn.
    void noteActivity();

    // --- Running applications ---
    /// Replaces `runningIDs` with the applications running now; publishes only a different set.
    void refreshRunningIDs();
    /// A launch adds its identifier, a termination removes it; one without an identifier, a
    /// launch of one already there or a termination of one not there changes nothing.
    void applyWorkspaceNotification(const WorkspaceNotice& notice);

    // --- Clock and engine ---
    /// (Re)starts the repeating 60-second clock; each firing runs `tick` on the main queue.
    void startClock();
    /// Moves `lastTick` and the minute clock to now.
    void tick();
    /// Starts reading the engine's state stream once; a second call keeps the first reader.
    void startObservingEngine();
    bool observingEngine() const noexcept;

    // --- Derived from the scan and the preferences (computed on first use, kept until the
    // scan, the preferences or the update states move) ---
    /// The row of the application; the first when an id repeats; none without a result.
    std::optional<ScanResult::StoredStatus> status(std::string_view id);
    /// The result's rows; empty without a result.
    const std::vector<ScanResult::StoredStatus>& allStatuses() const;
    /// The applications whose update has visibly landed (the engine's installed state still
    /// stands against the scan). Handed to the environment for its counts.
    std::set<std::string> settledIDs() const;
    /// The digest of the result: built once per generation; an empty one without a result.
    const Digest& digest();
    /// Advances each time the cached digest is dropped; generation-keyed caches compare to it.
    std::uint64_t digestGeneration() const noexcept { return digestGeneration_; }
    /// The digest's item for the application, needing attention first.
    std::optional<DigestItem> digestItem(std::string_view id);
    /// The rows the preferences ignore, in result order.
    const std::vector<ScanResult::StoredStatus>& ignoredApps();
    /// The uncovered rows shown, less the ignored ones.
    const std::vector<ScanResult::StoredStatus>& uncoveredApps();
    /// The result's rows counted per source; empty without a result.
    const std::map<UpdateChannel, std::size_t>& sourceCounts();
    /// The digest's updates, needing attention first, that wait for an Apple silicon Mac (their
    /// own refusal, else the one remembered for the application); kept per digest generation.
    const std::vector<AvailableUpdate>& heldBackForAppleSilicon();
    /// The rows whose application TestFlight installed, in result order.
    const std::vector<ScanResult::StoredStatus>& testFlightApps();
    /// When each application was last updated: the later of the last installed outcome in the
    /// history and its bundle's modification date (none in the future).
    const LastUpdatedDates& appLastUpdated();
    /// The rows of one source, listed as the preferences offer them. Not cached.
    std::vector<ScanResult::StoredStatus> sourceStatuses(UpdateChannel channel) const;
    /// The list's sections for the key; at most `ScanDerived::kMaxSections` lists are kept.
    const std::vector<AppListModel::Section>& sections(const SectionsKey& key);
    /// Every update a result offered since the start, by application id; never emptied.
    const std::map<std::string, AvailableUpdate, std::less<>>& knownUpdates() const noexcept {
        return knownUpdates_;
    }
    /// When each application's update last landed (installed or unchanged).
    const std::map<std::string, Date, std::less<>>& landedAt() const noexcept;
    /// The values derived so far (what the views read is the members above).
    const ScanDerived& derived() const noexcept { return derived_; }
    /// Hands the result to the environment (when there is one) and recounts.
    void refreshCounts();

    // --- Preference writes ---
    /// Returns once every history and preference write started so far has run; what they did
    /// still arrives through the main queue. For quitting and tests: the GUI never waits on it.
    void waitForWrites();
    /// The text of the last storage failure; none after a successful write.
    const std::optional<std::string>& storageError() const noexcept { return storageError_; }
    /// The notices' dismissal; other writers (the history append) set their own text.
    void setStorageError(std::optional<std::string> text);
    static constexpr const char* kPreferencesNotSaved =
        "Quellmark could not save your settings, so this change will be gone at the next launch. "
        "Check that its Application Support folder is writable.";
    void hideUncoveredNotice();
    void turnOffRunNotices();
    /// The caller posts the preferences-changed notice afterwards.
    void includeHomebrewInUpdateAll();
    void setRoutineMajorBumps(bool on, const std::string& bundleID);
    void setInstallsUnattended(bool on, const InstalledApp& app);
    void setAlwaysForceQuits(bool on, const InstalledApp& app);
    void acceptRollbackWarning(const InstalledApp& app);
    /// The two buttons of the coverage-sharing notice; the notice posts afterwards.
    void turnOffSharingFromNotice();
    void dismissSharingNotice();
    /// The caller posts the preferences-changed notice afterwards.
    void setSidebarRow(SidebarRow row, bool shown);

    // --- State derived from each result: rewritten rows, Homebrew states, run reconciliation,
    // picks, the password promise, the major-versions page (UpdateControllerState.cpp) ---
    /// The Homebrew runner's states by package id, kept across results while they still apply.
    const HomebrewUpdateStates& homebrewStates() const noexcept { return homebrewStates_; }
    /// The Homebrew packages of the result's inventory; none without a result or inventory.
    std::vector<HomebrewPackage> homebrewPackages() const;
    void setHomebrewStates(HomebrewUpdateStates states);
    /// Replaces the picks; an equal set publishes nothing.
    void setPicks(std::set<std::string> picks);
    /// Replaces the rescan notes; an equal map publishes nothing.
    void setRescanNotes(std::map<std::string, std::string, std::less<>> notes);
    /// Whether installs may ask for the administrator password; the digest reads it.
    const PasswordPromise& passwordPromise() const noexcept { return passwordPromise_; }
    /// Publishes the promise and drops the digest, whose attention rules follow it.
    void setPasswordPromise(PasswordPromise promise);
    /// How the history page is narrowed; `all` at first.
    HistoryNarrowing historyNarrowing() const noexcept { return historyNarrowing_; }
    void setHistoryNarrowing(HistoryNarrowing narrowing);
    /// The system-update choices last put into effect.
    const SystemUpdateChoices::Applied& appliedSystemUpdateChoices() const noexcept {
        return appliedSystemUpdateChoices_;
    }
    /// Where this program's running copy lives; its answers are forgotten on every new result.
    RunningCopy::Places& runningCopyPlaces() noexcept { return runningCopyPlaces_; }
    /// The result's offered version and installed short version by application id, its build
    /// readings and its reread times; each kept until the next result.
    const RunReconciliation::Texts& offeredVersions() const;
    const RunReconciliation::Texts& installedVersions() const;
    const RunReconciliation::BuildReadings& buildReadings() const;
    const RunReconciliation::Times& rereadTimes() const;
    /// The state the application's row shows: its update state unless the result shows that an
    /// installed state no longer stands.
    std::optional<AppUpdateState> stateFor(std::string_view id) const;
    /// The digest's major upgrades and the separately announced ones; kept per digest generation.
    const MajorVersionsPage& majorVersionsPage();

    // --- Session start, cached scan and rescans (UpdateControllerSession.cpp,
    // UpdateControllerRescan.cpp). The asynchronous members return at once; their blocking
    // steps run on the pool and the rest on the main queue, and `done` runs on the main queue
    // when the last step ended (never once the controller is gone). ---
    /// The full rescan with everything that follows it (see UpdateControllerRescan.cpp). Rescans
    /// may overlap: each runs all its steps, and a result on screen with a higher revision is
    /// kept.
    void rescan(ScanTrigger trigger, std::function<void()> done = {});
    /// The session start, once per run: a second call only runs `done`.
    void beginSession(std::function<void()> done = {});
    bool sessionBegun() const noexcept;
    /// Shows the stored scan when there is no result yet.
    void loadCached(std::function<void()> done = {});
    /// Rescans (`stale`) when there is no result, the last scan failed, or the result is at
    /// least `maxAgeSeconds` old.
    void rescanIfStale(double maxAgeSeconds, std::function<void()> done = {});
    /// Looks for updates that landed outside the program and rescans the applications
    /// concerned; `done` hears whether it found any and rescanned.
    void refreshIfAppsChangedOnDisk(std::function<void(bool)> done = {});
    /// Checks the named applications (and whatever changed on disk) again and publishes the
    /// fresh result when it changes something and is not older than the one on screen.
    void rescanChanged(ScanTrigger trigger, std::set<std::string> named,
                       std::function<void()> done = {});
    /// Whether one application can be rescanned now.
    SingleAppRescan::Availability rescanAvailability(const InstalledApp& app) const;
    /// Rescans one application unless `rescanAvailability` gives a reason.
    void rescanApp(const InstalledApp& app);
    /// The row's status line during or after its own rescan.
    std::optional<SingleAppRescan::RowLine> rescanLine(std::string_view id) const;
    /// The help text of the Check for Updates command.
    std::string checkForUpdatesHelp() const;
    /// Gives the engine back its watch on updates whose vendor installer was opened before.
    void resumeVendorInstallerWatches(std::function<void()> done = {});
    /// The last full scan, or the restored one, had no source answer at all.
    bool lastScanFailed() const noexcept;
    /// Applications being rescanned one by one.
    const std::set<std::string>& rescanningApps() const noexcept;
    /// Display names of the applications updated outside the program, and what landed by id.
    const std::vector<std::string>& updatedElsewhere() const noexcept;
    const std::map<std::string, std::string, std::less<>>& updatedElsewhereLanded() const noexcept;
    /// Which installer-component notice the session start found due.
    const std::optional<SessionServices::InstallerNotice>& installerMigrationNotice()
        const noexcept;
    /// Advanced by every rescan that publishes; version histories and betas fetched before are
    /// not published.
    std::uint64_t historyGeneration() const noexcept;
    std::uint64_t betaGeneration() const noexcept;

    // --- Engine observation, run outcomes, prompts, stop and pause ---
    // (UpdateControllerEngine.cpp, UpdateControllerEngineOutcomes.cpp,
    // UpdateControllerEngineRuns.cpp)

    /// One reading of the engine: a snapshot of its states and the records of that moment.
    struct EngineReading {
        AppUpdateStates states;
        EngineRecords records;
    };
    /// The engine's states last applied, unmerged.
    const AppUpdateStates& engineStates() const noexcept;
    /// The engine's run diagnostics as last applied.
    const std::map<std::string, UpdateRunDiagnostic>& diagnosticsByID() const noexcept;
    void setDiagnosticsByID(std::map<std::string, UpdateRunDiagnostic> diagnostics);
    const std::map<std::string, std::string, std::less<>>& landedBuilds() const noexcept;
    const std::map<std::string, StartedBy>& runStarts() const noexcept;
    /// Every application of the current run; kept after the run ends until another begins.
    const std::set<std::string>& runIDs() const noexcept;
    /// The applications of the run the person started.
    const std::set<std::string>& userRunIDs() const noexcept;
    /// None of `userRunIDs` runs any more; cleared when a new run is registered.
    bool userRunFinished() const noexcept;
    bool runPaused() const noexcept;
    /// The running rule: queued up to finishing a swap, or an App Store install going on.
    bool isRunning(std::string_view id) const;
    /// The states of applications whose update runs through Homebrew (none until the Homebrew
    /// workspace reports package states).
    AppUpdateStates homebrewAppStates() const;
    /// The current run summed up; none when no member runs.
    std::optional<RunProgress> runProgress() const;
    /// The name shown for a running application: its row's, else its known update's, else the id.
    std::string runningAppName(std::string_view id);
    /// The row's update, else the update last known for the application.
    std::optional<AvailableUpdate> updateFor(std::string_view id);
    /// Records the batch as members of the current run (the run actions call it first).
    void registerRun(const std::vector<AvailableUpdate>& batch);
    /// Sets (or, with none, drops) a state of the controller's own lanes and shows it.
    void setLocal(const std::string& id, std::optional<AppUpdateState> state);

    /// The failures of the person's last run, by name then id (plain string order).
    struct SummaryFailure {
        std::string id;
        std::string name;
        std::string reason;
        friend bool operator==(const SummaryFailure&, const SummaryFailure&) = default;
    };
    std::vector<SummaryFailure> lastSummaryFailures();
    /// The last engine state looked at per application (outcomes are recorded once per state).
    const AppUpdateStates& recordedStates() const noexcept;
    /// Updates the person chose to install once past their version pin.
    const std::map<std::string, AvailableUpdate, std::less<>>& updatesOnce() const noexcept;
    void setUpdateOnce(const AvailableUpdate& update);
    /// Release notes already fetched for display.
    const std::unordered_map<ReleaseNotesKey, FetchedNotes>& fetchedNotes() const noexcept {
        return fetchedNotes_;
    }
    /// When the coverage request states were last asked for (none yet: they are not asked).
    const std::optional<Date>& requestStatesTriedAt() const noexcept;
    static constexpr const char* kHistoryNotSaved =
        "Quellmark could not save this update to its history, so it will not be there at the "
        "next launch, and neither will its undo. Check that its Application Support folder is "
        "writable.";

    /// Signing-identity changes seen and not yet settled, by application id.
    struct IdentityChange {
        std::string from;
        std::string to;
        friend bool operator==(const IdentityChange&, const IdentityChange&) = default;
    };
    const std::map<std::string, IdentityChange, std::less<>>& identityChanges() const noexcept;
    /// The person answered this change: it is settled and not raised again.
    void noteIdentityAnswered(const std::string& id, const IdentityChange& change);
    const std::optional<AvailableUpdate>& pendingIdentityReview() const noexcept;
    const std::vector<AvailableUpdate>& identityQueue() const noexcept;
    const std::optional<AvailableUpdate>& pendingIdentifierReview() const noexcept;
    const std::optional<AvailableUpdate>& pendingHandoffPrompt() const noexcept;
    /// Hand-off requests that arrived while no window was visible.
    const std::vector<AvailableUpdate>& deferredHandoffs() const noexcept;

    /// What Stop would stop now.
    RunStopPlan stopPlan() const;
    /// Stops everything of the run that can still be stopped.
    void stopAll();
    /// Pauses the run; a second pause does nothing.
    void pauseRun();
    /// Resumes the run; tells the engine only when the run was paused.
    void resumeRun();

    // --- Update actions, enqueueing and Update All (UpdateControllerActions*.cpp) ---
    /// The row's main button: the lane its channel or state asks for, else `update`.
    void proceed(const AvailableUpdate& update);
    /// Installs one update; the running copy's own update starts the own updater, another copy
    /// of this program is refused with a row state.
    void update(const AvailableUpdate& update);
    /// Update All: checks first when the last check is stale or failed (under the setting).
    void updateAll();
    /// The selected runnable rows, only those in `visibleTo` when it is given.
    void updateSelected(const std::optional<std::set<std::string>>& visibleTo);
    /// The ticked runnable rows; their ticks are taken off first.
    void updatePicked();
    /// Tries a refused quit again by force; nothing unless `offersForceQuit`.
    void forceQuitAndUpdate(const AvailableUpdate& update);
    /// Stops one application's update.
    void cancel(const std::string& id);
    void setPicked(const std::string& id, bool on);
    /// The section's box: ticks every tickable row, or unticks them when all were ticked.
    void togglePicks(const std::vector<std::string>& tickable);
    /// Routes a batch to the engine, the App Store lane, Homebrew or the installer offer and
    /// records the run; true when something was started, handed on or parked. An update it
    /// drops (this program, a refused release) or a lane refuses gets a row state saying why.
    bool enqueue(const std::vector<AvailableUpdate>& updates, bool forcingQuit,
                 const std::set<std::string>& alongside);
    /// Hands Homebrew rows (and Update All's formulae) to the Homebrew workspace's review.
    void reviewHomebrewRows(const std::vector<InstallerPromptBatch::HomebrewRow>& rows,
                            bool forcingQuit, const std::set<std::string>& alongside);
    /// The batch parked behind the installer offer has started: the own update's turn goes on.
    void parkedBatchStarted(const std::vector<AvailableUpdate>& batch);

    /// What an Update press may install now: other channels first, then the App Store.
    const std::vector<AvailableUpdate>& runnableUpdates();
    /// The applications and Homebrew formulae Update All covers.
    UpdateAllScope updateAllScope();
    RunPause::Phase runPausePhase() const;
    bool canPauseRun() const;
    struct RunningApp {
        std::string id;
        std::string name;
        AppUpdateState state;
        friend bool operator==(const RunningApp&, const RunningApp&) = default;
    };
    /// The members of the current run, running ones first.
    std::vector<RunningApp> runningApps();
    /// What blocks the update: a vendor installer or a changed identity (seen now, or
    /// remembered for this very version).
    std::optional<UpdateAttention> blocker(const AvailableUpdate& update) const;
    bool offersForceQuit(const AvailableUpdate& update) const;
    /// A vendor installer was needed for this very version before.
    bool handsOffToVendor(const AvailableUpdate& update) const;
    static bool installable(const AvailableUpdate& update) { return update.canInstall(); }
    bool isUpdatingOnce(const InstalledApp& app) const;
    /// The known download sizes of `selectedUpdates` added up.
    std::int64_t selectedBytes();
    /// The items in the order; the name order is kept per digest generation (16 lists at most).
    std::vector<DigestItem> listOrdered(const std::vector<DigestItem>& items, UpdateListOrder by,
                                        const FirstSeenOffers& firstSeen);
    bool checkingBeforeUpdateAll() const noexcept;
    bool updateAllWentAheadWithoutCheck() const noexcept;
    void setUpdateAllWentAheadWithoutCheck(bool value);
    /// The selected rows' application ids.
    const std::set<std::string>& selection() const noexcept;
    void setSelection(std::set<std::string> ids);
    /// The waiting updates of the selected rows that are not in flight.
    std::vector<AvailableUpdate> selectedUpdates();
    std::vector<AvailableUpdate> selectedRunnable();
    /// The runnable ticked updates no tick refusal holds back.
    std::vector<AvailableUpdate> pickedRunnable();
    /// The batch waiting for the answer to the installer offer; showing while present.
    const std::optional<std::vector<AvailableUpdate>>& pendingInstallerPrompt() const noexcept;
    const std::vector<InstallerPromptBatch::HomebrewRow>& deferredHomebrewRows() const noexcept;
    const std::set<std::string>& deferredHomebrewFormulae() const noexcept;
    /// What the Homebrew workspace shows as its problem after a press.
    const std::optional<std::string>& homebrewProblem() const noexcept;
    static constexpr const char* kRefreshHomebrewFirst =
        "Refresh Homebrew to review these managed apps before updating them.";
    static constexpr const char* kInstallerPromptAnswered = "installerPromptAnswered";
    /// The row of the running copy when something else pressed its update.
    static constexpr const char* kOwnUpdateApart =
        "Quellmark installs its own update itself, once nothing else is updating";
    /// Whether the application may be opened now.
    OpenApp::Availability openAvailability(std::string_view id);
    /// The Homebrew package whose run carries the application's update (none without a
    /// Homebrew workspace that knows it).
    std::optional<std::string> homebrewRunPackageID(std::string_view id);
    /// The update is for the running copy of this program.
    bool isRunningCopy(const InstalledApp& app);
    /// The release refused for this offer: its own refusal, else the one remembered for it.
    std::optional<RefusedRelease> refusalFor(const AvailableUpdate& update) const;
    /// Why the row cannot be ticked; none when it can.
    std::optional<UpdatePicks::Refusal> pickRefusal(const AvailableUpdate& update,
                                                    const std::set<std::string>& runnableIDs,
                                                    const std::set<std::string>& settled);

    // --- Row status line and status actions (UpdateControllerRowStatus.cpp) ---
    /// Applications a problem report was sent about; their rows thank the person.
    const std::set<std::string>& thankedForReport() const noexcept { return thankedForReport_; }
    void noteReportSent(const std::string& id);
    /// The recorded switch of signing developer: this run's observations first, then the
    /// preferences' record; none when neither holds one.
    std::optional<IdentitySwitch> identitySwitch(std::string_view id) const;
    /// The application is a copy of this program: the running one, or another with its id.
    bool isSelf(const InstalledApp& app);
    /// What the row's status line reads of the controller; `isInstalled` is the view's test.
    RowStatusFacts rowStatusFacts(const AvailableUpdate& update, UpdateAttention attention,
                                  const DigestItem::IsInstalled& isInstalled);
    /// What the action column reads; the coverage standing is the caller's to add.
    StatusActionFacts statusActionFacts(const ScanResult::StoredStatus& status,
                                        const ManagedRowAction::IsInstalled& isInstalled,
                                        const ManagedRowAction::FileExists& fileExists);
    // --- Context menu decisions and coverage prompts (UpdateControllerContextActions.cpp,
    // UpdateControllerCoverage.cpp) ---
    /// What a command from the clicked row acts on: the selection (in id order, ids without a
    /// row dropped, the clicked application itself for its id) when the clicked one is part of
    /// a selection of several, else the clicked application alone.
    std::vector<InstalledApp> actionTargets(const InstalledApp& clicked);
    /// The action targets that have a hold or a skipped version.
    std::vector<InstalledApp> heldTargets(const InstalledApp& clicked);
    /// The action targets that are ignored by identifier.
    std::vector<InstalledApp> ignoredTargets(const InstalledApp& clicked);
    /// Skips the offered version of every target that offers one (the clicked update's own
    /// version for its application), in one write, then recounts.
    void skipVersion(const AvailableUpdate& update);
    /// Snoozes every target, with or without an update, until `days` calendar days from now.
    void snooze(const InstalledApp& clicked, int days);
    /// Counts the offered release of every target that offers one as installed, then recounts.
    void markInstalled(const AvailableUpdate& update);
    /// Clears the hold and skipped version of every held target.
    void clearHold(const InstalledApp& clicked);
    /// Ignores every action target; `unignore` brings back every ignored target.
    void ignore(const InstalledApp& clicked);
    void unignore(const InstalledApp& clicked);
    /// The confirmation waiting to be shown; set only by `promptCoverageRequest` or the views.
    const std::optional<CoverageRequestPrompt>& coverageRequestPrompt() const noexcept {
        return coverageRequestPrompt_;
    }
    void setCoverageRequestPrompt(std::optional<CoverageRequestPrompt> prompt);
    /// The alert after a coverage send that went wrong.
    const std::optional<CoverageRequestRun::Alert>& coverageRequestAlert() const noexcept {
        return coverageRequestAlert_;
    }
    void setCoverageRequestAlert(std::optional<CoverageRequestRun::Alert> alert);
    /// Asks for confirmation of a chosen coverage entry: the entry's applications that still
    /// have a row; nothing for a disabled entry or when none is left. Never sends.
    void promptCoverageRequest(const CoverageRequestMenu::Item& item);

  private:
    // Engine observation block: the private members.
    void stopUpdateAllFormulae();
    /// Runs engine work off the main thread, after every engine command given before it.
    void onEngine(std::function<void(ControllerEngine&)> work);
    void historyWritten(bool failed);
    void prefsReread(UpdatePreferences read);
    std::optional<UpdateRunDiagnostic> diagnosticFor(const std::string& id) const;

  private:
    UpdateController(std::shared_ptr<AppEnvironment> env, Dependencies dependencies);
    void wire();

    /// Announces the change, then sets the published field.
    template <class T>
    void assignPublished(T& field, T value) {
        willChange_.emit();
        field = std::move(value);
    }
    void announceChange() { willChange_.emit(); }
    template <class F>
    std::function<void()> onMain(F handler);

    // The handlers of the observations.
    void scanEcho(const ScanStore::Shared& scan);
    void preferencesReload();
    void sourcesChanged(bool adoptSuggestionsMoved);

    // What follows a new result, new preferences and new update states.
    void setResult(ScanStore::Shared scan);
    void setPrefs(UpdatePreferences prefs);
    void setUpdateStates(AppUpdateStates states);
    void resultChanged(const ScanStore::Shared& old);
    void updateStatesChanged(const AppUpdateStates& old);
    void dropDigest();
    // The steps of a new result, new preferences and new states kept in UpdateControllerState.cpp.
    void forgetRewrittenRows(const ScanStore::Shared& old);
    void carryHomebrewStates(const ScanStore::Shared& old);
    void emptyRunCaches();
    void prunePicks();
    void clearWorkingPicks();
    void noteInstallsUnderway();
    void mirrorPreferences();
    PasswordPromise passwordPromiseNow() const;
    using PreferenceChange = std::function<void(UpdatePreferences&)>;
    /// Applies one change to `prefs` at once and hands it to the file's writer, off the main
    /// thread; the record written comes back through the main queue. A failed write keeps the
    /// change (in memory and in the writer, which writes it again before its next write); the
    /// warning stays until then.
    void savePrefs(PreferenceChange change);
    void prefsWritten(std::uint64_t sequence, UpdatePreferences written,
                      std::optional<std::string> error);
    /// The file's record with every change not yet confirmed written applied.
    UpdatePreferences readPrefs() const;

    std::shared_ptr<AppEnvironment> env_;
    Dependencies deps_;
    std::filesystem::path preferencesFile_;

    ScanStore::Shared result_;
    UpdatePreferences prefs_;
    std::set<std::string> runningIDs_;
    AppUpdateStates updateStates_;
    std::set<std::string> handoffRefusalIDs_;
    std::set<std::string> picks_;
    std::map<std::string, std::string, std::less<>> rescanNotes_;
    bool scanning_ = false;
    Date lastTick_;
    std::shared_ptr<MinuteClock> minuteClock_;
    OwnUpdateTurn ownUpdateTurn_;

    std::optional<Digest> digestCache_;
    std::optional<std::pair<std::uint64_t, std::vector<AvailableUpdate>>> heldBackCache_;
    std::uint64_t digestGeneration_ = 0;
    ScanDerived derived_;
    std::map<std::string, AvailableUpdate, std::less<>> knownUpdates_;
    std::optional<std::string> storageError_;
    std::shared_ptr<PreferenceWriter> prefsWriter_;
    /// The changes handed to the writer and not yet confirmed written, by sequence.
    std::vector<std::pair<std::uint64_t, PreferenceChange>> unconfirmedChanges_;
    std::uint64_t prefsWrites_ = 0;
    Connection prefsFailing_;

    // Session start, cached scan and rescans.
    template <class T, class Work, class Then>
    void offMain(Work work, Then then);
    /// Calls the session service when there is one; else logs once that it is not available.
    template <class F, class... Args>
    bool use(const F& service, const char* what, Args&&... args);
    void unavailable(const char* what);
    void reloadPrefs();
    /// Whether putting applications' own updaters back changed the settings.
    bool putBackOwnUpdaters(const ScanResult& scan);
    void fullRescanAnswered(ScanTrigger trigger, ScanResult scan, std::function<void()> done);
    void fullRescanShown(ScanTrigger trigger, ScanStore::Shared chosen, std::function<void()> done);
    void singleRescanAnswered(const InstalledApp& app, std::optional<Date> startedFrom,
                              std::optional<SingleAppRescan::Outcome> outcome);
    void changedRescanSwept(ScanTrigger trigger, ScanResult fresh, std::set<std::string> differing,
                            ScanResult changedRows, std::function<void()> done);
    void elsewhereDetected(ElsewhereUpdates::Detection detection, std::function<void(bool)> done);
    void sessionAfterCache(std::function<void()> done);
    std::function<void()> forgetCatalogueAgeFor(ScanTrigger trigger);
    // Engine observation, run outcomes, prompts, stop and pause.
    std::unordered_map<ReleaseNotesKey, FetchedNotes> fetchedNotes_;

    // The derivation's own state (UpdateControllerState.cpp).
    HomebrewUpdateStates homebrewStates_;
    PasswordPromise passwordPromise_ = passwordPromiseNow();
    HistoryNarrowing historyNarrowing_ = HistoryNarrowing::all;
    SystemUpdateChoices::Applied appliedSystemUpdateChoices_;
    static Url runningCopyTarget();
    RunningCopy::Places runningCopyPlaces_{runningCopyTarget()};
    // Filled on first use by the const getters, emptied by every new result.
    mutable std::optional<RunReconciliation::Texts> offeredVersionsCache_;
    mutable std::optional<RunReconciliation::Texts> installedVersionsCache_;
    mutable std::optional<RunReconciliation::BuildReadings> buildReadingsCache_;
    mutable std::optional<RunReconciliation::Times> rereadTimesCache_;
    std::optional<std::pair<std::uint64_t, MajorVersionsPage>> majorVersionsCache_;

    // Update actions, enqueueing and Update All.
    void runPress(const std::vector<AvailableUpdate>& updates,
                  const std::set<std::string>& alongside);
    void pressUpdateAll();
    void startOwnUpdate();
    void start(const std::vector<AvailableUpdate>& updates, bool forcingQuit);
    bool shouldOfferInstaller(const std::vector<AvailableUpdate>& direct);
    /// Why `enqueue` leaves the update out; none when it goes on.
    std::optional<AppUpdateState> dropped(const AvailableUpdate& update);
    /// A lane this build does not have: the row ends failed and says so.
    void laneNotAvailable(const AvailableUpdate& update, std::string_view lane);
    bool inFlight(std::string_view id) const;
    std::optional<std::filesystem::path> runningBundle();
    /// The row state's sentence for another copy of this program.
    std::string otherCopySentence();
    // Context menu decisions and coverage prompts.
    std::optional<CoverageRequestPrompt> coverageRequestPrompt_;
    std::optional<CoverageRequestRun::Alert> coverageRequestAlert_;
    void saveDecision(PreferenceChange change);

    // --- App Store and Microsoft rows (UpdateControllerStoreActions.cpp) ---
  public:
    /// The desktop side of these rows; set once after `make`.
    void setStoreRowServices(StoreRowServices services) { storeRows_ = std::move(services); }
    const StoreRowServices& storeRows() const noexcept { return storeRows_; }
    /// Whether store updates run in place (never on this system: no installer takes them).
    const AppStoreUpdateRoute::InPlaceSupport& storeSupport() const noexcept {
        return storeSupport_;
    }
    /// The known store tools that exist and are executable; read on first use.
    const std::set<std::filesystem::path>& appStoreExecutables();
    /// Reads the store tools again; announces a change only when the set moved.
    void refreshStoreExecutables();
    AppStoreUpdateRoute::Decision appStoreDecision(const AvailableUpdate& update);
    /// The store page a finished App Store attempt asked to open next.
    std::optional<StoreFollowUp> storeFollowUp(const AvailableUpdate& update) const;
    std::string appStoreActionTitle(const AvailableUpdate& update);
    std::string appStoreActionHelp(const AvailableUpdate& update);
    std::string appStoreMenuBarTitle(const AvailableUpdate& update);
    /// The terminal route the context menu offers beside the decided one.
    std::optional<AppStoreUpdateRoute::Route> appStoreAlternative(const AvailableUpdate& update);
    /// Carries the update out by `route`, or by the decided route without one.
    void continueAppStoreUpdate(const AvailableUpdate& update,
                                std::optional<AppStoreUpdateRoute::Route> route);
    std::string microsoftActionTitle(const AvailableUpdate& update) const;
    std::string microsoftActionHelp(const AvailableUpdate& update) const;
    void continueMicrosoftUpdate(const AvailableUpdate& update);
    /// Opens the application, or only beeps while it is being updated.
    void openApp(const InstalledApp& app);

  private:
    MicrosoftUpdateRoute::Action microsoftAction(const AvailableUpdate& update) const;
    void noteStoreContinuation(const AvailableUpdate& update, std::string summary,
                               std::optional<std::string> nextAction,
                               std::optional<std::string> detail);
    StoreRowServices storeRows_;
    AppStoreUpdateRoute::InPlaceSupport storeSupport_;
    std::optional<std::set<std::filesystem::path>> appStoreExecutables_;
    // --- end of the App Store and Microsoft rows ---

    // Row status line and status actions.
    std::set<std::string> thankedForReport_;

    // The owners of the controller's work, each with its state, its operations and its thread
    // rule in its own header (ControllerRuns.hpp, ControllerPresses.hpp, ControllerOutcomes.hpp,
    // ControllerScans.hpp); made by `wire`, once the controller can be reached weakly.
    struct Presses;
    struct Scans;
    std::unique_ptr<ControllerRuns> runs_;
    std::unique_ptr<Presses> presses_;
    std::unique_ptr<ControllerOutcomes> outcomes_;
    std::unique_ptr<Scans> scans_;

    Signal<> willChange_;
    Connection scanObserver_;
    Connection prefsObserver_;
    Connection backupsObserver_;
    Connection historyObserver_;
    Connection launchObserver_;
    Connection terminateObserver_;

    // Declared last: stopped and joined first, before anything it posts about goes away.
    std::jthread clock_;
};

}  // namespace quellmark
