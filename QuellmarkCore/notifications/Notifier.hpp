#pragma once
// The one place the program talks to the desktop's notification service: it registers the
// categories and their buttons, posts the six notifications of background checks and unattended
// runs, and turns the person's response to one into a `Notifier::Request` for the application.
//
// When a notification is due is the callers' business; the notifier applies only its own guards
// (nothing for no names, nothing to run for fewer than one offer), the preferences file's
// `notificationsEnabled` read afresh at every post, and the service's permission. Every post is
// a new notification: none replaces an earlier one.
//
// A response becomes a request on the main queue. The application installs its handler once
// (`setOnRequest`); a request that arrives before that waits in `pending`, the latest only.
//
// Thread contract: make, post, register and install the handler on the main thread. Responses
// may be reported on any thread; the decision and the handler run on the main queue, the only
// place `pending` and the handler are touched. The post operations keep nothing between calls.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/platform/UserNotificationCenter.hpp"

namespace quellmark {

class MainQueue;
struct UnattendedRunTally;

class Notifier : public std::enable_shared_from_this<Notifier> {
  public:
    /// What a response asks the application to do.
    struct Request {
        enum class Kind {
            showFailure,           // show the failure of `appID`
            updateAll,             // start Update All from the notification
            openUpdates,           // open the Updates page
            showAutomaticHistory,  // open the history narrowed to automatic updates
        };
        Kind kind = Kind::openUpdates;
        /// The bundle identifier whose failure to show (`showFailure` only).
        std::string appID;

        static Request showFailure(std::string appID) {
            return {Kind::showFailure, std::move(appID)};
        }
        static Request updateAll() { return {Kind::updateAll, {}}; }
        static Request openUpdates() { return {Kind::openUpdates, {}}; }
        static Request showAutomaticHistory() { return {Kind::showAutomaticHistory, {}}; }

        friend bool operator==(const Request&, const Request&) = default;
    };

    /// The category a posted notification carries, which gives it its buttons.
    enum class Category { updatesFound, runFinished, nowCovered };

    /// One notification before the checks of posting: its category (none: no buttons), texts
    /// and payload.
    struct Content {
        std::optional<Category> category;
        std::string title;
        std::string body;
        UserNotificationPayload userInfo;

        friend bool operator==(const Content&, const Content&) = default;
    };

    // The payload's keys (only the finished-run notification carries them).
    static constexpr std::string_view kFailedAppKey = "failedApp";
    static constexpr std::string_view kAutomaticHistoryKey = "automaticHistory";
    // Suffixes of the identifiers, after the bundle identifier.
    static constexpr std::string_view kUpdateAllAction = ".update-all";
    static constexpr std::string_view kLaterAction = ".later";
    static constexpr std::string_view kOpenAction = ".open";
    static constexpr std::string_view kUpdatesFoundCategory = ".updates-found";
    static constexpr std::string_view kRunFinishedCategory = ".run-finished";
    static constexpr std::string_view kNowCoveredCategory = ".now-covered";

    struct Setup {
        /// The notification service. Absent: nothing is posted.
        std::shared_ptr<UserNotificationCenter> center;
        /// The preferences file, read at every post (missing or unreadable: the defaults).
        std::filesystem::path preferencesFile;
        /// Where responses are decided and handed on.
        std::shared_ptr<MainQueue> mainQueue;
    };

    static std::shared_ptr<Notifier> make(Setup setup);
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    /// Becomes the service's response handler and replaces its categories with ours. Once per
    /// launch.
    void registerCategories();

    // The six notifications.

    /// `total` updates wait, `passwords` of them may need the administrator password; `mayAsk`
    /// chooses the hedged wording.
    void postUpdatesFound(int total, int passwords, bool mayAsk) const;
    /// `names`: a ready-made text naming the applications with security updates.
    void postSecurityUpdatesFound(const std::string& names, int total, int passwords,
                                  bool mayAsk) const;
    /// The display names of applications that became covered; none: nothing is posted.
    void postNowCovered(const std::vector<std::string>& names) const;
    /// A finished unattended run; `showing` names a failed application a click shows;
    /// `leadsToHistory` makes a click open the history of automatic updates.
    void postRunFinished(const UnattendedRunTally& tally, const std::optional<std::string>& showing,
                         bool leadsToHistory) const;
    /// Update All from a notification found `offered` updates and could install none alone.
    void postNothingToRun(int offered) const;
    /// After Update All from a notification, `count` Homebrew-managed apps still wait.
    void postHomebrewAppsWaiting(int count) const;

    // What each post operation shows; none when its own guard stops it.
    static Content updatesFound(int total, int passwords, bool mayAsk);
    static Content securityUpdatesFound(const std::string& names, int total, int passwords,
                                        bool mayAsk);
    static std::optional<Content> nowCovered(const std::vector<std::string>& names);
    static Content runFinished(const UnattendedRunTally& tally,
                               const std::optional<std::string>& showing, bool leadsToHistory);
    static std::optional<Content> nothingToRun(int offered);
    static Content homebrewAppsWaiting(int count);

    /// The bundle identifier followed by `suffix`.
    static std::string identifier(std::string_view suffix);
    static std::string categoryIdentifier(Category category);
    /// The three categories with their actions, in order.
    static std::vector<UserNotificationCategory> categories();
    /// What a response means: none for Later and a dismissal.
    static std::optional<Request> requestFor(std::string_view actionIdentifier,
                                             const UserNotificationPayload& payload);

    /// A response from the service, on any thread: decided on the main queue, then `done`.
    void didReceive(UserNotificationResponse response, std::function<void()> done);

    // The application's side, main thread only.

    /// Hands a request to the handler, or keeps it (replacing an earlier one) until there is one.
    void deliver(Request request);
    /// Installs the handler, then passes it a kept request once. An empty handler removes it.
    void setOnRequest(std::function<void(const Request&)> handler);
    const std::optional<Request>& pending() const noexcept { return pending_; }

  private:
    explicit Notifier(Setup setup);
    void post(const std::optional<Content>& content) const;

    Setup setup_;
    std::function<void(const Request&)> onRequest_;
    std::optional<Request> pending_;
};

}  // namespace quellmark
