#include "QuellmarkCore/scanning/AppFolderEventStream.hpp"

#include "QuellmarkCore/platform/FolderEvents.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

#include <chrono>
#include <utility>

namespace quellmark {

AppFolderEventStream::AppFolderEventStream(std::vector<std::string> paths, double latency,
                                           std::shared_ptr<SerialQueue> queue, Handler onEvents)
    : AppFolderEventStream(std::move(paths), latency, std::move(queue), std::move(onEvents),
                           *FolderEventService::platformDefault()) {}

AppFolderEventStream::AppFolderEventStream(std::vector<std::string> paths, double latency,
                                           std::shared_ptr<SerialQueue> queue, Handler onEvents,
                                           FolderEventService& service)
    : queue_(std::move(queue)), sink_(std::make_shared<Sink>(Sink{std::move(onEvents)})) {
    auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(latency > 0 ? latency : 0.0));
    // The watch holds the sink weakly: once this stream is gone, nothing new reaches the queue.
    std::weak_ptr<Sink> sink = sink_;
    std::shared_ptr<SerialQueue> target = queue_;
    stream_ = service.watch(std::move(paths), wait, [sink, target](std::vector<FolderEvent> batch) {
        auto held = sink.lock();
        if (!held) {
            return;
        }
        std::vector<AppFolderEvent> events;
        events.reserve(batch.size());
        for (auto& event : batch) {
            events.push_back({std::move(event.path), event.flags});
        }
        target->post(
            [held, events = std::move(events)]() mutable { held->handler(std::move(events)); });
    });
}

AppFolderEventStream::~AppFolderEventStream() {
    if (!stream_) {
        return;
    }
    stream_.reset();  // stops the watch; no delivery runs after this
    // The handler goes after every batch already queued, on the queue itself.
    queue_->post([sink = std::move(sink_)] { (void)sink; });
}

}  // namespace quellmark
