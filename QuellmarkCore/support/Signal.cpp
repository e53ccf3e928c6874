#include "QuellmarkCore/support/Signal.hpp"

#include <algorithm>
#include <condition_variable>

namespace quellmark {
namespace detail {

namespace {
// The slots this thread is inside right now (innermost last), so that a slot disconnecting itself
// does not wait for its own call to end.
thread_local std::vector<const SlotBase*> callsOnThisThread;
}  // namespace

struct SlotBase::Impl {
    std::mutex mutex;
    std::condition_variable idle;
    bool connected = true;
    std::size_t running = 0;
};

SlotBase::SlotBase() : impl_(std::make_unique<Impl>()) {}
SlotBase::~SlotBase() = default;

bool SlotBase::enter() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->connected) {
        return false;
    }
    ++impl_->running;
    return true;
}

void SlotBase::leave() noexcept {
    std::lock_guard lock(impl_->mutex);
    --impl_->running;
    impl_->idle.notify_all();
}

void SlotBase::disconnectAndWait() noexcept {
    const auto own = static_cast<std::size_t>(
        std::count(callsOnThisThread.begin(), callsOnThisThread.end(), this));
    std::unique_lock lock(impl_->mutex);
    impl_->connected = false;
    impl_->idle.wait(lock, [&] { return impl_->running <= own; });
}

SlotCall::SlotCall(SlotBase& slot) : slot_(slot), entered_(slot.enter()) {
    if (entered_) {
        callsOnThisThread.push_back(&slot_);
    }
}

SlotCall::~SlotCall() {
    if (entered_) {
        callsOnThisThread.pop_back();
        slot_.leave();
    }
}

void SignalCore::add(std::shared_ptr<SlotBase> slot) {
    std::lock_guard lock(mutex_);
    slots_.push_back(std::move(slot));
}

void SignalCore::remove(const SlotBase* slot) {
    std::lock_guard lock(mutex_);
    std::erase_if(slots_, [&](const auto& s) { return s.get() == slot; });
}

std::vector<std::shared_ptr<SlotBase>> SignalCore::snapshot() const {
    std::lock_guard lock(mutex_);
    return slots_;
}

}  // namespace detail

void Connection::disconnect() noexcept {
    auto slot = slot_.lock();
    auto core = core_.lock();
    slot_.reset();
    core_.reset();
    if (core && slot) {
        core->remove(slot.get());
    }
    if (slot) {
        slot->disconnectAndWait();
    }
}

}  // namespace quellmark
