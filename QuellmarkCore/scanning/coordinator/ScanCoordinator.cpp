#include "QuellmarkCore/scanning/coordinator/ScanCoordinator.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "QuellmarkCore/models/AppNameOrder.hpp"
#include "QuellmarkCore/scanning/BundleReading.hpp"
#include "QuellmarkCore/scanning/coordinator/ChangedApps.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

using Row = ScanResult::StoredStatus;
using Outcome = SingleAppRescan::Outcome;

namespace {

Row rowFor(ScanResolving::Resolution resolution) {
    Row row = Row::fromVerdict(resolution.verdict, std::move(resolution.failedSources),
                               std::move(resolution.sourceReports),
                               std::move(resolution.vendorPage));
    // Rounded while the row is still its own: storing it then has nothing to change in the
    // update that the progress band shares.
    ScanStore::roundToFilePrecision(row);
    return row;
}

/// A resolver that broke its promise and threw: the check failed, the pass goes on.
Row failedRow(const InstalledApp& app, const std::exception& error) {
    return rowFor({AppStatus::CheckFailed{app, error.what()}, {}, {}, std::nullopt});
}

/// The path the Caskroom receipts are keyed by: links resolved, no "." or "..".
std::filesystem::path canonicalBundle(const InstalledApp& app) {
    const auto path = app.path.filePath();
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(path, error);
    return (error ? path : canonical).lexically_normal();
}

std::optional<Row> firstRow(const ScanStore::Shared& scan, const std::string& rowID) {
    if (!scan) {
        return std::nullopt;
    }
    for (const auto& row : scan->statuses) {
        if (row.app.id == rowID) {
            return row;
        }
    }
    return std::nullopt;
}

bool sameReading(const std::optional<InstalledApp>& a, const std::optional<InstalledApp>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return BundleReading(*a) == BundleReading(*b);
}

/// A caller's `beforeHomebrewRead`, called only while that caller still waits: when it leaves,
/// the callback is dropped, after any call in progress has returned.
class CallerHook {
  public:
    explicit CallerHook(std::function<void()> call) : call_(std::move(call)) {}
    void operator()() {
        std::lock_guard lock(mutex_);
        if (call_) {
            call_();
        }
    }
    void callerLeft() {
        std::lock_guard lock(mutex_);
        call_ = nullptr;
    }

  private:
    std::mutex mutex_;
    std::function<void()> call_;
};

}  // namespace

/// What a pass works on: copies taken when it started, and shared references that guard
/// themselves. Nothing of the coordinator.
struct ScanCoordinator::PassInputs {
    std::vector<Path> directories;
    std::vector<Path> exclusions;
    std::shared_ptr<ScanResolving> resolver;
    std::shared_ptr<ScanListing> listing;
    std::shared_ptr<ScanInventory> inventory;
    std::optional<HomebrewInventory> toAdopt;
    std::shared_ptr<ConnectionLog> connections;
    std::shared_ptr<ScanProgressTracker> progress;
    std::shared_ptr<Clock> clock;
    bool repeated = false;
    ScanResolving::Options options;
};

/// A one-application request's hold on its row: set when the request begins, removed when it
/// ends by any path, but only while the entry is still its own.
class ScanCoordinator::RowClaim {
  public:
    RowClaim(ScanCoordinator& owner, std::string rowID)
        : owner_(owner), rowID_(std::move(rowID)), id_(Uuid::random()) {
        std::lock_guard lock(owner_.mutex_);
        owner_.singleAppRefreshes_[rowID_] = id_;
    }
    ~RowClaim() {
        std::lock_guard lock(owner_.mutex_);
        if (owner_.ownsLocked(rowID_, id_)) {
            owner_.singleAppRefreshes_.erase(rowID_);
        }
    }
    RowClaim(const RowClaim&) = delete;
    RowClaim& operator=(const RowClaim&) = delete;

    const Uuid& id() const noexcept { return id_; }

  private:
    ScanCoordinator& owner_;
    const std::string rowID_;
    const Uuid id_;
};

