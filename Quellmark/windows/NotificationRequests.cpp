#include "Quellmark/windows/NotificationRequests.hpp"

namespace quellmark {

void NotificationResponses::deliver(NotificationRequest request) {
    if (onRequest_) {
        onRequest_(request);
    } else {
        pending_ = std::move(request);
    }
}

void NotificationResponses::setHandler(std::function<void(const NotificationRequest&)> handler) {
    onRequest_ = std::move(handler);
    if (onRequest_ && pending_) {
        // Taken out first, so a handler that delivers again does not see it twice.
        const NotificationRequest request = *std::exchange(pending_, std::nullopt);
        onRequest_(request);
    }
}

}  // namespace quellmark
