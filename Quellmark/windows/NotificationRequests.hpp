#pragma once
// What a person's answer to one of our notifications asks for, and the slot that hands it to the
// application: an answer that arrives before the application installed its handler (the answer
// launched the program) waits there, only the latest one, until the handler takes it.
// Main thread only.

#include <functional>
#include <optional>
#include <string>

namespace quellmark {

struct NotificationRequest {
    enum class Kind {
        updateAll,             // install everything the notification offered
        openUpdates,           // see the Updates page
        showAutomaticHistory,  // see the history of unattended runs
        showFailure,           // see the failed update of `appID`
    };
    Kind kind = Kind::openUpdates;
    /// The application whose update failed (`showFailure` only).
    std::string appID;

    friend bool operator==(const NotificationRequest&, const NotificationRequest&) = default;
};

class NotificationResponses {
  public:
    /// Hands a request to the handler, or keeps it (replacing an earlier one) until there is one.
    void deliver(NotificationRequest request);
    /// Installs the handler (replacing any earlier one), then passes it a kept request once.
    void setHandler(std::function<void(const NotificationRequest&)> handler);

    const std::optional<NotificationRequest>& pending() const noexcept { return pending_; }

  private:
    std::function<void(const NotificationRequest&)> onRequest_;
    std::optional<NotificationRequest> pending_;
};

}  // namespace quellmark
