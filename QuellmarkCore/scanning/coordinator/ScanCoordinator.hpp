#pragma once
// The owner of scanning: it lists the installed applications, has each one resolved, reads what
// Homebrew has installed, and keeps the latest scan in memory and in "scan.json". The program
// makes one and keeps it for its whole life.
//
// Three roads:
// - the full pass (`refresh()`): concurrent callers share one pass; a pass during which the
//   configuration, the sources or an application on disk changed is stale and repeated once;
//   the result is stored with the next revision, except that a pass in which no source answered
//   after a stored scan that did answer is returned unstored;
// - one application (`refresh(app)`, `rescan(app, …)`): each request claims its row in the
//   request map; whoever began last owns the row, the full pass takes every row when it stores,
//   and a request that lost its row stores nothing (`written` false, `superseded`);
// - the changed applications (`refreshChanged`): lists the folders again and resolves only what
//   is new, changed, named or installed by a cask that moved, and merges that into the stored
//   scan. One request runs and at most one waits, collecting every request that arrives
//   meanwhile. It waits for a full pass to be stored first, leaves alone the rows a
//   one-application request holds, and runs once more when an install or the configuration
//   changed while it ran.
// The full pass and one application never wait for each other.
//
// Thread contract: every public member may be called from any thread, several at once. One
// private mutex stands for the coordinator's exclusive turn: it guards the fields below and is
// held across each store together with the ownership check before it, so no other writer can
// slip between the two. It is never held while listing, resolving, reading Homebrew, calling
// `beforeHomebrewRead` or waiting for a pass. `onWrite` runs under it, right after each store,
// and must not call back into the coordinator; so do the slots of `stateChangedForTesting`.
//
// The full pass runs on the shared pool in a task that works on copies taken when it started
// and shared references only, never on the coordinator. The coordinator tracks every pass it
// started: a caller that stops waiting leaves the pass running for the others, and the
// destructor asks every pass still running to stop and joins it. Destroy the coordinator only
// when no call into it is in progress.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "QuellmarkCore/networking/ConnectionLog.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/scanning/coordinator/ElsewhereRecording.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanInventory.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanListing.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanProgressTracker.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResolving.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanStore.hpp"
#include "QuellmarkCore/scanning/coordinator/SingleAppRescan.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Signal.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"
#include "QuellmarkCore/support/Uuid.hpp"

namespace quellmark {

class ScanCoordinator {
  public:
    using Path = std::filesystem::path;

    /// At most this many applications are resolved at once in a pass.
    static constexpr std::size_t kResolvingAtOnce = 8;

    struct Dependencies {
        /// The folders a full pass lists applications in.
        std::vector<Path> directories;
        /// Folders and bundles the listing skips.
        std::vector<Path> exclusions;
        std::shared_ptr<ScanResolving> resolver;
        std::shared_ptr<ScanListing> listing;
        /// Absent: passes do not read Homebrew and adopt no inventory.
        std::shared_ptr<ScanInventory> inventory;
        /// "scan.json" in the program's Application Support folder.
        Path cacheFile;
        /// Told after each store with the scan stored before (absent when none) and the new one.
        ScanStore::OnWrite onWrite;
        std::shared_ptr<ConnectionLog> connections = ConnectionLog::none();
        std::shared_ptr<ScanProgressTracker> progress;
        std::shared_ptr<const ElsewhereRecording> elsewhere = ElsewhereRecording::unavailable();
        /// Wall time for scan and re-read times and for `noteMutation`.
        std::shared_ptr<Clock> clock = Clock::system();
    };

    /// The answer of a one-row refresh: the new row, and whether it was stored in place of the
    /// stored row of its ID.
    struct RowRefresh {
        ScanResult::StoredStatus status;
        bool written = false;
        friend bool operator==(const RowRefresh&, const RowRefresh&) = default;
    };

    /// Does no work: reads no file, starts no pass. Throws std::invalid_argument without a
    /// resolver, a listing or a progress tracker.
    explicit ScanCoordinator(Dependencies dependencies);
    ~ScanCoordinator();
    ScanCoordinator(const ScanCoordinator&) = delete;
    ScanCoordinator& operator=(const ScanCoordinator&) = delete;

    // --- The full pass ---

