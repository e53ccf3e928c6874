#include "Quellmark/platform/DesktopNotificationCenter.hpp"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <string_view>

#include "QuellmarkCore/support/AppIdentity.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {
namespace {

// The desktop notification service's public names.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kActionInvoked = QStringLiteral("ActionInvoked");
const QString kNotificationClosed = QStringLiteral("NotificationClosed");
// Let the service choose how long a notification stays.
constexpr qint32 kServerDefaultTimeout = -1;

std::atomic<int> notificationConnections{0};

Log& notificationLog() {
    return Log::category("notifications");
}

QString fromText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

DesktopNotificationCenter::DesktopNotificationCenter(std::optional<std::string> busAddress) {
    if (busAddress) {
        privateBusName_ =
            QStringLiteral("quellmark-notifications-%1").arg(notificationConnections.fetch_add(1));
        bus_ = QDBusConnection::connectToBus(QString::fromStdString(*busAddress), privateBusName_);
    } else {
        bus_ = QDBusConnection::sessionBus();
    }
    if (!bus_.isConnected()) {
        return;
    }
    watcher_ = std::make_unique<QDBusServiceWatcher>(kService, bus_,
                                                     QDBusServiceWatcher::WatchForOwnerChange);
    connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            &DesktopNotificationCenter::ownerChanged);
}

DesktopNotificationCenter::~DesktopNotificationCenter() {
    if (bus_.isConnected() && subscribed_) {
        bus_.disconnect(QString(), kPath, kInterface, kActionInvoked, this,
                        SLOT(actionInvoked(QDBusMessage)));
        bus_.disconnect(QString(), kPath, kInterface, kNotificationClosed, this,
                        SLOT(notificationClosed(QDBusMessage)));
    }
    watcher_.reset();
    if (!privateBusName_.isEmpty()) {
        bus_ = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(privateBusName_);
    }
}

void DesktopNotificationCenter::setCategories(std::vector<UserNotificationCategory> categories) {
    categories_ = std::move(categories);
}

void DesktopNotificationCenter::setResponseHandler(
    std::function<void(UserNotificationResponse, std::function<void()>)> handler) {
    handler_ = std::move(handler);
    if (subscribed_ || !bus_.isConnected()) {
        return;
    }
    // Every sender: the sender is checked here, against the owner that answered each Notify,
    // rather than left to the bus.
    subscribed_ = bus_.connect(QString(), kPath, kInterface, kActionInvoked, this,
                               SLOT(actionInvoked(QDBusMessage))) &&
                  bus_.connect(QString(), kPath, kInterface, kNotificationClosed, this,
                               SLOT(notificationClosed(QDBusMessage)));
}

void DesktopNotificationCenter::requestAuthorization(std::function<void(bool)> answer) {
    if (!bus_.isConnected()) {
        answer(false);
        return;
    }
    // Permission is the service being there: any answer to an ordinary call of it (which also
    // starts a service that is only installed).
    const auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                     QStringLiteral("GetCapabilities"));
    auto* watch = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watch, &QDBusPendingCallWatcher::finished, this,
            [answer = std::move(answer)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                answer(!finished->isError());
            });
}

QStringList DesktopNotificationCenter::actionList(
    const std::optional<std::string>& category) const {
    // The default action first, so a click on the notification itself is reported.
    QStringList actions{fromText(kDefaultNotificationAction), QString()};
    if (!category) {
        return actions;
    }
    for (const auto& registered : categories_) {
        if (registered.identifier != *category) {
            continue;
        }
        for (const auto& action : registered.actions) {
            actions << QString::fromStdString(action.identifier)
                    << QString::fromStdString(action.title);
        }
    }
    return actions;
}

void DesktopNotificationCenter::add(UserNotificationRequest request) {
    if (!bus_.isConnected()) {
        return;
    }
    const QStringList actions = actionList(request.categoryIdentifier);
    auto call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << fromText(kAppName) << quint32{0} << QString() << QString::fromStdString(request.title)
         << QString::fromStdString(request.body) << actions << QVariantMap()
         << kServerDefaultTimeout;
    Shown kept;
    for (qsizetype i = 0; i + 1 < actions.size(); i += 2) {
        kept.actions.insert(actions[i].toStdString());
    }
    kept.userInfo = std::move(request.userInfo);
    auto* watch = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watch, &QDBusPendingCallWatcher::finished, this,
            [this, kept = std::move(kept)](QDBusPendingCallWatcher* finished) mutable {
                finished->deleteLater();
                const QDBusPendingReply<quint32> reply = *finished;
                if (reply.isError()) {
                    return;  // not observed, as a failed add is not
                }
                const quint32 id = reply.value();
                kept.owner = reply.reply().service();
                shown_[id] = std::move(kept);
                Q_EMIT shown(id);
            });
}

void DesktopNotificationCenter::refuse(const QString& forgery) {
    ++refused_;
    if (!forgery.isEmpty()) {
        notificationLog().info("notification response ignored: {}", forgery.toStdString());
    }
    Q_EMIT responseRefused();
}

void DesktopNotificationCenter::actionInvoked(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (message.signature() != QStringLiteral("us")) {
        refuse({});
        return;
    }
    const quint32 id = arguments.at(0).toUInt();
    const std::string action = arguments.at(1).toString().toStdString();
    const auto found = shown_.find(id);
    if (found == shown_.end()) {
        refuse({});  // another program's notification, or one already closed
        return;
    }
    if (found->second.owner != message.service()) {
        refuse(QStringLiteral("id %1 from %2, not the service").arg(id).arg(message.service()));
        return;
    }
    if (!found->second.actions.contains(action)) {
        refuse(QStringLiteral("id %1 has no such action").arg(id));
        return;
    }
    if (handler_) {
        handler_(UserNotificationResponse{action, found->second.userInfo}, {});
    }
    Q_EMIT responseHandled();
}

void DesktopNotificationCenter::notificationClosed(const QDBusMessage& message) {
    if (message.signature() != QStringLiteral("uu")) {
        return;
    }
    const quint32 id = message.arguments().at(0).toUInt();
    const auto found = shown_.find(id);
    // Another program's notification, or a closing sent by someone other than the service.
    if (found == shown_.end() || found->second.owner != message.service()) {
        return;
    }
    // A dismissal is not reported to the application: the notification is only forgotten.
    shown_.erase(found);
    Q_EMIT closed(id);
}

void DesktopNotificationCenter::ownerChanged(const QString&, const QString& oldOwner,
                                             const QString&) {
    // Ids are the old owner's; its successor cannot answer for them.
    std::erase_if(shown_, [&](const auto& entry) { return entry.second.owner == oldOwner; });
}

}  // namespace quellmark
