#pragma once
// Views observe plain-C++ controllers and view models through their core `Signal`s.
//
// `bridge(signal, receiver, slot)` calls `slot` with the signal's arguments on the receiver's
// thread, whichever thread emitted: at once when the emission happens there, otherwise through
// the receiver's event loop with copies of the arguments. The link lives as a child of the
// receiver, so destroying the receiver disconnects it; an emission that races the destruction
// is dropped, never delivered to a freed object. Call `bridge` on the receiver's thread.
//
// `SignalRelay` turns a core signal into a Qt signal (`fired()`) for Qt's own `connect`.

#include "QuellmarkCore/support/Signal.hpp"

#include <QObject>
#include <QThread>

#include <memory>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quellmark {
namespace detail {

// Shared between emitting threads and the link: null once the link is being destroyed.
struct BridgeGate {
    std::mutex mutex;
    QObject* link = nullptr;
};

class BridgeLink final : public QObject {
    Q_OBJECT
  public:
    BridgeLink(QObject* receiver, std::shared_ptr<BridgeGate> gate);
    ~BridgeLink() override;

    void keep(std::shared_ptr<void> connection) { connection_ = std::move(connection); }

  private:
    std::shared_ptr<BridgeGate> gate_;
    std::shared_ptr<void> connection_;  // the core connection; dropping it disconnects
};

}  // namespace detail

template <class... Args, class Slot>
void bridge(Signal<Args...>& signal, QObject* receiver, Slot slot) {
    auto gate = std::make_shared<detail::BridgeGate>();
    auto* link = new detail::BridgeLink(receiver, gate);
    auto forward = [gate, slot](Args... args) {
        std::unique_lock lock(gate->mutex);
        QObject* target = gate->link;
        if (target == nullptr) {
            return;
        }
        if (QThread::currentThread() == target->thread()) {
            lock.unlock();  // the slot may destroy the receiver, which takes the gate's lock
            slot(args...);
            return;
        }
        // Posting under the lock: the link cannot start dying in between, and Qt drops events
        // still queued for it when it does.
        QMetaObject::invokeMethod(
            target,
            [slot, values = std::make_tuple(std::decay_t<Args>(args)...)]() mutable {
                std::apply(slot, values);
            },
            Qt::QueuedConnection);
    };
    using ConnectionType = decltype(signal.connect(forward));
    link->keep(std::make_shared<ConnectionType>(signal.connect(std::move(forward))));
}

class SignalRelay final : public QObject {
    Q_OBJECT
  public:
    template <class... Args>
    SignalRelay(Signal<Args...>& signal, QObject* parent) : QObject(parent) {
        bridge(signal, this, [this](const std::decay_t<Args>&...) { Q_EMIT fired(); });
    }

  Q_SIGNALS:
    /// Emitted on the relay's thread after each emission of the core signal.
    void fired();
};

}  // namespace quellmark
