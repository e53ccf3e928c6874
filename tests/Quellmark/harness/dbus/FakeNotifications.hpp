#pragma once
// The desktop's notification service on a test bus: shows nothing, records every notification,
// answers with its capabilities and identity, and lets a test play the person (an action clicked,
// a notification dismissed) — also from a foreign connection, to prove that a client believes
// only the service's own signals.

#include "tests/Quellmark/harness/dbus/FakeDBusService.hpp"

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <set>
#include <vector>

namespace quellmark::testing {

/// One Notify call, decoded.
struct PostedNotification {
    quint32 id = 0;  // what Notify answered
    QString appName;
    quint32 replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;  // key, label, key, label…
    QVariantMap hints;
    qint32 expireTimeout = -1;
    QString sender;
};

/// What GetServerInformation answers.
struct NotificationServerInformation {
    QString name = QStringLiteral("quellmark-test-notifications");
    QString vendor = QStringLiteral("Quellmark tests");
    QString version = QStringLiteral("1.0");
    QString specVersion = QStringLiteral("1.2");
};

class FakeNotifications final : public FakeDBusService {
  public:
    explicit FakeNotifications(DesktopBus& bus,
                               QStringList capabilities = {QStringLiteral("actions"),
                                                           QStringLiteral("body")},
                               NotificationServerInformation information = {});
    ~FakeNotifications() override;

    /// Every notification posted, in order (a replacement is a new entry with the old id).
    std::vector<PostedNotification> posted() const;
    /// The ids shown and not yet closed.
    std::set<quint32> openIds() const;
    /// Waits until `count` notifications have been posted in all.
    bool waitForPosted(std::size_t count = 1, std::chrono::milliseconds timeout = kBusWait);

    /// The person clicked the action `key` of notification `id`: ActionInvoked from the service.
    void invokeAction(quint32 id, const QString& key);
    /// The same signal, sent by another connection that does not own the service's name.
    void invokeActionAsImpostor(quint32 id, const QString& key);
    /// The impostor's unique bus name.
    QString impostorName() const { return impostor_.baseService(); }
    /// The notification closed for `reason` (desktop::notifications::kClosed…): NotificationClosed.
    void close(quint32 id, quint32 reason);

  private:
    QDBusConnection impostor_;
    std::vector<PostedNotification> posted_;  // guarded by stateMutex()
    std::set<quint32> open_;
    quint32 nextId_ = 1;
};

}  // namespace quellmark::testing