ScanCoordinator::ScanCoordinator(Dependencies dependencies)
    : resolver_(std::move(dependencies.resolver)),
      listing_(std::move(dependencies.listing)),
      inventory_(std::move(dependencies.inventory)),
      connections_(dependencies.connections ? std::move(dependencies.connections)
                                            : ConnectionLog::none()),
      progress_(std::move(dependencies.progress)),
      clock_(dependencies.clock ? std::move(dependencies.clock) : Clock::system()),
      store_(std::move(dependencies.cacheFile), std::move(dependencies.onWrite),
             std::move(dependencies.elsewhere)),
      directories_(std::move(dependencies.directories)),
      exclusions_(std::move(dependencies.exclusions)) {
    if (!resolver_ || !listing_ || !progress_) {
        throw std::invalid_argument("a scan coordinator needs a resolver, a listing and progress");
    }
}

ScanCoordinator::~ScanCoordinator() {
    // Work being stopped here may still try to start more (a changed run that finds nothing
    // stored starts a full pass): `closing_` refuses it, and the loop joins whatever slipped in.
    for (;;) {
        std::vector<Task<PassResult>> fullPasses;
        std::vector<Task<ScanResult>> passes;
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
            fullPasses.swap(fullPasses_);
            passes.swap(passes_);
        }
        if (passes.empty() && fullPasses.empty()) {
            break;
        }
        cancelAndJoin(fullPasses);
        cancelAndJoin(passes);
    }
}

// --- The full pass ---

ScanResult ScanCoordinator::refresh(std::stop_token stop, ScanResolving::Options options) {
    {
        std::lock_guard lock(mutex_);
        ++fullPassCallers_;
    }
    // Changed-applications passes wait for this caller's store, not merely for its pass.
    struct Settle {
        ScanCoordinator& self;
        ~Settle() {
            std::lock_guard lock(self.mutex_);
            if (--self.fullPassCallers_ == 0) {
                self.fullPassesSettled_.notify_all();
            }
        }
    } settle{*this};
    PassOutcome outcome = performCoalescedPass(false, options, stop);
    if (outcome.stale) {
        // One repeat at most: its result stands even if it went stale too.
        outcome = performCoalescedPass(true, options, stop);
    }
    std::lock_guard lock(mutex_);
    const auto previous = store_.cached();
    // Nobody else can reach a result held only here: it is moved, not copied.
    ScanResult pass =
        outcome.value.use_count() == 1 ? std::move(*outcome.value) : ScanResult(*outcome.value);
    outcome.value.reset();
    ScanResult result = std::move(pass).carryingForwardHomebrew(previous.get());
    if (result.answeredNothing() && previous && !previous->answeredNothing()) {
        // The network was likely down: keep the earlier answers stored; the caller decides.
        return result;
    }
    singleAppRefreshes_.clear();
    return *store_.persist(std::move(result), previous);
}

ScanCoordinator::PassOutcome ScanCoordinator::performCoalescedPass(
    bool repeated, const ScanResolving::Options& options, std::stop_token stop) {
    Uuid id;
    Task<PassResult> task;
    std::int64_t configGeneration = 0;
    std::int64_t mutationGeneration = 0;
    bool servedWithoutAskingAfresh = false;
    {
        std::lock_guard lock(mutex_);
        // A pass whose callers all stopped waiting finished unclaimed: its result is not
        // handed to someone who asked later.
        if (activeRefresh_ && activeRefresh_->waiters == 0 && activeRefresh_->task.ready()) {
            activeRefresh_.reset();
        }
        if (!activeRefresh_) {
            if (closing_) {
                throw CancelledError();  // the destructor is joining: nothing new starts
            }
            PassInputs inputs{directories_, exclusions_,  resolver_, listing_, inventory_,
                              std::nullopt, connections_, progress_, clock_,   repeated,
                              options};
            if (inventory_) {
                if (auto stored = store_.cached()) {
                    inputs.toAdopt = stored->homebrew;
                }
            }
            std::erase_if(fullPasses_, [](const Task<PassResult>& pass) { return pass.ready(); });
            auto started =
                TaskPool::shared().submit([inputs = std::move(inputs)](std::stop_token token) {
                    return std::make_shared<ScanResult>(runPass(inputs, std::move(token)));
                });
            fullPasses_.push_back(started);
            activeRefresh_ = ActiveRefresh{Uuid::random(), configurationGeneration_,
                                           mutationGeneration_, std::move(started), 0, options};
        }
        servedWithoutAskingAfresh =
            options.asksGitHubAfresh && !activeRefresh_->options.asksGitHubAfresh;
        ++activeRefresh_->waiters;
        id = activeRefresh_->id;
        task = activeRefresh_->task;
        configGeneration = activeRefresh_->configGeneration;
        mutationGeneration = activeRefresh_->mutationGeneration;
        stateChangedForTesting_.emit();
    }

    PassResult value;
    std::exception_ptr failure;
    try {
        value = task.waitUnlessStopped(stop);
    } catch (...) {
        failure = std::current_exception();
    }
    task = {};

    std::lock_guard lock(mutex_);
    if (activeRefresh_ && activeRefresh_->id == id) {
        --activeRefresh_->waiters;
        if (!failure) {
            activeRefresh_.reset();  // the first waiter to resume clears it
        }
    }
    if (!failure) {
        // A finished pass is held only by its waiters, so its result goes with the last of them.
        std::erase_if(fullPasses_, [](const Task<PassResult>& pass) { return pass.ready(); });
    }
    stateChangedForTesting_.emit();
    if (failure) {
        // Stopped waiting: the pass runs on for whoever else waits, or finishes unclaimed.
        std::rethrow_exception(failure);
    }
    // A caller who asked GitHub afresh and joined a pass that did not: its answers may be the
    // cache's, so this caller runs the repeat.
    const bool stale = configGeneration != configurationGeneration_ ||
                       mutationGeneration != mutationGeneration_ || servedWithoutAskingAfresh;
    return PassOutcome{std::move(value), stale};
}

