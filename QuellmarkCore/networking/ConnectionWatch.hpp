#pragma once
// A request delegate that only reports the finished transfer to the connection log; it changes
// nothing in the request and follows redirects as they come. One per request.

#include "QuellmarkCore/networking/ConnectionLog.hpp"

#include <memory>
#include <optional>
#include <string>

namespace quellmark {

class ConnectionWatch final : public HTTPTransferDelegate {
  public:
    ConnectionWatch(ConnectionRoute route, std::shared_ptr<ConnectionLog> connections,
                    std::optional<std::string> app)
        : route_(route), connections_(std::move(connections)), app_(std::move(app)) {}

    void didFinishCollecting(const TransferMetrics& metrics) override {
        if (connections_)
            connections_->note(metrics, route_, app_);
    }

  private:
    ConnectionRoute route_;
    std::shared_ptr<ConnectionLog> connections_;
    std::optional<std::string> app_;
};

}  // namespace quellmark
