#pragma once
// The controller test kit: a real environment on a temporary folder, a fake scanner, a manual
// main queue and clock, the engine stream and the relaunch gate.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/engine/StateSnapshotPacer.hpp"
#include "QuellmarkCore/engine/UpdateStateStream.hpp"
#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/history/HistoryRecord.hpp"
#include "QuellmarkCore/history/UpdateHistory.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/platform/RunningApplications.hpp"
#include "QuellmarkCore/platform/RunningApplicationsWatch.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"
#include "tests/QuellmarkCore/controller/ControllerFakeEngine.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

constexpr std::chrono::seconds kControllerPatience{30};

/// A main queue whose posts a test can wait for (a latch, never a sleep).
class LatchedMainQueue final : public MainQueue {
  public:
    void post(std::function<void()> job) override {
        inner_.post(std::move(job));
        std::lock_guard lock(mutex_);
        ++posted_;
        changed_.notify_all();
    }
    bool waitForPosts(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kControllerPatience, [&] { return posted_ >= count; });
    }
    std::size_t posted() {
        std::lock_guard lock(mutex_);
        return posted_;
    }
    std::size_t runUntilIdle() { return inner_.runUntilIdle(); }

  private:
    ManualMainQueue inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t posted_ = 0;
};

/// The scanner: counts what it is told and answers each refresh with the scan the test queued;
/// a refresh may be held until the test lets it go.
class ControllerFakeScanning final : public ControllerScanning {
  public:
    void noteSourcesChanged() override {
        std::lock_guard lock(mutex_);
        ++sourcesChanged_;
    }
    ScanResult refresh(ScanTrigger trigger, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        triggers_.push_back(trigger);
        const auto call = triggers_.size();
        changed_.notify_all();
        changed_.wait_for(lock, stop, kControllerPatience, [&] { return !held_.contains(call); });
        if (stop.stop_requested()) {
            throw CancelledError();
        }
        return answers_.at(call - 1);
    }

