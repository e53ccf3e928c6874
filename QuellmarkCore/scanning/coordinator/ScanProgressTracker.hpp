#pragma once
// The progress of the running (or last) full scan pass, reported into by the pass and read by
// the progress band, which takes a snapshot ten times a second.
//
// Every change of progress raises `revision` (0 at the start of a pass), so a reader that sees
// the same pass and revision sees the same content. Nothing changes after a pass has ended until
// the next one begins. All times (arrivals, `endedAt`, `now()`) come from the one clock: seconds
// of the given clock's monotonic time.
//
// Thread contract: one instance shared by the scan pass (reports, from any task) and the main
// thread (`snapshot()`, `now()`). One private mutex guards the state; a snapshot is copied in one
// locked step, sharing the offers it holds rather than copying them. The pass-began callback runs after the mutex is released, on the thread that began
// the pass, so it may take snapshots. `stateChangedForTesting` is emitted on the reporting thread,
// mostly with the mutex held: its slots must not call back into the tracker.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "QuellmarkCore/scanning/coordinator/ScanNameTape.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanProgress.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Signal.hpp"

namespace quellmark {

class ScanProgressTracker {
  public:
    /// The state at one moment; present once a pass has begun.
    struct Snapshot {
        std::int64_t pass = 0;
        std::int64_t revision = 0;
        ScanProgress progress;
        /// The applications checked, in the order they finished.
        std::vector<ScanNameTape::Arrival> names;
        /// The rows that carry an update, in the order they finished, with what counting them
        /// reads: without their failed sources and source reports. Shared between snapshots.
        std::vector<std::shared_ptr<const ScanResult::StoredStatus>> offers;
        std::optional<double> endedAt;

        /// How many offers the application list counts as updates: `countedUpdates` is given a
        /// result made of the offers (scanned at `now`, no Homebrew, revision 0) and answers the
        /// number of updates it counts after the user's preferences and settled applications.
        std::size_t found(const std::function<std::size_t(const ScanResult&)>& countedUpdates,
                          Date now) const;
        /// Whether the name line still shows at `now`: while the pass runs; never after a pass
        /// that did not complete; after a completed one until its last names have passed, at
        /// most `maxLag` after the end.
        bool isShowing(double now, ScanNameTape::Pace pace) const;

        /// Offers compare by their rows, not by whether they are shared.
        friend bool operator==(const Snapshot& a, const Snapshot& b);
    };

    explicit ScanProgressTracker(std::shared_ptr<const Clock> clock = Clock::system());

    ScanProgressTracker(const ScanProgressTracker&) = delete;
    ScanProgressTracker& operator=(const ScanProgressTracker&) = delete;

    /// The clock's present reading, in seconds.
    double now() const;
    /// Sets (or clears, with an empty function) what is called when a pass begins.
    void onPassBegan(std::function<void()> passBegan);
    /// None before the first pass.
    std::optional<Snapshot> snapshot() const;

    // Reports of the full pass, in this order.
    void beginPass(bool repeated);
    void listed(std::int64_t count);
    /// One application's check ended with this row.
    void finished(const ScanResult::StoredStatus& row);
    void appsFinished();
    /// `completed` false when the pass was cancelled.
    void endPass(bool completed);

    /// For tests only: emitted after each report that changed the progress, so a test can wait
    /// for one without polling. The progress band reads snapshots on its own beat instead.
    Signal<>& stateChangedForTesting() noexcept { return stateChangedForTesting_; }

  private:
    const std::shared_ptr<const Clock> clock_;

    mutable std::mutex mutex_;  // guards everything below
    std::int64_t pass_ = 0;
    std::int64_t revision_ = 0;
    std::optional<ScanProgress> progress_;
    std::vector<ScanNameTape::Arrival> names_;
    std::vector<std::shared_ptr<const ScanResult::StoredStatus>> offers_;
    std::optional<double> endedAt_;
    std::function<void()> passBegan_;
    Signal<> stateChangedForTesting_;
};

}  // namespace quellmark
