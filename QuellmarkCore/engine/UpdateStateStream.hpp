#pragma once
// One reader's view of the engine's published states: whole maps by application id, of which it
// keeps only the newest not yet taken, so a slow reader sees the latest map and never a backlog.
// The engine puts the current map in at once when the stream is made, then one after every change.
//
// Thread contract: the engine feeds a stream from any thread; one reader takes from it. Dropping
// the stream ends it; the engine forgets it at its next snapshot.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "QuellmarkCore/engine/AppUpdateState.hpp"

namespace quellmark {

class UpdateStateStream {
  public:
    /// What the engine and the reader share.
    class Channel {
      public:
        /// Replaces any map not yet taken.
        void offer(const AppUpdateStates& states);

      private:
        friend class UpdateStateStream;
        std::mutex mutex_;
        std::condition_variable_any arrived_;
        std::optional<AppUpdateStates> newest_;
    };

    explicit UpdateStateStream(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    UpdateStateStream(UpdateStateStream&&) noexcept = default;
    UpdateStateStream& operator=(UpdateStateStream&&) noexcept = default;

    /// Waits for a map not yet taken and takes it; nothing once `stop` is requested.
    std::optional<AppUpdateStates> next(std::stop_token stop = {});
    /// Takes the map not yet taken, if there is one, without waiting.
    std::optional<AppUpdateStates> poll();

  private:
    std::shared_ptr<Channel> channel_;
};

}  // namespace quellmark