    /// The scan of the `n`th refresh (from 1), and whether it waits for `release(n)`.
    void answer(ScanResult scan, bool held = false) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(scan));
        if (held) {
            held_.insert(answers_.size());
        }
    }
    void release(std::size_t call) {
        std::lock_guard lock(mutex_);
        held_.erase(call);
        changed_.notify_all();
    }
    bool waitForRefreshes(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kControllerPatience,
                                 [&] { return triggers_.size() >= count; });
    }
    std::vector<ScanTrigger> triggers() {
        std::lock_guard lock(mutex_);
        return triggers_;
    }
    int sourcesChanged() {
        std::lock_guard lock(mutex_);
        return sourcesChanged_;
    }

    // The stored scan, one application and the changed applications. Each call runs the
    // `beforeHomebrewRead` it was given, answers with what the test queued and may be held.
    std::optional<ScanStore::Restored> restore(const std::optional<RunningCopy>&) override {
        std::lock_guard lock(mutex_);
        ++restores_;
        return restored;
    }
    ScanStore::Shared cached() override {
        std::lock_guard lock(mutex_);
        return stored;
    }
    SingleAppRescan::Outcome rescan(const InstalledApp& app,
                                    const std::function<void()>& beforeHomebrewRead,
                                    std::stop_token stop) override {
        return heldAnswer(rescans_, app.id, beforeHomebrewRead, stop);
    }
    ScanResult refreshChanged(const std::set<std::string>& named,
                              std::function<void()> beforeHomebrewRead,
                              std::stop_token stop) override {
        std::string names;
        for (const auto& id : named) {
            names += (names.empty() ? "" : ",") + id;
        }
        return heldAnswer(changedCalls_, names, beforeHomebrewRead, stop);
    }
    void recordElsewhereUpdates(const std::vector<ElsewhereUpdates::Move>& moves) override {
        std::lock_guard lock(mutex_);
        recorded_.push_back(moves);
    }

    /// Queued answers of one kind of call, in call order; held ones wait for `releaseCall`.
    template <class T>
    struct Calls {
        std::vector<T> answers;
        std::set<std::size_t> held;
        std::vector<std::string> asked;  // what each call asked for, in order
        int homebrewReads = 0;           // calls whose `beforeHomebrewRead` was given
    };
    void answerRescan(SingleAppRescan::Outcome outcome, bool held = false) {
        queue(rescans_, std::move(outcome), held);
    }
    void answerChanged(ScanResult scan, bool held = false) {
        queue(changedCalls_, std::move(scan), held);
    }
    /// Lets the `n`th held call (from 1) of that kind go.
    void releaseRescan(std::size_t n) { releaseCall(rescans_, n); }
    void releaseChanged(std::size_t n) { releaseCall(changedCalls_, n); }
    bool waitForRescans(std::size_t count) { return waitForCalls(rescans_, count); }
    bool waitForChanged(std::size_t count) { return waitForCalls(changedCalls_, count); }
    std::vector<std::string> rescansAsked() {
        std::lock_guard lock(mutex_);
        return rescans_.asked;
    }
    std::vector<std::string> changedAsked() {
        std::lock_guard lock(mutex_);
        return changedCalls_.asked;
    }
    int changedHomebrewReads() {
        std::lock_guard lock(mutex_);
        return changedCalls_.homebrewReads;
    }
    int restores() {
        std::lock_guard lock(mutex_);
        return restores_;
    }
    std::vector<std::vector<ElsewhereUpdates::Move>> recorded() {
        std::lock_guard lock(mutex_);
        return recorded_;
    }

    /// What `restore` and `cached` give; set before the controller asks.
    std::optional<ScanStore::Restored> restored;
    ScanStore::Shared stored;

  private:
    template <class T>
    void queue(Calls<T>& calls, T answer, bool held) {
        std::lock_guard lock(mutex_);
        calls.answers.push_back(std::move(answer));
        if (held) {
            calls.held.insert(calls.answers.size());
        }
    }
    template <class T>
    void releaseCall(Calls<T>& calls, std::size_t n) {
        std::lock_guard lock(mutex_);
        calls.held.erase(n);
        changed_.notify_all();
    }
    template <class T>
    bool waitForCalls(Calls<T>& calls, std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kControllerPatience,
                                 [&] { return calls.asked.size() >= count; });
    }
    template <class T>
    T heldAnswer(Calls<T>& calls, const std::string& asked,
                 const std::function<void()>& beforeHomebrewRead, std::stop_token stop) {
        std::size_t call = 0;
        {
            std::unique_lock lock(mutex_);
            calls.asked.push_back(asked);
            call = calls.asked.size();
            changed_.notify_all();
            changed_.wait_for(lock, stop, kControllerPatience,
                              [&] { return !calls.held.contains(call); });
            if (stop.stop_requested()) {
                throw CancelledError();
            }
            if (beforeHomebrewRead) {
                ++calls.homebrewReads;
            }
        }
        if (beforeHomebrewRead) {
            beforeHomebrewRead();
        }
        std::lock_guard lock(mutex_);
        return calls.answers.at(call - 1);
    }

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<ScanResult> answers_;
    std::set<std::size_t> held_;
    std::vector<ScanTrigger> triggers_;
    int sourcesChanged_ = 0;
    int restores_ = 0;
    Calls<SingleAppRescan::Outcome> rescans_;
    Calls<ScanResult> changedCalls_;
    std::vector<std::vector<ElsewhereUpdates::Move>> recorded_;
};

inline ScanResult controllerScan(std::int64_t revision,
                                 const std::vector<std::string>& withUpdates) {
    ScanResult scan;
    scan.revision = revision;
    for (const auto& id : withUpdates) {
        ScanResult::StoredStatus row;
        row.app.id = id;
        row.app.bundleID = id;
        row.app.name = id;
        row.kind = ScanResult::StoredStatus::Kind::updateAvailable;
        AvailableUpdate update;
        update.app = row.app;
        update.channel = UpdateChannel::appStore;
        row.update = update;
        scan.statuses.push_back(row);
    }
    return scan;
}