ScanResult ScanCoordinator::runPass(const PassInputs& in, std::stop_token stop) {
    in.connections->beginCheck();
    in.progress->beginPass(in.repeated);
    std::optional<Task<HomebrewInventoryState>> homebrew;
    try {
        if (in.inventory && in.toAdopt) {
            in.inventory->adopt(*in.toAdopt, stop);
        }
        // Homebrew is read while the applications are listed and resolved, not after.
        if (in.inventory) {
            homebrew = TaskPool::shared().submit(
                [inventory = in.inventory](std::stop_token token) {
                    return inventory->read(std::move(token));
                },
                stop);
        }

        const auto apps = in.listing->list(in.directories, in.exclusions);
        in.progress->listed(static_cast<std::int64_t>(apps.size()));
        auto rows = resolveAll(
            apps, in.resolver, [&](const Row& row) { in.progress->finished(row); }, stop,
            in.options);
        in.progress->appsFinished();
        const Date scannedAt = in.clock->now();
        rows = AppNameOrder::sorted(std::move(rows));

        std::optional<HomebrewInventoryState> state;
        if (homebrew) {
            state = homebrew->wait();
        }

        ConnectionLog::CheckAnswers answers;
        answers.reserve(rows.size());
        for (const auto& row : rows) {
            answers.emplace_back(row.app.id,
                                 row.sourceReports.value_or(std::vector<SourceReport>{}));
        }
        in.connections->finishCheck(answers);
        in.progress->endPass(!stop.stop_requested());

        return ScanResult{scannedAt, std::move(rows), state ? state->snapshot : std::nullopt,
                          state ? state->problem : std::nullopt, 0};
    } catch (...) {
        // Stopped or failed, the pass ends here: the inventory read stops, and the progress and
        // the connection log hear that the check is over.
        const bool cancelled = stop.stop_requested();
        if (homebrew) {
            homebrew->cancel();
            try {
                homebrew->wait();  // nothing of the pass outlives it
            } catch (...) {
            }
        }
        if (!cancelled) {
            in.connections->finishCheck({});
        }
        in.progress->endPass(false);
        throw;
    }
}

