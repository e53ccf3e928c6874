#pragma once
// The notification centre over the desktop notification service (org.freedesktop.Notifications
// on the session bus). A category's actions become the notification's action list, after the
// "default" action (a click on the notification itself); the payload of each notification stays
// here, by the id the service gave it, until the service reports it closed. The permission is
// the service answering at all; a badge has no counterpart here.
//
// Responses are signals any program on the bus can send, and one of them starts an unattended
// Update All. So an ActionInvoked counts only when it comes from the very connection that answered
// our Notify for that id (the service's unique owner), names an id we posted and an action that
// notification offered; anything else is dropped (and counted for tests). A change of the
// service's owner drops the ids of the old one.
//
// Thread contract: GUI thread (the bus answers arrive on it).

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/platform/UserNotificationCenter.hpp"

class QDBusServiceWatcher;

namespace quellmark {

class DesktopNotificationCenter final : public QObject, public UserNotificationCenter {
    Q_OBJECT
  public:
    /// `busAddress`: the bus to use; the session bus when absent.
    explicit DesktopNotificationCenter(std::optional<std::string> busAddress = std::nullopt);
    ~DesktopNotificationCenter() override;

    void setCategories(std::vector<UserNotificationCategory> categories) override;
    void setResponseHandler(
        std::function<void(UserNotificationResponse, std::function<void()>)> handler) override;
    void requestAuthorization(std::function<void(bool granted)> answer) override;
    void add(UserNotificationRequest request) override;

    /// The notifications shown and not yet reported closed.
    std::size_t keptCount() const noexcept { return shown_.size(); }
    /// ActionInvoked signals dropped: a foreign sender, an id we did not post (or that closed)
    /// or an action the notification did not offer.
    std::size_t refusedCount() const noexcept { return refused_; }

  Q_SIGNALS:
    /// The service answered a Notify with this id.
    void shown(quint32 id);
    /// An ActionInvoked was handed on, or dropped.
    void responseHandled();
    void responseRefused();
    /// The service reported this notification of ours closed.
    void closed(quint32 id);

  private Q_SLOTS:
    void actionInvoked(const QDBusMessage& message);
    void notificationClosed(const QDBusMessage& message);
    void ownerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

  private:
    struct Shown {
        QString owner;  // the unique name that answered the Notify
        std::set<std::string> actions;
        UserNotificationPayload userInfo;
    };
    /// Drops an ActionInvoked; `forgery` (logged) says why when it named one of our ids.
    void refuse(const QString& forgery);
    QStringList actionList(const std::optional<std::string>& category) const;

    QDBusConnection bus_{QString()};
    QString privateBusName_;  // set when we opened a connection of our own
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    bool subscribed_ = false;
    std::vector<UserNotificationCategory> categories_;
    std::function<void(UserNotificationResponse, std::function<void()>)> handler_;
    std::map<quint32, Shown> shown_;
    std::size_t refused_ = 0;
};

}  // namespace quellmark
