#include "QuellmarkCore/connections/StoredConnectionLog.hpp"

#include <system_error>
#include <utility>
#include <variant>

#include "QuellmarkCore/connections/BundledIPCountryTable.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

namespace {

// Far above what 10,000 hosts take; a larger file is not ours.
constexpr std::uintmax_t kConnectionFileLimit = 16u * 1024u * 1024u;

Log& connectionLogLog() {
    return Log::category("connections");
}

// A transaction reached the network when it has the peer's address or an answer.
bool reachedNetwork(const TransactionMetrics& transaction) {
    return !transaction.remoteAddress.empty() || transaction.status != 0;
}

}  // namespace

PublishThrottle::Step PublishThrottle::changed(std::chrono::steady_clock::time_point at) {
    if (holding_) {
        return {Step::Kind::held, {}};
    }
    if (last_) {
        const std::chrono::duration<double> elapsed = at - *last_;
        if (elapsed.count() >= 0 && elapsed < interval_) {
            holding_ = true;
            return {Step::Kind::after, interval_ - elapsed};
        }
    }
    last_ = at;
    return {Step::Kind::now, {}};
}

void PublishThrottle::fired(std::chrono::steady_clock::time_point at) {
    holding_ = false;
    last_ = at;
}

StoredConnectionLog::StoredConnectionLog(Place place, std::shared_ptr<Clock> clock,
                                         std::chrono::duration<double> coalesce,
                                         std::chrono::duration<double> liveInterval, TaskPool& pool)
    : place_(std::move(place)),
      clock_(std::move(clock)),
      coalesce_(coalesce),
      liveInterval_(liveInterval),
      pool_(pool),
      throttle_(liveInterval) {}

std::shared_ptr<StoredConnectionLog> StoredConnectionLog::make(
    Place place, std::shared_ptr<Clock> clock, std::chrono::duration<double> coalesce,
    std::chrono::duration<double> liveInterval, TaskPool& pool) {
    return std::shared_ptr<StoredConnectionLog>(
        new StoredConnectionLog(std::move(place), std::move(clock), coalesce, liveInterval, pool));
}

std::shared_ptr<StoredConnectionLog> StoredConnectionLog::makeForProgram() {
    return make(
        [](std::string_view address) {
            return BundledIPCountryTable::shared().countryCode(address);
        },
        Clock::system(), std::chrono::duration<double>(1.0), std::chrono::duration<double>(0.25));
}

StoredConnectionLog::~StoredConnectionLog() {
    // Deferred steps hold the log weakly; stopping wakes the ones still asleep.
    deferred_.request_stop();
}

Date StoredConnectionLog::now() const {
    return clock_->now();
}

void StoredConnectionLog::attach(const std::filesystem::path& store) {
    std::optional<ConnectionSummary> readSummary;
    if (const auto text = readFileIfSmall(store, kConnectionFileLimit)) {
        readSummary = ConnectionSummary::fromJson(*text);
    }
    const auto tallyURL = store.parent_path() / kTallyFileName;
    std::optional<ConnectionTally> readTally;
    if (const auto text = readFileIfSmall(tallyURL, kConnectionFileLimit)) {
        readTally = ConnectionTally::fromJson(*text);
        if (!readTally) {
            std::lock_guard writes(writes_);
            auto broken = tallyURL;
            broken += ".broken";
            std::error_code ignored;
            std::filesystem::remove(broken, ignored);
            std::filesystem::rename(tallyURL, broken, ignored);
            connectionLogLog().error("the all-time connections file did not read; moved aside");
        }
    }

    std::optional<std::string> mergedTally;
    std::int64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        storeURL_ = store;
        tallyURL_ = tallyURL;
        if (!stored_) {
            stored_ = std::move(readSummary);
        }
        if (!tally_) {
            tally_ = readTally;
        } else if (readTally) {
            // What was reached before attaching joins the file's history rather than replacing it.
            auto merged = *readTally;
            merged.merge(*tally_);
            tally_ = std::move(merged);
        }
        if (stored_) {
            if (!tally_) {
                tally_ = ConnectionTally{};
            }
            tally_->add(*stored_);
        }
        if (tally_ && readTally && *tally_ != *readTally) {
            mergedTally = tally_->json();
            generation = ++publishCount_;
        }
    }
    if (mergedTally) {
        write(*mergedTally, tallyURL, generation, false);
    }
}