std::vector<Row> ScanCoordinator::resolveAll(const std::vector<InstalledApp>& apps,
                                             const std::shared_ptr<ScanResolving>& resolver,
                                             const std::function<void(const Row&)>& finished,
                                             std::stop_token stop,
                                             ScanResolving::Options options) {
    std::mutex arrived;  // guards `rows` and keeps `finished` in the order rows arrive
    std::vector<Row> rows;
    rows.reserve(apps.size());
    AsyncLimiter limiter(kResolvingAtOnce);
    TaskGroup<void> group(stop);
    for (const auto& app : apps) {
        // Taken in list order: the next application starts as soon as one check ends. The
        // application is not copied: `apps` outlives the group, which waits for every check.
        auto permit = limiter.acquire(group.token());
        group.add([&, resolver, permit = std::move(permit)](std::stop_token token) mutable {
            Row row;
            try {
                row = rowFor(resolver->resolve(app, options, token));
            } catch (const CancelledError&) {
                throw;
            } catch (const std::exception& error) {
                Log::engine().error("resolving {} failed unexpectedly: {}", app.id,
                                    error.what());
                row = failedRow(app, error);
            }
            {
                std::lock_guard lock(arrived);
                rows.push_back(std::move(row));
                if (finished) {
                    finished(rows.back());
                }
            }
            permit.release();
        });
    }
    group.waitAll();
    return rows;
}

void ScanCoordinator::configure(std::vector<Path> directories, std::vector<Path> exclusions) {
    std::lock_guard lock(mutex_);
    if (directories == directories_ && exclusions == exclusions_) {
        return;
    }
    directories_ = std::move(directories);
    exclusions_ = std::move(exclusions);
    ++configurationGeneration_;
}

void ScanCoordinator::noteMutation(const std::set<std::string>& rowIDs) {
    const Date at = now();
    std::lock_guard lock(mutex_);
    ++mutationGeneration_;
    for (const auto& id : rowIDs) {
        mutatedAt_[id] = at;
    }
}

void ScanCoordinator::noteSourcesChanged() {
    std::lock_guard lock(mutex_);
    ++configurationGeneration_;
}

// --- One application ---

ScanCoordinator::RowRefresh ScanCoordinator::refresh(const InstalledApp& app,
                                                     std::stop_token stop) {
    RowClaim claim(*this, app.id);
    for (int attempt = 1;; ++attempt) {
        const Date began = now();
        const auto before = readRow(app);
        Row row = rowFor(resolver_->resolve(before ? *before : app, {}, stop));
        if (before) {
            row.rereadAt = began;
        } else {
            std::lock_guard lock(mutex_);
            const auto stored = firstRow(store_.cached(), app.id);
            row.rereadAt = stored ? stored->rereadAt : std::nullopt;
        }
        const auto after = readRow(app);
        const bool undisturbed = sameReading(before, after) && (attempt == 1 || before);

        std::lock_guard lock(mutex_);
        const bool current = ownsLocked(app.id, claim.id());
        if (!undisturbed) {
            if (current && attempt == 1) {
                continue;  // one more try with fresh readings
            }
            return RowRefresh{std::move(row), false};
        }
        if (!current) {
            return RowRefresh{std::move(row), false};
        }
        const auto stored = store_.cached();
        if (!stored || !firstRow(stored, app.id)) {
            // Nothing stored for the row: saying it was written would be a lie to the caller.
            return RowRefresh{std::move(row), false};
        }
        store_.persist(stored->replacing(row), stored);
        return RowRefresh{std::move(row), true};
    }
}

SingleAppRescan::Outcome ScanCoordinator::rescan(const InstalledApp& app,
                                                 const std::function<void()>& beforeHomebrewRead,
                                                 std::stop_token stop) {
    RowClaim claim(*this, app.id);
    if (auto outcome = rescanAttempt(app, claim.id(), false, beforeHomebrewRead, stop)) {
        return std::move(*outcome);
    }
    if (auto outcome = rescanAttempt(app, claim.id(), true, beforeHomebrewRead, stop)) {
        return std::move(*outcome);
    }
    return Outcome::Superseded{};
}

