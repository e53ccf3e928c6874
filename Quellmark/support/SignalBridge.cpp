#include "Quellmark/support/SignalBridge.hpp"

namespace quellmark::detail {

BridgeLink::BridgeLink(QObject* receiver, std::shared_ptr<BridgeGate> gate)
    : QObject(receiver), gate_(std::move(gate)) {
    std::lock_guard lock(gate_->mutex);
    gate_->link = this;
}

BridgeLink::~BridgeLink() {
    {
        std::lock_guard lock(gate_->mutex);
        gate_->link = nullptr;
    }
    connection_.reset();
}

}  // namespace quellmark::detail
