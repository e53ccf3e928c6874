#pragma once
// The desktop's notification service as the program sees it: a set of categories whose actions
// become the buttons of a notification, a permission to ask before each notification, requests
// shown at once, and the person's responses (a click on the notification or on one of its
// buttons) coming back with the notification's payload.
//
// The application implements it over the desktop's notification service; tests use a recording
// stand-in.
// Thread contract: the calls may be made on the main thread; `answer` and the response handler
// may be called on any thread.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

/// The action of a click on the notification itself.
inline constexpr std::string_view kDefaultNotificationAction = "default";
/// The notification was dismissed (reported only by categories that ask for it; ours do not).
inline constexpr std::string_view kDismissNotificationAction = "dismiss";

struct UserNotificationAction {
    std::string identifier;
    std::string title;
    /// Pressing it brings the program forward.
    bool foreground = false;

    friend bool operator==(const UserNotificationAction&, const UserNotificationAction&) = default;
};

struct UserNotificationCategory {
    std::string identifier;
    std::vector<UserNotificationAction> actions;  // in the order the buttons show

    friend bool operator==(const UserNotificationCategory&,
                           const UserNotificationCategory&) = default;
};

/// Text keys to text values, handed back with a response to the notification that carried them.
using UserNotificationPayload = std::map<std::string, std::string>;

struct UserNotificationRequest {
    std::string identifier;  // new for every request: no notification replaces another
    std::string title;
    std::string body;
    UserNotificationPayload userInfo;
    std::optional<std::string> categoryIdentifier;

    friend bool operator==(const UserNotificationRequest&,
                           const UserNotificationRequest&) = default;
};

struct UserNotificationResponse {
    std::string actionIdentifier;  // an action's identifier, or the default or dismiss action
    UserNotificationPayload userInfo;
};

class UserNotificationCenter {
  public:
    virtual ~UserNotificationCenter() = default;

    /// Replaces the set of categories registered earlier.
    virtual void setCategories(std::vector<UserNotificationCategory> categories) = 0;
    /// Where responses go; `done` is called once the response has been acted on.
    virtual void setResponseHandler(
        std::function<void(UserNotificationResponse response, std::function<void()> done)>
            handler) = 0;
    /// Asks whether notifications (with badges) may be shown; `answer` comes later, once.
    virtual void requestAuthorization(std::function<void(bool granted)> answer) = 0;
    /// Shows the notification at once. A failure is not reported.
    virtual void add(UserNotificationRequest request) = 0;
};

}  // namespace quellmark