std::optional<Outcome> ScanCoordinator::rescanAttempt(
    const InstalledApp& app, const Uuid& requestID, bool lastAttempt,
    const std::function<void()>& beforeHomebrewRead, std::stop_token stop) {
    Date began;
    std::vector<Path> directories;
    std::vector<Path> exclusions;
    {
        std::lock_guard lock(mutex_);
        began = now();
        directories = directories_;
        exclusions = exclusions_;
    }
    // The listing is what gives rows their identities and Homebrew facts.
    const auto listed = listing_->list(directories, exclusions);

    std::optional<InstalledApp> found;
    {
        std::lock_guard lock(mutex_);
        if (!ownsLocked(app.id, requestID)) {
            return Outcome::Superseded{};
        }
        found = SingleAppRescan::row(app.id, listed);
        if (!found) {
            if (lastAttempt) {
                return Outcome::Superseded{};
            }
            return settleLocked(Outcome::Removed{app.id}, requestID, app.id);
        }
    }

    std::optional<HomebrewInventory> homebrew;
    if (found->homebrewToken && inventory_) {
        if (beforeHomebrewRead) {
            beforeHomebrewRead();
        }
        auto state = inventory_->read(stop);
        if (!state.problem && state.snapshot) {
            inventory_->adopt(*state.snapshot, stop);
            homebrew = std::move(state.snapshot);
        }
    }

    Row row = rowFor(resolver_->resolve(*found, {.asksGitHubAfresh = true}, stop)).reread(began);

    if (movedSince(*found)) {
        std::lock_guard lock(mutex_);
        if (ownsLocked(app.id, requestID) && !lastAttempt) {
            return std::nullopt;
        }
        return Outcome::Superseded{};
    }

    std::lock_guard lock(mutex_);
    const auto previous = firstRow(store_.cached(), app.id);
    Outcome outcome = SingleAppRescan::replaces(previous, row)
                          ? Outcome(Outcome::Replaced{std::move(row), std::move(homebrew)})
                          : Outcome(Outcome::Unanswered{std::move(row)});
    return settleLocked(outcome, requestID, app.id);
}

Outcome ScanCoordinator::settleLocked(const Outcome& outcome, const Uuid& requestID,
                                      const std::string& rowID) {
    if (!ownsLocked(rowID, requestID)) {
        return Outcome::Superseded{};
    }
    if (const auto stored = store_.cached()) {
        ScanResult applied = stored->applying(outcome);
        if (applied != *stored) {
            store_.persist(std::move(applied), stored);
        }
    }
    return outcome;
}

bool ScanCoordinator::ownsLocked(const std::string& rowID, const Uuid& requestID) const {
    const auto entry = singleAppRefreshes_.find(rowID);
    return entry != singleAppRefreshes_.end() && entry->second == requestID;
}

std::optional<InstalledApp> ScanCoordinator::readRow(const InstalledApp& app) {
    auto fresh = listing_->read(app.path.filePath());
    if (!fresh || fresh->id != app.bundleID) {
        return std::nullopt;  // gone, or another application now lies there
    }
    std::optional<std::string> version;
    if (app.homebrewToken) {
        version = listing_->caskroom(canonicalBundle(app)).version;
    }
    return fresh->withRowIdentity(app.id).managedByHomebrew(app.homebrewToken, version);
}

std::optional<InstalledApp> ScanCoordinator::readAgain(const InstalledApp& listed) {
    auto fresh = listing_->read(listed.path.filePath());
    if (!fresh) {
        return std::nullopt;
    }
    const auto entry = listing_->caskroom(canonicalBundle(*fresh));
    if (entry.token) {
        fresh = fresh->managedByHomebrew(entry.token, entry.version);
    }
    return fresh->withRowIdentity(listed.id);
}

bool ScanCoordinator::movedSince(const InstalledApp& listed) {
    const auto again = readAgain(listed);
    return !again || BundleReading(*again) != BundleReading(listed);
}

// --- The changed applications ---

ScanResult ScanCoordinator::refreshChanged(const std::set<std::string>& named, bool homebrewChanged,
                                           bool skipAnsweredSinceInstall,
                                           std::function<void()> beforeHomebrewRead,
                                           std::stop_token stop) {
    Task<ScanResult> task;
    std::shared_ptr<CallerHook> hook;
    {
        std::lock_guard lock(mutex_);
        if (closing_) {
            throw CancelledError();
        }
        auto& into =
            skipAnsweredSinceInstall ? changedRequest_.namedSinceInstall : changedRequest_.named;
        into.insert(named.begin(), named.end());
        changedRequest_.homebrewChanged = changedRequest_.homebrewChanged || homebrewChanged;
        if (beforeHomebrewRead) {
            hook = std::make_shared<CallerHook>(std::move(beforeHomebrewRead));
            changedRequest_.beforeHomebrewRead.push_back([hook] { (*hook)(); });
        }
        if (changedWaiting_) {
            task = changedWaiting_->task;  // join the run that has not taken its request yet
        } else {
            std::optional<Task<ScanResult>> predecessor;
            if (changedRunning_) {
                predecessor = changedRunning_->task;
            }
            const Uuid id = Uuid::random();
            std::erase_if(passes_, [](const Task<ScanResult>& pass) { return pass.ready(); });
            task = TaskPool::shared().submit([this, id, predecessor](std::stop_token token) {
                if (predecessor) {
                    TaskPool::BlockingScope blocking;
                    try {
                        predecessor->wait();
                    } catch (const std::exception&) {
                        // Its callers heard of it; this run starts afresh.
                    }
                }
                if (token.stop_requested()) {
                    throw CancelledError();
                }
                return runChangedRequest(id, token);
            });
            passes_.push_back(task);
            changedWaiting_ = ChangedRun{id, task};
        }
        stateChangedForTesting_.emit();
    }
    // The callback may use this caller's locals: it goes with the caller, however it leaves.
    struct Leave {
        const std::shared_ptr<CallerHook>& hook;
        ~Leave() {
            if (hook) {
                hook->callerLeft();
            }
        }
    } leave{hook};
    return task.waitUnlessStopped(stop);
}