/// Records, in order, every call the controller makes of the other parts of `SessionServices`
/// (those on the pool too), each as a short word with what it was given.
struct SessionRecorder {
    void note(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::vector<std::string> taken() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    bool saw(const std::string& call) {
        const auto calls = taken();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    void into(SessionServices& services) {
        services.seedBackgroundChecker = [this](bool on) { note(on ? "seed:on" : "seed:off"); };
        services.reconcileBackgroundPresence = [this] { note("presence"); };
        services.discloseSharingIfNeeded = [this] { note("disclose"); };
        services.sweepTemporaryFiles = [this](double age, std::stop_token) {
            note("sweepTemporary:" + std::to_string(static_cast<long>(age)));
        };
        services.startDailyHousekeeping = [this] { note("housekeeping"); };
        services.startBackgroundChecker = [this] { note("checker"); };
        services.refreshSystemUpdates = [this](bool force) {
            note(force ? "systemUpdates:forced" : "systemUpdates");
        };
        services.checkEveryAppForBeta = [this] { note("betas"); };
        services.checkForBeta = [this](const ScanResult::StoredStatus& row) {
            note("beta:" + row.app.id);
        };
        services.forgetVersionFacts = [this](const std::optional<std::string>& id) {
            note("forget:" + id.value_or("*"));
        };
        services.refreshLibraries = [this](bool fresh) {
            note(fresh ? "libraries:fresh" : "libraries");
        };
        services.sweepInstalledBuilds = [this](const ScanResult& scan, std::stop_token) {
            note("sweep:" + std::to_string(scan.statuses.size()));
            return std::vector<std::string>();
        };
        services.putBackOwnUpdaters = [this](const ScanResult&) {
            note("putBack");
            return std::vector<std::string>();
        };
        services.forgetCatalogueAge = [this] { note("forgetCatalogue"); };
        services.runAutomaticUpdates = [this](const ScanResult&, const UpdatePreferences&) {
            note("automaticRun");
        };
        services.askRequestStates = [this](const ScanResult&) { note("requestStates"); };
        services.shareCoverage = [this](const ScanResult&) { note("shareCoverage"); };
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

/// The controller test kit: environment, scanner, engine stream, queue, clock and gate.
struct ControllerKit {
    testing::TempDir dir;
    std::shared_ptr<LatchedMainQueue> queue = std::make_shared<LatchedMainQueue>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ControllerFakeScanning> scanning = std::make_shared<ControllerFakeScanning>();
    std::shared_ptr<UpdateStateStream::Channel> engine =
        std::make_shared<UpdateStateStream::Channel>();
    bool engineReady = true;
    std::shared_ptr<ControllerFakeEngine> engineSide = std::make_shared<ControllerFakeEngine>();
    std::atomic<bool> windowShown = true;
    std::function<std::optional<HomebrewInventory>(std::stop_token)> homebrewRefresh;
    int engineStreams = 0;
    std::mutex runningMutex;  // the watch lists from its own thread
    std::vector<RunningApplication> running;
    std::shared_ptr<RelaunchGate> gate = std::make_shared<RelaunchGate>();
    int ownUpdateChecks = 0;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::shared_ptr<AppEnvironment> environment;
    std::shared_ptr<UpdateController> controller;
    int changes = 0;
    Connection changeCounter;
    /// What the session start and the rescans call of other parts; set before `build`.
    SessionServices session;
    /// Changes the dependencies before the controller is made.
    std::function<void(UpdateController::Dependencies&)> adjust;

    explicit ControllerKit(std::optional<ScanResult> latest = std::nullopt) {
        writeSettings({});
        AppEnvironment::Shell shell;
        shell.mainQueue = queue;
        shell.clock = clock;
        AppEnvironment::Services services;
        services.history = std::make_shared<UpdateHistory>(dir.path() / UpdateHistory::fileName);
        environment = AppEnvironment::make(dir.path(), services, shell);
        if (latest) {
            environment->noteScan(*latest);
        }
    }

    void build() {
        UpdateController::Dependencies deps;
        deps.mainQueue = queue;
        deps.clock = clock;
        deps.scanning = scanning;
        deps.session = session;
        deps.engineStream = [this] {
            ++engineStreams;
            if (!engineReady) {
                throw std::invalid_argument("the engine lacks its install operations");
            }
            return UpdateStateStream(engine);
        };
        deps.listRunning = [this] {
            std::lock_guard lock(runningMutex);
            return running;
        };
        deps.relaunchGate = gate;
        deps.engine = engineSide;
        deps.windowVisible = [this] { return windowShown.load(); };
        deps.refreshHomebrewInventory = homebrewRefresh;
        deps.checkForOwnUpdates = [this] { ++ownUpdateChecks; };
        deps.userDefaults = defaults;
        if (adjust) {
            adjust(deps);
        }
        controller = UpdateController::make(environment, deps);
        changeCounter = controller->willChange().connect([this] { ++changes; });
    }

    void setRunning(std::vector<RunningApplication> apps) {
        std::lock_guard lock(runningMutex);
        running = std::move(apps);
    }

    void writeSettings(const std::function<void(UpdatePreferences&)>& settings) {
        auto preferences = UpdatePreferences::defaults();
        if (settings) {
            settings(preferences);
        }
        preferences.saveOrThrow(dir.path() / UpdatePreferences::fileName);
    }

    /// Lets the history and preference writes started so far run, and brings what they did
    /// (and the reads that follow them) back through the main queue.
    void settleWrites() {
        for (int round = 0; round < 3; ++round) {
            controller->waitForWrites();
            queue->runUntilIdle();
        }
    }

    /// Posts the preferences notice and runs the main queue.
    void announcePreferences() {
        environment->notices().post(ProgramNotice::preferencesChanged);
        queue->runUntilIdle();
    }

    /// The engine reports these states; returns once the controller has taken them (applied,
    /// or held back as download progress).
    void engineTakes(const AppUpdateStates& states) {
        const auto seen = queue->posted();
        engine->offer(states);
        ASSERT_TRUE(queue->waitForPosts(seen + 1));
        queue->runUntilIdle();
    }

    /// The engine reports these states; returns once the controller took them.
    void engineReports(AppUpdateStates states) {
        engine->offer(states);
        // Another post (an earlier report's activity note, a tick) can arrive before this
        // report's: run the queue until the controller holds these states.
        while (true) {
            const auto seen = queue->posted();
            queue->runUntilIdle();
            if (controller->updateStates() == states) {
                return;
            }
            ASSERT_TRUE(queue->waitForPosts(seen + 1));
        }
    }
};

/// An update the digest offers and Update All may run: 1.0 to 1.1 from a feed, with a download.
inline AvailableUpdate feedUpdate(const std::string& id, const std::string& download = ".zip") {
    AvailableUpdate update;
    update.app.id = id;
    update.app.bundleID = id;
    update.app.name = id;
    update.app.path = Url::fileUrl("/Applications/" + id + ".app");
    update.app.shortVersion = "1.0";
    update.app.buildVersion = "1";
    update.channel = UpdateChannel::sparkle;
    update.release.latestVersion = "1.1";
    update.release.downloadURL = Url::parse("https://downloads.example.com/" + id + download);
    return update;
}

/// A scan of revision 1 whose rows offer `updates`, in order.
inline ScanResult updatesScan(const std::vector<AvailableUpdate>& updates, Date scannedAt = {}) {
    ScanResult scan;
    scan.revision = 1;
    scan.scannedAt = scannedAt;
    for (const auto& update : updates) {
        ScanResult::StoredStatus row;
        row.app = update.app;
        row.kind = ScanResult::StoredStatus::Kind::updateAvailable;
        row.update = update;
        scan.statuses.push_back(row);
    }
    return scan;
}

/// `controllerScan` taken at `scannedAt`.
inline ScanResult datedScan(std::int64_t revision, Date scannedAt,
                            const std::vector<std::string>& ids) {
    ScanResult scan = controllerScan(revision, ids);
    scan.scannedAt = scannedAt;
    return scan;
}

/// A row of `kind`: with an update only when it offers one, with a reason when its check failed.
inline ScanResult::StoredStatus controllerRow(const std::string& id,
                                              ScanResult::StoredStatus::Kind kind) {
    auto row = controllerScan(0, {id}).statuses.front();
    row.kind = kind;
    if (kind != ScanResult::StoredStatus::Kind::updateAvailable) {
        row.update = {};
    }
    if (kind == ScanResult::StoredStatus::Kind::checkFailed) {
        row.errorDescription = "The feed answered 503.";
    }
    return row;
}

/// Runs the main queue until `finished` holds, waiting for posts in between (never sleeping):
/// the asynchronous members end by running their `done` there.
inline void runControllerUntil(ControllerKit& kit, const std::function<bool()>& finished) {
    while (!finished()) {
        const auto seen = kit.queue->posted();
        if (kit.queue->runUntilIdle() == 0) {
            ASSERT_TRUE(kit.queue->waitForPosts(seen + 1));
        }
    }
}

inline RunningApplication runningApp(std::optional<std::string> id) {
    RunningApplication app;
    app.bundleIdentifier = std::move(id);
    return app;
}

}  // namespace
}  // namespace quellmark