void StoredConnectionLog::record(const std::string& host, ConnectionPurpose purpose,
                                 const std::optional<std::string>& country,
                                 const std::optional<std::string>& app) {
    bool running = false;
    bool finishedOnce = false;
    {
        std::lock_guard lock(mutex_);
        window_.note(host, purpose, country, app);
        running = running_;
        finishedOnce = finishedAt_.has_value();
    }
    if (running) {
        progressChanged();
    } else if (finishedOnce) {
        schedulePublish();
    }
}

void StoredConnectionLog::note(std::optional<std::string_view> host, ConnectionPurpose purpose,
                               std::optional<std::string_view> remoteAddress, bool viaProxy,
                               const std::optional<std::string>& app) {
    if (!host) {
        return;
    }
    const auto normalised = ConnectionWindow::normalised(*host);
    if (normalised.empty()) {
        return;
    }
    std::optional<std::string> country;
    if (!viaProxy && remoteAddress && place_) {
        country = place_(*remoteAddress);
    }
    record(normalised, purpose, country, app);
}

void StoredConnectionLog::note(const TransferMetrics& metrics, const ConnectionRoute& route,
                               const std::optional<std::string>& app) noexcept {
    try {
        // Every exchange of our transfers is a transaction with its own address and answer, so a
        // transfer none of whose hops reached a server has nothing to note.
        for (const auto& transaction : metrics.transactions) {
            const auto& host = transaction.url.host();
            if (host.empty() || !reachedNetwork(transaction)) {
                continue;
            }
            note(std::string_view(host), route.purpose(host),
                 transaction.remoteAddress.empty()
                     ? std::nullopt
                     : std::optional<std::string_view>(transaction.remoteAddress),
                 transaction.viaProxy, app);
        }
    } catch (const std::exception& error) {
        connectionLogLog().error("a connection could not be noted: {}", error.what());
    } catch (...) {
        connectionLogLog().error("a connection could not be noted");
    }
}

void StoredConnectionLog::beginCheck() noexcept {
    try {
        {
            std::lock_guard lock(mutex_);
            if (hasBegun_) {
                window_ = ConnectionWindow{};
            }
            hasBegun_ = true;
            running_ = true;
            ++checkCount_;
            beganAt_ = now();
            indexAnswers_.clear();
        }
        progressChanged();
    } catch (...) {
        connectionLogLog().error("a check's connections could not be begun");
    }
}

void StoredConnectionLog::finishCheck(const CheckAnswers& answers) noexcept {
    try {
        (void)finish(indexAnswers(answers));
    } catch (const std::exception& error) {
        connectionLogLog().error("a check's connections could not be kept: {}", error.what());
    } catch (...) {
        connectionLogLog().error("a check's connections could not be kept");
    }
}

std::optional<ConnectionSummary> StoredConnectionLog::finish(
    const ConnectionIndexAnswers& indexAnswers) {
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        finishedAt_ = now();
        indexAnswers_ = indexAnswers;
        finished_ = FinishedCheck{checkCount_, static_cast<std::int64_t>(window_.hostCount())};
    }
    auto published = publish();
    progressChanged();
    return published;
}

ConnectionIndexAnswers StoredConnectionLog::indexAnswers(const CheckAnswers& answers) {
    ConnectionIndexAnswers index;
    const auto& channels = connectionSharedIndexChannels();
    for (const auto& [id, reports] : answers) {
        for (const auto& report : reports) {
            const auto purpose = channels.find(report.channel);
            if (purpose == channels.end()) {
                continue;
            }
            if (report.outcome.carriedVersion()) {
                index[purpose->second].insert(id);
            }
        }
    }
    return index;
}

