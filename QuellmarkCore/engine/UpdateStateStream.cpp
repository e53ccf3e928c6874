#include "QuellmarkCore/engine/UpdateStateStream.hpp"

#include <utility>

namespace quellmark {

void UpdateStateStream::Channel::offer(const AppUpdateStates& states) {
    {
        std::lock_guard lock(mutex_);
        newest_ = states;
    }
    arrived_.notify_all();
}

std::optional<AppUpdateStates> UpdateStateStream::next(std::stop_token stop) {
    std::unique_lock lock(channel_->mutex_);
    if (!channel_->arrived_.wait(lock, stop, [&] { return channel_->newest_.has_value(); })) {
        return std::nullopt;
    }
    return std::exchange(channel_->newest_, std::nullopt);
}

std::optional<AppUpdateStates> UpdateStateStream::poll() {
    std::lock_guard lock(channel_->mutex_);
    return std::exchange(channel_->newest_, std::nullopt);
}

}  // namespace quellmark
