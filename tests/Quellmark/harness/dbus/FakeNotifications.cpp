#include "tests/Quellmark/harness/dbus/FakeNotifications.hpp"

#include "tests/Quellmark/harness/dbus/DesktopServiceNames.hpp"

#include <QDBusArgument>

namespace quellmark::testing {

namespace {

namespace notificationNames = desktop::notifications;

constexpr char kNotificationsXml[] = R"xml(<interface name="org.freedesktop.Notifications">
<method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
<method name="CloseNotification"><arg type="u" direction="in"/></method>
<method name="GetCapabilities"><arg type="as" direction="out"/></method>
<method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/></method>
<signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
<signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
</interface>
)xml";

QVariantMap decodeHints(const QVariant& value) {
    if (value.canConvert<QDBusArgument>()) {
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    }
    return value.toMap();
}

}  // namespace

FakeNotifications::FakeNotifications(DesktopBus& bus, QStringList capabilities,
                                     NotificationServerInformation information)
    : FakeDBusService(bus, QString::fromLatin1(notificationNames::kService)),
      impostor_(bus.connect()) {
    const auto path = QString::fromLatin1(notificationNames::kPath);
    const auto interface = QString::fromLatin1(notificationNames::kInterface);
    addInterface(path, interface, QString::fromLatin1(kNotificationsXml));

    addMethod(path, interface, QStringLiteral("Notify"),
              QString::fromLatin1(notificationNames::kNotifySignature),
              [this](const QDBusMessage& call) -> QVariantList {
                  const auto a = call.arguments();
                  PostedNotification posted{
                      .appName = a.value(0).toString(),
                      .replacesId = a.value(1).toUInt(),
                      .appIcon = a.value(2).toString(),
                      .summary = a.value(3).toString(),
                      .body = a.value(4).toString(),
                      .actions = a.value(5).toStringList(),
                      .hints = decodeHints(a.value(6)),
                      .expireTimeout = a.value(7).toInt(),
                      .sender = call.service(),
                  };
                  std::lock_guard lock(stateMutex());
                  // A replacement keeps its id, whether or not it is still shown.
                  posted.id = posted.replacesId != 0 ? posted.replacesId : nextId_++;
                  open_.insert(posted.id);
                  posted_.push_back(posted);
                  return {posted.id};
              });
    addMethod(path, interface, QStringLiteral("CloseNotification"), QStringLiteral("u"),
              [this](const QDBusMessage& call) -> QVariantList {
                  const auto id = call.arguments().value(0).toUInt();
                  bool wasOpen = false;
                  {
                      std::lock_guard lock(stateMutex());
                      wasOpen = open_.erase(id) > 0;
                  }
                  if (wasOpen) {
                      emitSignal(QString::fromLatin1(notificationNames::kPath),
                                 QString::fromLatin1(notificationNames::kInterface),
                                 QString::fromLatin1(notificationNames::kNotificationClosed),
                                 {id, notificationNames::kClosedByCall});
                  }
                  return {};
              });
    addMethod(path, interface, QStringLiteral("GetCapabilities"), QString(),
              [capabilities](const QDBusMessage&) -> QVariantList { return {capabilities}; });
    addMethod(path, interface, QStringLiteral("GetServerInformation"), QString(),
              [information](const QDBusMessage&) -> QVariantList {
                  return {information.name, information.vendor, information.version,
                          information.specVersion};
              });
    start();
}

FakeNotifications::~FakeNotifications() {
    stop();
}

std::vector<PostedNotification> FakeNotifications::posted() const {
    std::lock_guard lock(stateMutex());
    return posted_;
}

std::set<quint32> FakeNotifications::openIds() const {
    std::lock_guard lock(stateMutex());
    return open_;
}

bool FakeNotifications::waitForPosted(std::size_t count, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return posted().size() >= count; }, timeout);
}

void FakeNotifications::invokeAction(quint32 id, const QString& key) {
    emitSignal(QString::fromLatin1(notificationNames::kPath),
               QString::fromLatin1(notificationNames::kInterface),
               QString::fromLatin1(notificationNames::kActionInvoked), {id, key});
}

void FakeNotifications::invokeActionAsImpostor(quint32 id, const QString& key) {
    auto message =
        QDBusMessage::createSignal(QString::fromLatin1(notificationNames::kPath),
                                   QString::fromLatin1(notificationNames::kInterface),
                                   QString::fromLatin1(notificationNames::kActionInvoked));
    message.setArguments({id, key});
    if (!impostor_.send(message)) {
        throw std::runtime_error("the impostor could not send");
    }
}

void FakeNotifications::close(quint32 id, quint32 reason) {
    {
        std::lock_guard lock(stateMutex());
        open_.erase(id);
    }
    emitSignal(QString::fromLatin1(notificationNames::kPath),
               QString::fromLatin1(notificationNames::kInterface),
               QString::fromLatin1(notificationNames::kNotificationClosed), {id, reason});
    notifyChanged();
}

}  // namespace quellmark::testing
