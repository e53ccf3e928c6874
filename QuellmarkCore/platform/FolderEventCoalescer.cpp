#include "QuellmarkCore/platform/FolderEventCoalescer.hpp"

#include <exception>
#include <utility>

#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

FolderEventCoalescer::FolderEventCoalescer(std::shared_ptr<Clock> clock,
                                           std::chrono::nanoseconds latency,
                                           std::vector<std::string> roots,
                                           FolderEventBatchHandler deliver, std::size_t maxPaths)
    : clock_(std::move(clock)),
      latency_(latency),
      roots_(std::move(roots)),
      deliver_(std::move(deliver)),
      maxPaths_(maxPaths),
      thread_([this](std::stop_token stop) { run(stop); }) {}

FolderEventCoalescer::~FolderEventCoalescer() {
    thread_.request_stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void FolderEventCoalescer::add(std::vector<FolderEvent> events) {
    if (events.empty()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        for (auto& event : events) {
            if (overflowed_) {
                break;
            }
            auto found = indexByPath_.find(event.path);
            if (found != indexByPath_.end()) {
                pending_[found->second].flags |= event.flags;
                continue;
            }
            if (pending_.size() >= maxPaths_) {
                // Too many to be worth reading one by one: the listener rescans instead.
                overflowed_ = true;
                pending_.clear();
                indexByPath_.clear();
                break;
            }
            indexByPath_.emplace(event.path, pending_.size());
            pending_.push_back(std::move(event));
        }
    }
    arrived_.notify_all();
}

void FolderEventCoalescer::reportFailure() noexcept {
    {
        std::lock_guard lock(mutex_);
        overflowed_ = true;
        pending_.clear();
        indexByPath_.clear();
    }
    arrived_.notify_all();
}

void FolderEventCoalescer::run(std::stop_token stop) noexcept {
    for (;;) {
        std::string failure;
        try {
            deliverBatches(stop);
            return;
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "unknown error";
        }
        if (deliveringRescan_) {
            Log::engine().fault("folder events stopped: even the rescan request failed: {}",
                                failure);
            return;
        }
        Log::engine().error("delivering folder events failed, asking for a rescan: {}", failure);
        reportFailure();
    }
}

void FolderEventCoalescer::deliverBatches(std::stop_token stop) {
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(mutex_);
            if (!arrived_.wait(lock, stop, [this] { return !pending_.empty() || overflowed_; })) {
                return;
            }
        }
        // The window opens with the first event and lets the rest of the burst join it.
        if (!clock_->sleepFor(latency_, stop)) {
            return;
        }
        std::vector<FolderEvent> batch;
        {
            std::lock_guard lock(mutex_);
            deliveringRescan_ = overflowed_;
            if (overflowed_) {
                for (const auto& root : roots_) {
                    batch.push_back({root, folder_event_flags::mustScanSubDirs |
                                               folder_event_flags::userDropped});
                }
                overflowed_ = false;
            } else {
                batch = std::move(pending_);
            }
            pending_.clear();
            indexByPath_.clear();
        }
        deliver_(std::move(batch));
    }
}

}  // namespace quellmark