ScanResult ScanCoordinator::runChangedRequest(const Uuid& id, std::stop_token stop) {
    ChangedRequest request;
    std::set<std::string> names;
    {
        std::lock_guard lock(mutex_);
        if (changedWaiting_ && changedWaiting_->id == id) {
            changedRunning_ = std::move(changedWaiting_);
            changedWaiting_.reset();
        }
        request = std::exchange(changedRequest_, ChangedRequest{});
        names = request.named;
        for (const auto& rowID : request.namedSinceInstall) {
            // Dropped only when a changed pass that began at or after the latest install
            // answered it.
            const auto mutated = mutatedAt_.find(rowID);
            const auto answered = answeredAt_.find(rowID);
            if (mutated == mutatedAt_.end() || answered == answeredAt_.end() ||
                answered->second < mutated->second) {
                names.insert(rowID);
            }
        }
        stateChangedForTesting_.emit();
    }
    struct Finish {
        ScanCoordinator& self;
        const Uuid& id;
        ~Finish() {
            std::lock_guard lock(self.mutex_);
            if (self.changedRunning_ && self.changedRunning_->id == id) {
                self.changedRunning_.reset();
                self.stateChangedForTesting_.emit();
            }
        }
    } finish{*this, id};
    const auto callbacks = std::move(request.beforeHomebrewRead);
    const std::function<void()> beforeHomebrewRead = [&callbacks] {
        for (const auto& callback : callbacks) {
            callback();
        }
    };
    return performChangedPasses(names, request.homebrewChanged, beforeHomebrewRead, stop);
}

ScanResult ScanCoordinator::performChangedPasses(const std::set<std::string>& named,
                                                 bool homebrewChanged,
                                                 const std::function<void()>& beforeHomebrewRead,
                                                 std::stop_token stop) {
    ScanStore::Shared before;
    std::int64_t mutationGeneration = 0;
    std::int64_t configurationGeneration = 0;
    {
        // A full pass in progress is about to replace the stored scan: diff against what it
        // stores, not against what it will overwrite.
        TaskPool::BlockingScope blocking;
        std::unique_lock lock(mutex_);
        fullPassesSettled_.wait(lock, stop, [&] { return fullPassCallers_ == 0; });
        if (stop.stop_requested()) {
            throw CancelledError();
        }
        before = store_.cached();
        mutationGeneration = mutationGeneration_;
        configurationGeneration = configurationGeneration_;
    }
    if (!before) {
        return refresh(stop);
    }

    const Uuid requestID = Uuid::random();
    std::set<std::string> owned;
    // Both passes share the claims; they go when the request ends, by any path, unless another
    // request holds the row by then.
    struct Release {
        ScanCoordinator& self;
        const Uuid& requestID;
        const std::set<std::string>& owned;
        ~Release() {
            std::lock_guard lock(self.mutex_);
            for (const auto& rowID : owned) {
                if (self.ownsLocked(rowID, requestID)) {
                    self.singleAppRefreshes_.erase(rowID);
                }
            }
        }
    } release{*this, requestID, owned};

    auto answer = changedPass(named, homebrewChanged, beforeHomebrewRead, requestID, owned, stop);
    if (!answer) {
        return *before;
    }
    {
        std::lock_guard lock(mutex_);
        if (mutationGeneration == mutationGeneration_ &&
            configurationGeneration == configurationGeneration_) {
            return std::move(*answer);
        }
    }
    // An install or a configuration change landed meanwhile: one more pass, and no third.
    if (auto again = changedPass({}, false, beforeHomebrewRead, requestID, owned, stop)) {
        return std::move(*again);
    }
    return std::move(*answer);
}

