#pragma once
// Observers in the core: `Signal<Args...>` calls every connected slot on emit; `Connection` is the
// RAII handle that disconnects when it goes away.
//
// Thread contract: connect, emit and disconnect may be called from any thread at once. Slots run on
// the emitting thread. Emit copies the slot list under the signal's lock and calls the slots with
// no lock held, so a slot may connect, disconnect or emit again. A slot disconnected while an emit
// is under way is not called afterwards, and `disconnect()` (or the destructor of its Connection)
// returns only once calls of that slot running on other threads have finished, so an observer may
// free what its slot uses right after disconnecting. Therefore never disconnect while holding a
// lock that the slot itself takes. A slot may disconnect itself from inside its own call.

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quellmark {

namespace detail {

// One connected slot: whether it is still connected and how many calls of it are running.
class SlotBase {
  public:
    SlotBase();
    virtual ~SlotBase();
    SlotBase(const SlotBase&) = delete;
    SlotBase& operator=(const SlotBase&) = delete;

    bool enter();  // false once disconnected
    void leave() noexcept;
    void disconnectAndWait() noexcept;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Brackets one call of a slot so that a disconnect can wait for it.
class SlotCall {
  public:
    explicit SlotCall(SlotBase& slot);
    ~SlotCall();
    SlotCall(const SlotCall&) = delete;
    SlotCall& operator=(const SlotCall&) = delete;
    bool entered() const noexcept { return entered_; }

  private:
    SlotBase& slot_;
    bool entered_;
};

class SignalCore {
  public:
    void add(std::shared_ptr<SlotBase> slot);
    void remove(const SlotBase* slot);
    std::vector<std::shared_ptr<SlotBase>> snapshot() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<SlotBase>> slots_;
};

}  // namespace detail

/// Move-only; disconnects its slot when destroyed or reassigned. Outliving the signal is fine.
class [[nodiscard]] Connection {
  public:
    Connection() = default;
    Connection(std::weak_ptr<detail::SignalCore> core, std::weak_ptr<detail::SlotBase> slot)
        : core_(std::move(core)), slot_(std::move(slot)) {}
    Connection(Connection&& other) noexcept = default;
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            disconnect();
            core_ = std::move(other.core_);
            slot_ = std::move(other.slot_);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { disconnect(); }

    void disconnect() noexcept;
    /// Keeps the slot connected for the signal's whole life; this handle becomes empty.
    void release() noexcept {
        core_.reset();
        slot_.reset();
    }
    bool connected() const noexcept { return !slot_.expired() && !core_.expired(); }

  private:
    std::weak_ptr<detail::SignalCore> core_;
    std::weak_ptr<detail::SlotBase> slot_;
};

template <class... Args>
class Signal {
  public:
    using Slot = std::function<void(Args...)>;

    Signal() : core_(std::make_shared<detail::SignalCore>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    Connection connect(Slot slot) {
        auto record = std::make_shared<TypedSlot>(std::move(slot));
        core_->add(record);
        return Connection(core_, record);
    }

    /// Calls the connected slots in the order they were connected. An exception from a slot
    /// propagates to the emitter and the remaining slots are not called.
    void emit(Args... args) const {
        for (const auto& slot : core_->snapshot()) {
            detail::SlotCall call(*slot);
            if (call.entered()) {
                static_cast<TypedSlot&>(*slot).function(args...);
            }
        }
    }

  private:
    struct TypedSlot final : detail::SlotBase {
        explicit TypedSlot(Slot f) : function(std::move(f)) {}
        Slot function;
    };

    std::shared_ptr<detail::SignalCore> core_;
};

}  // namespace quellmark