    /// Runs or joins a full pass and gives the scan as stored, with its revision; a pass that
    /// answered nothing after a stored scan that did is given with revision 0 and not stored.
    /// Throws `CancelledError` when `stop` is requested while waiting; the pass runs on for the
    /// other callers (and is joined by the destructor). `options` travel to every resolution of
    /// a pass this caller starts; a caller asking GitHub afresh who joined a pass that does not
    /// counts that pass as stale and runs the one repeat with its own options.
    ScanResult refresh(std::stop_token stop = {}, ScanResolving::Options options = {});
    /// Sets the folders and exclusions; a change makes a running pass stale.
    void configure(std::vector<Path> directories, std::vector<Path> exclusions);
    /// The applications with these row IDs changed on disk: a running pass is stale.
    void noteMutation(const std::set<std::string>& rowIDs);
    /// The update sources changed: a running pass is stale.
    void noteSourcesChanged();

    // --- One application ---

    /// Checks one listed row again where it stands and stores the new row when nothing
    /// disturbed the check and the request still owns the row. A row ID that is not in the
    /// stored scan is answered with `written` false and nothing stored.
    RowRefresh refresh(const InstalledApp& app, std::stop_token stop = {});
    /// "Rescan This App": lists the scan folders to find the row, reads Homebrew for a cask
    /// (after awaiting `beforeHomebrewRead`, exactly once, only then), asks with GitHub answers
    /// revalidated, and stores the outcome while the request still owns the row.
    SingleAppRescan::Outcome rescan(const InstalledApp& app,
                                    const std::function<void()>& beforeHomebrewRead,
                                    std::stop_token stop = {});

    // --- The changed applications ---

    /// What the waiting run will do: the union of the requests merged since the running one
    /// took its own.
    struct ChangedRequest {
        /// Resolved again, always.
        std::set<std::string> named;
        /// Resolved again unless a changed pass answered them since their latest install.
        std::set<std::string> namedSinceInstall;
        /// Read Homebrew even when the listing shows no Homebrew change.
        bool homebrewChanged = false;
        /// Called one after another, in arrival order, just before Homebrew is read; each only
        /// while the caller that gave it still waits.
        std::vector<std::function<void()>> beforeHomebrewRead;
    };

    /// Brings the stored scan up to date with the folders: runs or joins a changed-applications
    /// request and gives its result (the stored scan when nothing changed, the full pass's result
    /// when nothing was stored yet). Every caller merged into one run gets the same result.
    /// `skipAnsweredSinceInstall` puts `named` under the since-install rule. A stop only ends
    /// this caller's wait (CancelledError); the run goes on for the others, without this
    /// caller's `beforeHomebrewRead`, which is never called once the caller has left.
    ScanResult refreshChanged(const std::set<std::string>& named, bool homebrewChanged = false,
                              bool skipAnsweredSinceInstall = false,
                              std::function<void()> beforeHomebrewRead = {},
                              std::stop_token stop = {});
    /// The request the next run will take (read by tests and diagnostics).
    ChangedRequest pendingChangedRequest() const;
    /// Whether a changed request is running, and whether one waits behind it.
    std::pair<bool, bool> changedRuns() const;
    /// When a changed pass last gave each application an answer other than a failed check.
    /// Holds only applications that have a row in the stored scan.
    std::map<std::string, Date> answeredAt() const;

    // --- The resolver, unchanged ---

    ScanResolving::Probe probe(const InstalledApp& app, std::stop_token stop = {});
    std::vector<RemoteRelease> releaseHistory(const InstalledApp& app, std::stop_token stop = {});

    // --- The stored scan ---

    ScanStore::Shared cached();
    std::optional<ScanStore::Restored> restore(const std::optional<RunningCopy>& running);
    std::optional<ScanResult> recordElsewhereUpdates(
        const std::vector<ElsewhereUpdates::Move>& moves);
    void storeHomebrew(const HomebrewInventory& inventory);
    /// Stores whose rows differed from the rows they replaced.
    std::int64_t writes() const;
    /// The revision of the last store of this run.
    std::int64_t lastRevision() const;

    // --- Read by others ---

    /// Read without the coordinator's turn; shared with the progress band.
    const std::shared_ptr<ScanProgressTracker>& progress() const noexcept { return progress_; }
    /// Whether a full pass is running.
    bool fullPassRunning() const;
    /// How many callers are waiting on the running full pass.
    std::size_t fullPassWaiters() const;
    /// When `noteMutation` last named each row ID.
    std::map<std::string, Date> mutatedAt() const;

    // --- For tests only ---

    /// Emitted under the coordinator's turn after each change of what `fullPassWaiters`,
    /// `pendingChangedRequest` and `changedRuns` report, so a test can wait for one without
    /// polling.
    Signal<>& stateChangedForTesting() noexcept { return stateChangedForTesting_; }
    /// Blocks until the full pass running now, if any, has ended (its task is done, however it
    /// ended), for at most `guard` of real time; false when it still runs then. The end of a pass
    /// happens on the pool, outside the turn, so the signal above cannot report it.
    bool waitForFullPassForTesting(std::chrono::nanoseconds guard) const;