std::optional<ScanResult> ScanCoordinator::changedPass(
    const std::set<std::string>& named, bool homebrewChanged,
    const std::function<void()>& beforeHomebrewRead, const Uuid& requestID,
    std::set<std::string>& owned, std::stop_token stop) {
    Date began;
    std::int64_t writesBefore = 0;
    std::vector<Path> directories;
    std::vector<Path> exclusions;
    {
        std::lock_guard lock(mutex_);
        began = now();
        writesBefore = store_.writes();
        directories = directories_;
        exclusions = exclusions_;
    }
    auto listed = listing_->list(directories, exclusions);
    bool listAgain = false;
    {
        std::lock_guard lock(mutex_);
        if (store_.writes() != writesBefore) {
            // Rows were stored while listing: a listing older than them could undo them.
            listAgain = true;
            began = now();
            directories = directories_;
            exclusions = exclusions_;
        }
    }
    if (listAgain) {
        listed = listing_->list(directories, exclusions);
    }

    ScanStore::Shared cachedScan;
    std::vector<InstalledApp> toResolve;
    std::set<std::string> toRemove;
    bool touchesHomebrew = false;
    {
        std::lock_guard lock(mutex_);
        cachedScan = store_.cached();
        if (!cachedScan) {
            return std::nullopt;
        }
        auto diff = ChangedApps::diff(*cachedScan, listed, named);
        touchesHomebrew = diff.touchesHomebrew;
        for (auto& app : diff.toResolve) {
            if (claimLocked(app.id, requestID, owned)) {
                toResolve.push_back(std::move(app));
            }
        }
        for (const auto& rowID : diff.removed) {
            if (claimLocked(rowID, requestID, owned)) {
                toRemove.insert(rowID);
            }
        }
    }

    std::optional<HomebrewInventory> homebrew;
    std::optional<UpdateRunDiagnostic> homebrewProblem;
    if ((touchesHomebrew || homebrewChanged) && inventory_) {
        beforeHomebrewRead();
        auto state = inventory_->read(stop);
        if (state.problem) {
            homebrewProblem = std::move(state.problem);
        } else if (state.snapshot) {
            inventory_->adopt(*state.snapshot, stop);
            const auto moved = ChangedApps::casksMoved(cachedScan->homebrew, *state.snapshot);
            std::set<std::string> chosen;
            for (const auto& app : toResolve) {
                chosen.insert(app.id);
            }
            std::lock_guard lock(mutex_);
            for (const auto& app : listed) {
                if (ChangedApps::installedBy(moved, app) && !chosen.contains(app.id) &&
                    claimLocked(app.id, requestID, owned)) {
                    chosen.insert(app.id);
                    toResolve.push_back(app);
                }
            }
            homebrew = std::move(state.snapshot);
        }
    }

    // This pass reports no progress.
    auto rows = resolveAll(toResolve, resolver_, {}, stop);
    for (auto& row : rows) {
        row = row.reread(began);
    }

    std::lock_guard lock(mutex_);
    const auto fresh = store_.cached();
    if (!fresh) {
        return std::nullopt;
    }
    // A full pass that stored meanwhile took every row: this pass keeps nothing of its own.
    std::vector<Row> kept;
    for (auto& row : rows) {
        if (ownsLocked(row.app.id, requestID)) {
            kept.push_back(std::move(row));
        }
    }
    std::set<std::string> removed;
    for (const auto& rowID : toRemove) {
        if (ownsLocked(rowID, requestID)) {
            removed.insert(rowID);
        }
    }
    if (fresh->scannedAt != cachedScan->scannedAt) {
        homebrew.reset();  // a newer full scan read Homebrew itself
        homebrewProblem.reset();
    }
    ScanResult merged = ChangedApps::merge(*fresh, kept, removed, homebrew);
    if (homebrewProblem) {
        merged = merged.noting(*homebrewProblem);
    }
    for (const auto& row : kept) {
        if (row.kind != Row::Kind::checkFailed) {
            answeredAt_[row.app.id] = began;
        }
    }
    pruneAnswersLocked(merged, began);
    if (merged == *fresh) {
        return *fresh;
    }
    return *store_.persist(std::move(merged), fresh);
}

