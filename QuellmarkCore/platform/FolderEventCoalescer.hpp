#pragma once
// Collects folder events and hands them on in batches: the first event after a delivery opens a
// window of `latency`, and everything that arrives until it closes goes out as one batch, one
// record per path (flags joined, paths in the order first seen). The window is timed on the given
// clock, so tests drive it with a ManualClock.
//
// A batch that grows beyond `maxPaths` distinct paths is replaced by one "must scan, dropped"
// record per root: the listener rescans those folders instead of reading a flood of records.
//
// Nothing escapes the coalescer's thread: a delivery that throws is logged and followed by the
// same "must scan, dropped" record per root, so the listener rescans what the lost batch held.
// When that report fails too, the thread ends (logged) and the process goes on.
//
// Thread contract: `add` and `reportFailure` from any thread. Batches are handed to `deliver` on the coalescer's own
// thread, one at a time. The destructor stops that thread; a batch not yet due is dropped, and no
// delivery runs or starts after it returns.

#include "QuellmarkCore/platform/FolderEvents.hpp"
#include "QuellmarkCore/support/Clock.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quellmark {

class FolderEventCoalescer {
  public:
    static constexpr std::size_t kDefaultMaxPaths = 50'000;

    FolderEventCoalescer(std::shared_ptr<Clock> clock, std::chrono::nanoseconds latency,
                         std::vector<std::string> roots, FolderEventBatchHandler deliver,
                         std::size_t maxPaths = kDefaultMaxPaths);
    ~FolderEventCoalescer();
    FolderEventCoalescer(const FolderEventCoalescer&) = delete;
    FolderEventCoalescer& operator=(const FolderEventCoalescer&) = delete;

    void add(std::vector<FolderEvent> events);
    /// The source of events failed and lost track: every root is delivered as "must scan,
    /// dropped" after the latency, as after a flood.
    void reportFailure() noexcept;

  private:
    void run(std::stop_token stop) noexcept;
    void deliverBatches(std::stop_token stop);

    std::shared_ptr<Clock> clock_;
    std::chrono::nanoseconds latency_;
    std::vector<std::string> roots_;
    FolderEventBatchHandler deliver_;
    std::size_t maxPaths_;

    std::mutex mutex_;  // guards the pending batch below
    std::condition_variable_any arrived_;
    std::vector<FolderEvent> pending_;
    std::unordered_map<std::string, std::size_t> indexByPath_;
    bool overflowed_ = false;
    bool deliveringRescan_ = false;  // touched only by the coalescer's thread

    std::jthread thread_;  // last: started once everything above exists
};

}  // namespace quellmark