std::optional<ConnectionSummary> StoredConnectionLog::publish() {
    std::optional<std::string> summaryData;
    std::optional<std::string> tallyData;
    std::optional<std::filesystem::path> storeURL;
    std::optional<std::filesystem::path> tallyURL;
    std::int64_t generation = 0;
    bool summaryChanged = false;
    bool appsChanged = false;
    bool tallyChanged = false;
    ConnectionSummary summary;
    {
        std::lock_guard lock(mutex_);
        publishPending_ = false;
        if (running_ || !finishedAt_ || window_.empty()) {
            return std::nullopt;
        }
        auto detail = window_.detail(*finishedAt_, indexAnswers_);
        summaryChanged = !stored_ || *stored_ != detail.summary;
        appsChanged = storedApps_ != detail.apps;
        stored_ = detail.summary;
        storedApps_ = std::move(detail.apps);
        auto tally = tally_.value_or(ConnectionTally{});
        tally.add(detail.summary);
        tallyChanged = !tally_ || *tally_ != tally;
        tally_ = std::move(tally);
        storeURL = storeURL_;
        tallyURL = tallyURL_;
        generation = ++publishCount_;
        summary = std::move(detail.summary);
        // Encoding reads the copies below, outside the lock.
        if (tallyChanged && tallyURL) {
            tallyData = tally_->json();
        }
    }
    if (summaryChanged && storeURL) {
        summaryData = summary.json();
        write(*summaryData, *storeURL, generation, true);
    }
    if (tallyData) {
        write(*tallyData, *tallyURL, generation, false);
    }
    if (summaryChanged || tallyChanged || appsChanged) {
        didChange_.emit();
    }
    return summary;
}

void StoredConnectionLog::progressChanged() {
    if (liveInterval_.count() <= 0) {
        progressDidChange_.emit();
        return;
    }
    PublishThrottle::Step step;
    {
        std::lock_guard lock(mutex_);
        step = throttle_.changed(clock_->monotonicNow());
    }
    switch (step.kind) {
        case PublishThrottle::Step::Kind::now:
            progressDidChange_.emit();
            break;
        case PublishThrottle::Step::Kind::held:
            break;
        case PublishThrottle::Step::Kind::after:
            later(step.delay, [](StoredConnectionLog& log) {
                {
                    std::lock_guard lock(log.mutex_);
                    log.throttle_.fired(log.clock_->monotonicNow());
                }
                log.progressDidChange_.emit();
            });
            break;
    }
}

void StoredConnectionLog::schedulePublish() {
    if (coalesce_.count() <= 0) {
        (void)publish();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (publishPending_) {
            return;
        }
        publishPending_ = true;
    }
    later(coalesce_, [](StoredConnectionLog& log) { (void)log.publish(); });
}

void StoredConnectionLog::later(std::chrono::duration<double> delay,
                                std::function<void(StoredConnectionLog&)> step) {
    std::weak_ptr<StoredConnectionLog> weak = weak_from_this();
    auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(delay);
    // The task is not kept: it holds the log weakly and the destructor's stop wakes it.
    (void)pool_.submit([weak, clock = clock_, stop = deferred_.get_token(), wait,
                        step = std::move(step)](std::stop_token) {
        if (!clock->sleepFor(wait, stop)) {
            return;
        }
        if (const auto log = weak.lock()) {
            try {
                step(*log);
            } catch (...) {
                connectionLogLog().error("a deferred connections step failed");
            }
        }
    });
}

void StoredConnectionLog::write(const std::string& data, const std::filesystem::path& file,
                                std::int64_t generation, bool rebuildable) {
    std::lock_guard writes(writes_);
    if (!written_.admits(file, generation)) {
        return;
    }
    try {
        writeFileAtomically(file, data, rebuildable ? Durability::rebuildable : Durability::synced);
    } catch (const std::exception& error) {
        // The state stays in memory; the next change that alters the file writes it again.
        connectionLogLog().error("a connections file could not be written: {}", error.what());
    }
}

std::optional<ConnectionSummary> StoredConnectionLog::latest() const {
    std::lock_guard lock(mutex_);
    return stored_;
}

std::optional<ConnectionDetail> StoredConnectionLog::latestDetail() const {
    std::lock_guard lock(mutex_);
    if (!stored_) {
        return std::nullopt;
    }
    return ConnectionDetail{*stored_, storedApps_};
}

std::optional<ConnectionDetail> StoredConnectionLog::inProgressDetail() const {
    ConnectionWindow window;
    std::optional<Date> beganAt;
    {
        std::lock_guard lock(mutex_);
        if (!running_) {
            return std::nullopt;
        }
        window = window_;
        beganAt = beganAt_;
    }
    return window.detail(beganAt ? *beganAt : now(), {});
}

std::optional<ConnectionSummary> StoredConnectionLog::inProgress() const {
    auto detail = inProgressDetail();
    if (!detail) {
        return std::nullopt;
    }
    return std::move(detail->summary);
}

std::optional<ConnectionTally> StoredConnectionLog::allTime() const {
    std::lock_guard lock(mutex_);
    return tally_;
}

std::optional<StoredConnectionLog::FinishedCheck> StoredConnectionLog::lastFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

}  // namespace quellmark
