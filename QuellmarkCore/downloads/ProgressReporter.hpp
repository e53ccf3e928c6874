#pragma once
// Turns the bytes a transfer writes into progress snapshots for the caller's progress function,
// and beats once a second while the transfer runs so progress shows even when no bytes arrive.
// One reporter serves one fetch.
//
// Thread contract: every member may be called from any thread; one private mutex guards the
// meter and the flags. The progress function is always called outside that mutex, so a slow or
// re-entrant one cannot block the transfer's bookkeeping. The heartbeat thread holds the reporter
// only weakly, so the reporter may go away while it sleeps.

#include "QuellmarkCore/downloads/TransferMeter.hpp"
#include "QuellmarkCore/support/Clock.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quellmark {

class ProgressReporter : public std::enable_shared_from_this<ProgressReporter> {
  public:
    using Report = std::function<void(const TransferProgress&)>;

    /// An expected total of 0 or less seeds meters without a total.
    static std::shared_ptr<ProgressReporter> make(Report report,
                                                  std::optional<std::int64_t> expectedTotal,
                                                  std::shared_ptr<Clock> clock = Clock::system());

    /// The bytes of the body now on disk and the total the transfer expects (-1: none known);
    /// called after every block written. Reports when the meter says a snapshot is due.
    void record(std::int64_t received, std::int64_t expected);
    /// The transfer restarted from byte 0: counts it and measures afresh.
    void startOver();
    /// A paused run resumes: the heartbeat speaks again and the rate is measured anew.
    void release();
    /// While held the heartbeat is quiet; `record` still reports.
    void setHeld(bool held);
    /// The fetch is over: the heartbeat reports no more.
    void end();

    /// One heartbeat: the tick snapshot, reported, unless ended, held or not due. Returns what it
    /// reported (the heartbeat thread calls this once a second).
    std::optional<TransferProgress> beat();

    /// The once-a-second heartbeat thread, or nullopt without a progress function. Destroying or
    /// stopping the returned thread ends it.
    std::optional<std::jthread> startHeartbeat();

  private:
    ProgressReporter(Report report, std::optional<std::int64_t> expectedTotal,
                     std::shared_ptr<Clock> clock);
    TransferMeter freshMeter() const { return TransferMeter(seededTotal_); }
    void deliver(std::optional<TransferProgress> sample) const;

    const Report report_;
    const std::optional<std::int64_t> seededTotal_;
    const std::shared_ptr<Clock> clock_;
    mutable std::mutex mutex_;
    TransferMeter meter_;
    bool ended_ = false;
    int startedOver_ = 0;
    bool held_ = false;
};

}  // namespace quellmark
