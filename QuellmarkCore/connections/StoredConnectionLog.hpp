#pragma once
// The program's log of its own connections: every finished request's servers with why they were
// reached, for which application and in which country. The connections of the current period
// collect in a `ConnectionWindow`; when a check for updates finishes they become the summary kept
// in "connections.json", and every server and country ever reached is kept in the all-time tally
// "connections-all-time.json" beside it.
//
// Periods: the first check of a run keeps what was reached before it; every later check starts
// an empty window. After a check, what is still reached (downloads, later fetches) joins that
// check's summary, published at most once per `coalesce`. While a check runs, `progressDidChange`
// is raised at most once per `liveInterval`, the last change of a burst at the end of it.
//
// Before `attach` the log works in memory and writes nothing. A summary made before `attach`
// wins over the file's; a tally made before it is merged with the file's, so nothing reached is
// lost. An all-time file that does not read is moved to "connections-all-time.json.broken".
//
// Thread contract: every member from any thread. One lock guards the log's state and is held
// only for updates and copies; the country lookup, building a detail, encoding, file work and
// the signals happen outside it. File work is serialised by its own lock, and each write carries
// a generation so an older publish never overwrites a newer file. Signals are raised on the thread
// of the operation that caused them, or on a task-pool worker for deferred ones. Deferred steps
// hold the log weakly and sleep on the injected clock; the destructor stops them.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "QuellmarkCore/connections/ConnectionSummary.hpp"
#include "QuellmarkCore/connections/ConnectionTally.hpp"
#include "QuellmarkCore/connections/ConnectionWindow.hpp"
#include "QuellmarkCore/networking/ConnectionLog.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Signal.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

namespace quellmark {

/// The rate limit of the live progress signal: at once after a quiet interval, then at most once
/// per interval.
class PublishThrottle {
  public:
    struct Step {
        enum class Kind { now, held, after };
        Kind kind = Kind::now;
        /// For `after`: how long until the held signal goes out.
        std::chrono::duration<double> delay{0};
        friend bool operator==(const Step&, const Step&) = default;
    };

    explicit PublishThrottle(std::chrono::duration<double> interval) : interval_(interval) {}

    /// What to do with a change at `at`.
    Step changed(std::chrono::steady_clock::time_point at);
    /// The held signal went out at `at`.
    void fired(std::chrono::steady_clock::time_point at);

  private:
    std::chrono::duration<double> interval_;
    std::optional<std::chrono::steady_clock::time_point> last_;
    bool holding_ = false;
};

class StoredConnectionLog final : public ConnectionLog,
                                  public std::enable_shared_from_this<StoredConnectionLog> {
  public:
    /// The country of a remote address; called from any thread.
    using Place = std::function<std::optional<std::string>(std::string_view address)>;

    struct FinishedCheck {
        /// The number of that check since launch, from 1.
        std::int64_t id = 0;
        /// Servers in the window when it finished.
        std::int64_t servers = 0;
        friend bool operator==(const FinishedCheck&, const FinishedCheck&) = default;
    };

    static std::shared_ptr<StoredConnectionLog> make(Place place, std::shared_ptr<Clock> clock,
                                                     std::chrono::duration<double> coalesce,
                                                     std::chrono::duration<double> liveInterval,
                                                     TaskPool& pool = TaskPool::shared());
    /// The program's log: the shipped IP-to-country table, the system clock, 1 s and 0.25 s.
    static std::shared_ptr<StoredConnectionLog> makeForProgram();

    ~StoredConnectionLog() override;
    StoredConnectionLog(const StoredConnectionLog&) = delete;
    StoredConnectionLog& operator=(const StoredConnectionLog&) = delete;

    /// The name of the all-time file beside the summary.
    static constexpr std::string_view kTallyFileName = "connections-all-time.json";

    /// Binds the log to `store` ("connections.json") and the tally beside it, reading both.
    void attach(const std::filesystem::path& store);

    /// One connection to `host` (none or only dots: nothing). Without a country when it went
    /// through a proxy, whose address is not the server's.
    void note(std::optional<std::string_view> host, ConnectionPurpose purpose,
              std::optional<std::string_view> remoteAddress, bool viaProxy,
              const std::optional<std::string>& app);
    /// Each hop of a finished transfer that reached the network, under its own host.
    void note(const TransferMetrics& metrics, const ConnectionRoute& route,
              const std::optional<std::string>& app) noexcept override;

    void beginCheck() noexcept override;
    void finishCheck(const CheckAnswers& answers) noexcept override;
    /// Ends the check with `indexAnswers` and gives the published summary, or none when nothing
    /// was published.
    std::optional<ConnectionSummary> finish(const ConnectionIndexAnswers& indexAnswers);

    /// Which applications got an answer from each shared index, from every row's reports.
    static ConnectionIndexAnswers indexAnswers(const CheckAnswers& answers);

    std::optional<ConnectionSummary> latest() const;
    std::optional<ConnectionDetail> latestDetail() const;
    /// The running check's connections so far; none unless a check runs.
    std::optional<ConnectionDetail> inProgressDetail() const;
    std::optional<ConnectionSummary> inProgress() const;
    std::optional<ConnectionTally> allTime() const;
    std::optional<FinishedCheck> lastFinished() const;

    /// The stored summary, the all-time tally or the per-server applications changed.
    Signal<>& didChange() noexcept { return didChange_; }
    /// A running check's connections changed.
    Signal<>& progressDidChange() noexcept { return progressDidChange_; }

  private:
    StoredConnectionLog(Place place, std::shared_ptr<Clock> clock,
                        std::chrono::duration<double> coalesce,
                        std::chrono::duration<double> liveInterval, TaskPool& pool);

    void record(const std::string& host, ConnectionPurpose purpose,
                const std::optional<std::string>& country, const std::optional<std::string>& app);
    std::optional<ConnectionSummary> publish();
    void progressChanged();
    void schedulePublish();
    void later(std::chrono::duration<double> delay, std::function<void(StoredConnectionLog&)> step);
    void write(const std::string& data, const std::filesystem::path& file, std::int64_t generation,
               bool rebuildable);
    Date now() const;

    const Place place_;
    const std::shared_ptr<Clock> clock_;
    const std::chrono::duration<double> coalesce_;
    const std::chrono::duration<double> liveInterval_;
    TaskPool& pool_;
    std::stop_source deferred_;

    mutable std::mutex mutex_;
    ConnectionWindow window_;
    bool hasBegun_ = false;
    bool running_ = false;
    std::optional<Date> beganAt_;
    std::optional<Date> finishedAt_;
    ConnectionIndexAnswers indexAnswers_;
    std::optional<ConnectionSummary> stored_;
    std::optional<ConnectionAppsByHost> storedApps_;
    std::optional<std::filesystem::path> storeURL_;
    std::optional<ConnectionTally> tally_;
    std::optional<std::filesystem::path> tallyURL_;
    bool publishPending_ = false;
    PublishThrottle throttle_;
    std::int64_t checkCount_ = 0;
    std::optional<FinishedCheck> finished_;
    std::int64_t publishCount_ = 0;

    std::mutex writes_;
    LatestWrites written_;  // only under `writes_`

    Signal<> didChange_;
    Signal<> progressDidChange_;
};

}  // namespace quellmark