bool ScanCoordinator::claimLocked(const std::string& rowID, const Uuid& requestID,
                                  std::set<std::string>& owned) {
    const auto entry = singleAppRefreshes_.find(rowID);
    if (entry != singleAppRefreshes_.end() && entry->second != requestID) {
        return false;  // a one-application request or another run holds it
    }
    singleAppRefreshes_[rowID] = requestID;
    owned.insert(rowID);
    return true;
}

void ScanCoordinator::pruneAnswersLocked(const ScanResult& scan, Date passBegan) {
    // Both maps would otherwise grow with every application ever installed or answered.
    // Forgetting a time is safe: the since-install rule then resolves the application again.
    std::set<std::string> rowIDs;
    for (const auto& row : scan.statuses) {
        rowIDs.insert(row.app.id);
    }
    std::erase_if(answeredAt_, [&](const auto& entry) { return !rowIDs.contains(entry.first); });
    // An install noted during this pass may name an application that is not listed yet.
    std::erase_if(mutatedAt_, [&](const auto& entry) {
        return !rowIDs.contains(entry.first) && entry.second < passBegan;
    });
}

ScanCoordinator::ChangedRequest ScanCoordinator::pendingChangedRequest() const {
    std::lock_guard lock(mutex_);
    return changedRequest_;
}

std::pair<bool, bool> ScanCoordinator::changedRuns() const {
    std::lock_guard lock(mutex_);
    return {changedRunning_.has_value(), changedWaiting_.has_value()};
}

std::map<std::string, Date> ScanCoordinator::answeredAt() const {
    std::lock_guard lock(mutex_);
    return answeredAt_;
}

// --- The resolver, unchanged ---

ScanResolving::Probe ScanCoordinator::probe(const InstalledApp& app, std::stop_token stop) {
    return resolver_->probe(app, stop);
}

std::vector<RemoteRelease> ScanCoordinator::releaseHistory(const InstalledApp& app,
                                                           std::stop_token stop) {
    return resolver_->releaseHistory(app, stop);
}

// --- The stored scan ---

ScanStore::Shared ScanCoordinator::cached() {
    std::lock_guard lock(mutex_);
    return store_.cached();
}

std::optional<ScanStore::Restored> ScanCoordinator::restore(
    const std::optional<RunningCopy>& running) {
    std::lock_guard lock(mutex_);
    return store_.restore(running);
}

std::optional<ScanResult> ScanCoordinator::recordElsewhereUpdates(
    const std::vector<ElsewhereUpdates::Move>& moves) {
    std::lock_guard lock(mutex_);
    return store_.recordElsewhereUpdates(moves);
}

void ScanCoordinator::storeHomebrew(const HomebrewInventory& inventory) {
    std::lock_guard lock(mutex_);
    store_.storeHomebrew(inventory);
}

std::int64_t ScanCoordinator::writes() const {
    return store_.writes();
}

std::int64_t ScanCoordinator::lastRevision() const {
    return store_.lastRevision();
}

bool ScanCoordinator::fullPassRunning() const {
    std::lock_guard lock(mutex_);
    return activeRefresh_ && !activeRefresh_->task.ready();
}

std::size_t ScanCoordinator::fullPassWaiters() const {
    std::lock_guard lock(mutex_);
    return activeRefresh_ ? activeRefresh_->waiters : 0;
}

std::map<std::string, Date> ScanCoordinator::mutatedAt() const {
    std::lock_guard lock(mutex_);
    return mutatedAt_;
}

bool ScanCoordinator::waitForFullPassForTesting(std::chrono::nanoseconds guard) const {
    Task<PassResult> pass;
    {
        std::lock_guard lock(mutex_);
        if (!activeRefresh_) {
            return true;
        }
        pass = activeRefresh_->task;
    }
    try {
        return pass.waitFor(guard).has_value();
    } catch (const std::exception&) {
        return true;  // it ended by failing or being stopped: ended all the same
    }
}

Date ScanCoordinator::now() const {
    return clock_->now();
}

}  // namespace quellmark
