#include "QuellmarkCore/environment/ProgramNotices.hpp"

#include <utility>

#include "QuellmarkCore/support/MainQueue.hpp"

namespace quellmark {

ProgramNotices::ProgramNotices(std::shared_ptr<MainQueue> mainQueue)
    : mainQueue_(std::move(mainQueue)) {}

Signal<>& ProgramNotices::of(ProgramNotice notice) noexcept {
    return shared_->signals[static_cast<std::size_t>(notice)];
}

void ProgramNotices::post(ProgramNotice notice) {
    const auto index = static_cast<std::size_t>(notice);
    if (!mainQueue_) {
        shared_->signals[index].emit();
        return;
    }
    mainQueue_->post([weak = std::weak_ptr<Shared>(shared_), index] {
        if (const auto shared = weak.lock()) {
            shared->signals[index].emit();
        }
    });
}

}  // namespace quellmark