    /// Resolves the applications, at most `kResolvingAtOnce` at a time, taken in list order;
    /// `finished` hears of each row as it ends and the rows come back in that order. Throws
    /// only `CancelledError`.
    static std::vector<ScanResult::StoredStatus> resolveAll(
        const std::vector<InstalledApp>& apps, const std::shared_ptr<ScanResolving>& resolver,
        const std::function<void(const ScanResult::StoredStatus&)>& finished, std::stop_token stop,
        ScanResolving::Options options = {});

  private:
    /// A pass's result, shared by its waiters: the last one to take it moves it, the others
    /// copy it, and nobody changes it while another holds it.
    using PassResult = std::shared_ptr<ScanResult>;
    struct PassOutcome {
        PassResult value;
        /// The configuration or a noted change moved on while the pass ran.
        bool stale = false;
    };
    struct ActiveRefresh {
        Uuid id;
        std::int64_t configGeneration = 0;
        std::int64_t mutationGeneration = 0;
        Task<PassResult> task;
        std::size_t waiters = 0;
        ScanResolving::Options options;
    };
    struct PassInputs;
    class RowClaim;
    struct ChangedRun {
        Uuid id;
        Task<ScanResult> task;
    };

    ScanResult runChangedRequest(const Uuid& id, std::stop_token stop);
    ScanResult performChangedPasses(const std::set<std::string>& named, bool homebrewChanged,
                                    const std::function<void()>& beforeHomebrewRead,
                                    std::stop_token stop);
    std::optional<ScanResult> changedPass(const std::set<std::string>& named, bool homebrewChanged,
                                          const std::function<void()>& beforeHomebrewRead,
                                          const Uuid& requestID, std::set<std::string>& owned,
                                          std::stop_token stop);
    /// With the turn held: takes the row for the request unless another request holds it.
    bool claimLocked(const std::string& rowID, const Uuid& requestID, std::set<std::string>& owned);
    /// With the turn held: forgets answer and install times of applications without a row.
    void pruneAnswersLocked(const ScanResult& scan, Date passBegan);

    PassOutcome performCoalescedPass(bool repeated, const ScanResolving::Options& options,
                                    std::stop_token stop);
    static ScanResult runPass(const PassInputs& inputs, std::stop_token stop);

    std::optional<InstalledApp> readRow(const InstalledApp& app);
    std::optional<SingleAppRescan::Outcome> rescanAttempt(
        const InstalledApp& app, const Uuid& requestID, bool lastAttempt,
        const std::function<void()>& beforeHomebrewRead, std::stop_token stop);
    bool movedSince(const InstalledApp& listed);
    std::optional<InstalledApp> readAgain(const InstalledApp& listed);
    /// With the turn held: stores the outcome if the request still owns the row.
    SingleAppRescan::Outcome settleLocked(const SingleAppRescan::Outcome& outcome,
                                          const Uuid& requestID, const std::string& rowID);
    bool ownsLocked(const std::string& rowID, const Uuid& requestID) const;
    Date now() const;

    const std::shared_ptr<ScanResolving> resolver_;
    const std::shared_ptr<ScanListing> listing_;
    const std::shared_ptr<ScanInventory> inventory_;
    const std::shared_ptr<ConnectionLog> connections_;
    const std::shared_ptr<ScanProgressTracker> progress_;
    const std::shared_ptr<Clock> clock_;
    ScanStore store_;

    mutable std::mutex mutex_;  // the coordinator's turn: guards everything below and the store
    std::vector<Path> directories_;
    std::vector<Path> exclusions_;
    std::optional<ActiveRefresh> activeRefresh_;
    std::map<std::string, Uuid> singleAppRefreshes_;
    std::int64_t configurationGeneration_ = 0;
    std::int64_t mutationGeneration_ = 0;
    std::map<std::string, Date> mutatedAt_;
    /// Callers inside `refresh()`, from the start of their pass to its store.
    std::size_t fullPassCallers_ = 0;
    std::condition_variable_any fullPassesSettled_;
    ChangedRequest changedRequest_;
    std::optional<ChangedRun> changedRunning_;
    std::optional<ChangedRun> changedWaiting_;
    std::map<std::string, Date> answeredAt_;
    /// Every pass and changed run started and not yet seen finished; joined by the destructor.
    std::vector<Task<PassResult>> fullPasses_;
    std::vector<Task<ScanResult>> passes_;
    /// The destructor began: no pass or changed run starts any more.
    bool closing_ = false;
    Signal<> stateChangedForTesting_;
};

}  // namespace quellmark
