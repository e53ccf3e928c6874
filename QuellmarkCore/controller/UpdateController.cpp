#include "QuellmarkCore/controller/UpdateController.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "QuellmarkCore/controller/ControllerOutcomes.hpp"
#include "QuellmarkCore/controller/ControllerPresses.hpp"
#include "QuellmarkCore/controller/ControllerRuns.hpp"
#include "QuellmarkCore/controller/ControllerScans.hpp"
#include "QuellmarkCore/engine/UpdateEngine.hpp"
#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/environment/ProgramNotices.hpp"
#include "QuellmarkCore/history/UpdateHistory.hpp"
#include "QuellmarkCore/platform/RunningApplicationsWatch.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/preferences/PreferenceWriter.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanCoordinator.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"
#include "QuellmarkCore/viewmodels/AppListModel.hpp"
#include "QuellmarkCore/viewmodels/OpenApp.hpp"
#include "QuellmarkCore/viewmodels/ScanEcho.hpp"

namespace quellmark {

namespace {

Log& controllerLog() {
    return Log::category("controller");
}

}  // namespace

// --- Construction ---

std::shared_ptr<UpdateController> UpdateController::make(std::shared_ptr<AppEnvironment> env,
                                                         Dependencies dependencies) {
    if (!env) {
        throw std::invalid_argument("the update controller needs the environment");
    }
    if (!dependencies.mainQueue) {
        throw std::invalid_argument("the update controller needs the main queue");
    }
    std::shared_ptr<UpdateController> controller(
        new UpdateController(std::move(env), std::move(dependencies)));
    controller->wire();
    return controller;
}

UpdateController::UpdateController(std::shared_ptr<AppEnvironment> env, Dependencies dependencies)
    : env_(std::move(env)),
      deps_(std::move(dependencies)),
      presses_(std::make_unique<Presses>()),
      scans_(std::make_unique<Scans>()) {
    if (!deps_.clock) {
        deps_.clock = Clock::system();
    }
    if (!deps_.scanning) {
        deps_.scanning = ControllerScanning::over(env_->scanner());
    }
    if (!deps_.engineStream) {
        deps_.engineStream = [weak = std::weak_ptr<AppEnvironment>(env_)] {
            const auto env = weak.lock();
            if (!env) {
                throw std::logic_error("the environment is gone");
            }
            return env->engine().stateStream();
        };
    }
    if (!deps_.listRunning) {
        deps_.listRunning = [] { return running_applications::list(); };
    }
    if (!deps_.runningWatch) {
        deps_.runningWatch = std::make_shared<RunningApplicationsWatch>(
            deps_.clock, RunningApplicationsWatch::kDefaultInterval, deps_.listRunning);
    }
    if (!deps_.relaunchGate) {
        deps_.relaunchGate = std::make_shared<RelaunchGate>();
    }
    if (!deps_.engine) {
        deps_.engine = ControllerEngine::over(env_);
    }
    // Every field takes its first value; the preferences from the environment's file.
    preferencesFile_ = env_->supportFolder() / UpdatePreferences::fileName;
    prefsWriter_ = env_->preferenceWriter();
    if (!prefsWriter_) {
        prefsWriter_ = std::make_shared<PreferenceWriter>(preferencesFile_);
    }
    if (!deps_.appendHistory) {
        deps_.appendHistory =
            [history = env_->services().history](const std::vector<HistoryRecord>& records) {
                if (!history) {
                    throw std::runtime_error("there is no history store");
                }
                history->appendOrThrow(records);
            };
    }
    prefs_ = UpdatePreferences::load(preferencesFile_);
    appliedSystemUpdateChoices_.choices = SystemUpdateChoices::of(prefs_);
    if (!deps_.userDefaults) {
        deps_.userDefaults = UserDefaults::standard();
    }
    if (deps_.runningBundle) {
        if (const auto bundle = deps_.runningBundle()) {
            runningCopyPlaces_ = RunningCopy::Places(Url::fileUrl(*bundle));
        }
    }
    lastTick_ = deps_.clock->now();
    minuteClock_ = std::make_shared<MinuteClock>(lastTick_);
}

template <class F>
std::function<void()> UpdateController::onMain(F handler) {
    return [weak = weak_from_this(), handler = std::move(handler)] {
        if (const auto controller = weak.lock()) {
            handler(*controller);
        }
    };
}

void UpdateController::wire() {
    // The owners reach the controller only through what they are given here; a job they post
    // runs only while the controller lives.
    const auto postToMain = [weak = weak_from_this(),
                             queue = deps_.mainQueue](std::function<void()> job) {
        queue->post([weak, job = std::move(job)] {
            if (const auto alive = weak.lock()) {
                job();
            }
        });
    };
    runs_ = std::make_unique<ControllerRuns>(ControllerRuns::Context{
        .clock = deps_.clock,
        .engine = deps_.engine,
        .engineStream = deps_.engineStream,
        .measureTemporaryFiles = deps_.measureTemporaryFiles,
        .postToMain = postToMain,
        .announce = [this] { announceChange(); },
        .updateStates = &updateStates_,
        .homebrewAppStates = [this] { return homebrewAppStates(); },
        .publishStates = [this](AppUpdateStates states) { setUpdateStates(std::move(states)); },
        .landedBuildsMoved = [this] { dropDigest(); },
        .noteActivity = [this] { noteActivity(); },
        .recordOutcomes = [this](const AppUpdateStates& states) { outcomes_->record(states); },
        .joinedRun = [this](const std::string& id) { outcomes_->forgetRecorded(id); },
    });
    outcomes_ = std::make_unique<ControllerOutcomes>(ControllerOutcomes::Context{
        .clock = deps_.clock,
        .announce = [this] { announceChange(); },
        .postToMain = postToMain,
        .appendHistory = deps_.appendHistory,
        .windowVisible = deps_.windowVisible,
        .refreshHomebrewInventory = deps_.refreshHomebrewInventory,
        .runs = runs_.get(),
        .updateStates = &updateStates_,
        .prefs = &prefs_,
        .fetchedNotes = &fetchedNotes_,
        .updateFor = [this](std::string_view id) { return updateFor(id); },
        .rowName = [this](std::string_view id) -> std::optional<std::string> {
            const auto row = status(id);
            return row ? std::optional(row->app.displayName()) : std::nullopt;
        },
        .savePrefs = [this](PreferenceChange change) { savePrefs(std::move(change)); },
        .refreshCounts = [this] { refreshCounts(); },
        .forgetVendor = [this](const std::string& id) { env_->forgetVendor(id); },
        .replaceHomebrew =
            [this](HomebrewInventory inventory) {
                if (result_) {
                    setResult(std::make_shared<const ScanResult>(
                        result_->replacingHomebrew(std::move(inventory))));
                }
            },
        .historyWritten = [this](bool failed) { historyWritten(failed); },
    });
    // A change another part could not write (the engine's, on its own thread) shows too.
    prefsFailing_ = prefsWriter_->failingChanged().connect(
        [weak = weak_from_this(), queue = deps_.mainQueue](bool failing) {
            queue->post([weak, failing] {
                const auto controller = weak.lock();
                if (!controller) {
                    return;
                }
                if (failing) {
                    controller->setStorageError(std::string(kPreferencesNotSaved));
                } else if (controller->storageError_ == kPreferencesNotSaved) {
                    controller->setStorageError(std::nullopt);
                }
            });
        });
    // The scan on screen starts as the environment's latest.
    result_ = env_->latestScan();
    resultChanged(nullptr);
    // The environment leaves out of its counts what has visibly landed here.
    env_->settledProvider = [weak = weak_from_this()] {
        const auto self = weak.lock();
        return self ? self->settledIDs() : std::set<std::string>();
    };

    // Every scan the environment takes reaches the screen (an equal one changes nothing).
    scanObserver_ = env_->latestScanChanged().connect(
        onMain([](UpdateController& self) { self.scanEcho(self.env_->latestScan()); }));
    scanEcho(env_->latestScan());

    prefsObserver_ = env_->notices()
                         .of(ProgramNotice::preferencesChanged)
                         .connect(onMain([](UpdateController& self) { self.preferencesReload(); }));

    startClock();

    // What views show of backups and history is read again; the history as last read and the
    // dates taken from it are emptied first. (No memo of the backups is kept yet.)
    backupsObserver_ = env_->notices()
                           .of(ProgramNotice::backupsChanged)
                           .connect(onMain([](UpdateController& self) { self.announceChange(); }));
    historyObserver_ = env_->notices()
                           .of(ProgramNotice::historyChanged)
                           .connect(onMain([](UpdateController& self) {
                               self.outcomes_->forgetHistory();
                               self.derived_.lastUpdated.reset();
                               self.announceChange();
                           }));

    {
        // The watch announces on its own thread: the notice is brought to the main queue.
        const auto bringOver = [this](WorkspaceNotice::Kind kind) {
            return [weak = weak_from_this(), queue = deps_.mainQueue,
                    kind](const RunningApplication& app) {
                queue->post([weak, notice = WorkspaceNotice{kind, app.bundleIdentifier}] {
                    if (const auto controller = weak.lock()) {
                        controller->applyWorkspaceNotification(notice);
                    }
                });
            };
        };
        launchObserver_ =
            deps_.runningWatch->launched.connect(bringOver(WorkspaceNotice::Kind::launched));
        terminateObserver_ =
            deps_.runningWatch->terminated.connect(bringOver(WorkspaceNotice::Kind::terminated));
        deps_.runningWatch->start();
    }

    refreshRunningIDs();
    startObservingEngine();
}

UpdateController::~UpdateController() {
    clock_.request_stop();
    if (clock_.joinable()) {
        clock_.join();
    }
    // Everything started here ends before the environment it uses can go: the engine observer
    // and the held reading's turn are joined, the engine commands run out, the measurements,
    // inventory reads and rescans are stopped and waited for.
    if (runs_) {
        runs_->stop();
    }
    if (outcomes_) {
        outcomes_->stop();
    }
    cancelAndJoin(scans_->rescans);
}

// --- Observations ---

void UpdateController::scanEcho(const ScanStore::Shared& scan) {
    if (!scan) {
        return;
    }
    if (!ScanEcho::forward(*scan, result_.get())) {
        return;
    }
    setResult(scan);
}

void UpdateController::preferencesReload() {
    auto loaded = readPrefs();
    if (loaded == prefs_) {
        return;
    }
    const bool sourcesMoved = UpdatePreferences::sourcesMoved(prefs_, loaded);
    const bool adoptSuggestionsMoved =
        prefs_.homebrewForAppsItDidNotInstall != loaded.homebrewForAppsItDidNotInstall;
    bool offeredChanged = false;
    if (result_) {
        const auto now = deps_.clock->now();
        offeredChanged = AppListModel::offeredUpdates(*result_, loaded, now) !=
                         AppListModel::offeredUpdates(*result_, prefs_, now);
    }
    setPrefs(std::move(loaded));
    if (sourcesMoved) {
        sourcesChanged(adoptSuggestionsMoved);
    } else if (offeredChanged) {
        refreshCounts();
    }
}

void UpdateController::sourcesChanged(bool adoptSuggestionsMoved) {
    if (adoptSuggestionsMoved) {
        // The Homebrew workspace that suggests adoptions is not built; nothing to refresh.
        controllerLog().info("Homebrew adoption suggestions moved; no workspace to refresh");
    }
    rescan(ScanTrigger::sourcesChanged);
}

void UpdateController::refreshCounts() {
    if (result_) {
        env_->noteScan(result_);
    }
    env_->recount();
}

// --- Activity ---

bool UpdateController::anythingActive() const {
    for (const auto& [id, state] : updateStates_) {
        if (state.isActive() || state.isRunningInStore(diagnosticFor(id))) {
            return true;
        }
    }
    return std::any_of(homebrewStates_.begin(), homebrewStates_.end(),
                       [](const auto& entry) { return entry.second.isActive(); });
}

void UpdateController::noteActivity() {
    auto& gate = *deps_.relaunchGate;
    const bool active = anythingActive();
    gate.active = active;
    if (!active && gate.pending) {
        // The program's own relaunch waited for the controller to fall idle.
        auto pending = std::exchange(gate.pending, nullptr);
        pending();
    }

    // The own update's turn comes once other work was seen busy and then idle.
    if (!ownUpdateTurn_.activityChanged(ownUpdateWaits())) {
        return;
    }
    if (!anythingActive()) {
        startOwnUpdate();
    }
}

// --- Running applications ---

void UpdateController::refreshRunningIDs() {
    std::set<std::string> running;
    for (const auto& app : deps_.listRunning()) {
        if (app.bundleIdentifier) {
            running.insert(*app.bundleIdentifier);
        }
    }
    if (running != runningIDs_) {
        assignPublished(runningIDs_, std::move(running));
    }
}

void UpdateController::applyWorkspaceNotification(const WorkspaceNotice& notice) {
    if (!notice.bundleIdentifier) {
        return;
    }
    const auto& id = *notice.bundleIdentifier;
    const bool present = runningIDs_.contains(id);
    if (notice.kind == WorkspaceNotice::Kind::launched) {
        if (!present) {
            willChange_.emit();
            runningIDs_.insert(id);
        }
    } else if (present) {
        willChange_.emit();
        runningIDs_.erase(id);
    }
}

// --- Clock and engine ---

void UpdateController::startClock() {
    if (clock_.joinable()) {
        clock_.request_stop();
        clock_.join();
    }
    // The thread never holds the controller: it only posts a job that looks it up.
    clock_ = std::jthread([clock = deps_.clock, queue = deps_.mainQueue,
                           weak = weak_from_this()](std::stop_token stop) {
        while (clock->sleepFor(kClockInterval, stop)) {
            queue->post([weak] {
                if (const auto controller = weak.lock()) {
                    controller->tick();
                }
            });
        }
    });
}

void UpdateController::tick() {
    const auto previous = lastTick_;
    const auto now = deps_.clock->now();
    lastTick_ = now;
    minuteClock_->setMinute(now);
    // A snooze that ran out since the previous tick brings its update back into the lists.
    if (OpenWindowClock::holdExpired(prefs_.holds, previous, now)) {
        dropDigest();
        derived_ = {};
        refreshCounts();
    }
}

void UpdateController::startObservingEngine() {
    runs_->startObserving();
}

bool UpdateController::observingEngine() const noexcept {
    return runs_->observing();
}

// --- What the owners hold, as the views read it ---

const std::map<std::string, Date, std::less<>>& UpdateController::landedAt() const noexcept {
    return outcomes_->landedAt();
}

bool UpdateController::sessionBegun() const noexcept {
    return scans_->sessionBegun;
}

bool UpdateController::lastScanFailed() const noexcept {
    return scans_->lastScanFailed;
}

const std::set<std::string>& UpdateController::rescanningApps() const noexcept {
    return scans_->rescanningApps;
}

const std::vector<std::string>& UpdateController::updatedElsewhere() const noexcept {
    return scans_->updatedElsewhere;
}

const std::map<std::string, std::string, std::less<>>& UpdateController::updatedElsewhereLanded()
    const noexcept {
    return scans_->updatedElsewhereLanded;
}

const std::optional<SessionServices::InstallerNotice>& UpdateController::installerMigrationNotice()
    const noexcept {
    return scans_->installerMigrationNotice;
}

std::uint64_t UpdateController::historyGeneration() const noexcept {
    return scans_->historyGeneration;
}

std::uint64_t UpdateController::betaGeneration() const noexcept {
    return scans_->betaGeneration;
}

const AppUpdateStates& UpdateController::localStates() const noexcept {
    return runs_->localStates();
}

const AppUpdateStates& UpdateController::engineStates() const noexcept {
    return runs_->engineStates();
}

const std::map<std::string, UpdateRunDiagnostic>& UpdateController::diagnosticsByID()
    const noexcept {
    return runs_->diagnosticsByID();
}

const std::map<std::string, std::string, std::less<>>& UpdateController::landedBuilds()
    const noexcept {
    return runs_->landedBuilds();
}

const std::map<std::string, StartedBy>& UpdateController::runStarts() const noexcept {
    return runs_->runStarts();
}

const std::set<std::string>& UpdateController::runIDs() const noexcept {
    return runs_->runIDs();
}

const std::set<std::string>& UpdateController::userRunIDs() const noexcept {
    return runs_->userRunIDs();
}

bool UpdateController::userRunFinished() const noexcept {
    return runs_->userRunFinished();
}

bool UpdateController::runPaused() const noexcept {
    return runs_->paused();
}

const AppUpdateStates& UpdateController::recordedStates() const noexcept {
    return outcomes_->recordedStates();
}

const std::map<std::string, AvailableUpdate, std::less<>>& UpdateController::updatesOnce()
    const noexcept {
    return outcomes_->updatesOnce();
}

const std::optional<Date>& UpdateController::requestStatesTriedAt() const noexcept {
    return scans_->requestStatesTriedAt;
}

const std::map<std::string, UpdateController::IdentityChange, std::less<>>&
UpdateController::identityChanges() const noexcept {
    return outcomes_->identityChanges();
}

const std::optional<AvailableUpdate>& UpdateController::pendingIdentityReview() const noexcept {
    return outcomes_->pendingIdentityReview();
}

const std::vector<AvailableUpdate>& UpdateController::identityQueue() const noexcept {
    return outcomes_->identityQueue();
}

const std::optional<AvailableUpdate>& UpdateController::pendingIdentifierReview() const noexcept {
    return outcomes_->pendingIdentifierReview();
}

const std::optional<AvailableUpdate>& UpdateController::pendingHandoffPrompt() const noexcept {
    return outcomes_->pendingHandoffPrompt();
}

const std::vector<AvailableUpdate>& UpdateController::deferredHandoffs() const noexcept {
    return outcomes_->deferredHandoffs();
}

bool UpdateController::checkingBeforeUpdateAll() const noexcept {
    return presses_->checkingBeforeUpdateAll;
}

bool UpdateController::updateAllWentAheadWithoutCheck() const noexcept {
    return presses_->updateAllWentAheadWithoutCheck;
}

const std::set<std::string>& UpdateController::selection() const noexcept {
    return presses_->selection;
}

const std::optional<std::vector<AvailableUpdate>>& UpdateController::pendingInstallerPrompt()
    const noexcept {
    return presses_->pendingInstallerPrompt;
}

const std::vector<InstallerPromptBatch::HomebrewRow>& UpdateController::deferredHomebrewRows()
    const noexcept {
    return presses_->deferredHomebrewRows;
}

const std::set<std::string>& UpdateController::deferredHomebrewFormulae() const noexcept {
    return presses_->deferredHomebrewFormulae;
}

const std::optional<std::string>& UpdateController::homebrewProblem() const noexcept {
    return presses_->homebrewProblem;
}

bool UpdateController::ownUpdateWaits() const {
    return anythingActive() || presses_->pendingInstallerPrompt ||
           !presses_->deferredHomebrewRows.empty() || !presses_->deferredHomebrewFormulae.empty();
}

std::vector<UpdateController::SummaryFailure> UpdateController::lastSummaryFailures() {
    return outcomes_->lastSummaryFailures();
}

void UpdateController::setUpdateOnce(const AvailableUpdate& update) {
    outcomes_->setUpdateOnce(update);
}

void UpdateController::noteIdentityAnswered(const std::string& id, const IdentityChange& change) {
    outcomes_->noteIdentityAnswered(id, change);
}

bool UpdateController::isUpdatingOnce(const InstalledApp& app) const {
    return outcomes_->updatesOnce().contains(app.id);
}

}  // namespace quellmark
