#pragma once
// The stream of changes in the application folders. It starts at once on creation and delivers
// each batch (collected for `latency` seconds) to the handler on the given serial queue, also an
// empty batch. Destroying it stops the stream; a batch already queued still runs, and the handler
// is released on the queue after it.
//
// When the system refuses to watch, the stream exists without a watch: no events arrive and
// destroying it does nothing more.
//
// Thread contract: create and destroy it on one thread (the owner's); it is not touched in
// between. The handler runs only on `queue`, one batch at a time.

#include "QuellmarkCore/scanning/AppFolderEvent.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quellmark {

class FolderEventService;
class FolderEventWatch;
class SerialQueue;

class AppFolderEventStream final {
  public:
    using Handler = std::function<void(std::vector<AppFolderEvent>)>;

    /// What the stream is asked for: paths as strings, the program's own writes left out (inotify
    /// cannot do this; see platform/InotifyFolderEvents.hpp), one event per file.
    static constexpr std::uint32_t createFlags = 25;

    AppFolderEventStream(std::vector<std::string> paths, double latency,
                         std::shared_ptr<SerialQueue> queue, Handler onEvents);
    /// The same on another event service (tests).
    AppFolderEventStream(std::vector<std::string> paths, double latency,
                         std::shared_ptr<SerialQueue> queue, Handler onEvents,
                         FolderEventService& service);
    ~AppFolderEventStream();
    AppFolderEventStream(const AppFolderEventStream&) = delete;
    AppFolderEventStream& operator=(const AppFolderEventStream&) = delete;

    /// The system accepted the watch.
    bool isWatching() const noexcept { return stream_ != nullptr; }

  private:
    struct Sink {
        Handler handler;
    };

    std::unique_ptr<FolderEventWatch> stream_;
    std::shared_ptr<SerialQueue> queue_;
    std::shared_ptr<Sink> sink_;
};

}  // namespace quellmark
