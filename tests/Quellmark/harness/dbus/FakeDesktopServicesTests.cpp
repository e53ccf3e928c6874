// The fakes, each on a private bus, called by a real client connection as the program's code
// will call them; doubles as the examples of their use.

#include "tests/Quellmark/harness/dbus/BusSignalRecorder.hpp"
#include "tests/Quellmark/harness/dbus/DesktopBus.hpp"
#include "tests/Quellmark/harness/dbus/DesktopServiceNames.hpp"
#include "tests/Quellmark/harness/dbus/FakeFileManager.hpp"
#include "tests/Quellmark/harness/dbus/FakeLogin1.hpp"
#include "tests/Quellmark/harness/dbus/FakeNetworkManager.hpp"
#include "tests/Quellmark/harness/dbus/FakeNotifications.hpp"
#include "tests/Quellmark/harness/dbus/FakePowerProfiles.hpp"
#include "tests/Quellmark/harness/dbus/FakeScreenSaver.hpp"
#include "tests/Quellmark/harness/dbus/FakeUPower.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QObject>

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <vector>

namespace quellmark::testing {
namespace {

namespace names = desktop;

QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

class DesktopServices : public ::testing::Test {
  protected:
    // A blocking call from the test thread: the fakes answer on their own thread.
    QDBusMessage call(const char* service, const QString& path, const char* interface,
                      const char* member, const QVariantList& arguments = {}) {
        auto message =
            QDBusMessage::createMethodCall(text(service), path, text(interface), text(member));
        message.setArguments(arguments);
        return client.call(message, QDBus::Block, static_cast<int>(kBusWait.count()));
    }
    QVariant read(const char* service, const QString& path, const char* interface,
                  const char* name) {
        const auto reply = call(service, path, names::properties::kInterface, "Get",
                                {text(interface), text(name)});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    BusSignalRecorder propertyChanges(const char* service, const QString& path) {
        return {client, text(service), path, text(names::properties::kInterface),
                text(names::properties::kChanged)};
    }

    DesktopBus bus;
    QDBusConnection client = bus.connect();
};

// The one changed property a PropertiesChanged message announces.
struct PropertyChange {
    QString interface;
    QVariantMap changed;
};
PropertyChange propertyChangeOf(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    return {arguments.value(0).toString(),
            qdbus_cast<QVariantMap>(arguments.value(1).value<QDBusArgument>())};
}

TEST_F(DesktopServices, TheBusStartsNoServiceAndForgetsAFakeThatWentAway) {
    const auto activatable = client.interface()->activatableServiceNames().value();
    EXPECT_EQ(activatable, QStringList{QStringLiteral("org.freedesktop.DBus")});

    const auto unowned = call(names::notifications::kService, text(names::notifications::kPath),
                              names::notifications::kInterface, "GetCapabilities");
    EXPECT_EQ(unowned.errorName(), text(names::errors::kServiceUnknown));

    {
        FakeScreenSaver screenSaver(bus);
        EXPECT_TRUE(client.interface()->isServiceRegistered(text(names::screensaver::kService)));
    }
    EXPECT_FALSE(client.interface()->isServiceRegistered(text(names::screensaver::kService)));
}

TEST_F(DesktopServices, NotificationsRecordWhatWasPostedAndAnswerAsTheService) {
    FakeNotifications notifications(
        bus, {QStringLiteral("actions"), QStringLiteral("body")},
        {.name = QStringLiteral("notifier"), .vendor = QStringLiteral("tests")});
    const auto path = text(names::notifications::kPath);
    const auto* iface = names::notifications::kInterface;

    const auto info = call(names::notifications::kService, path, iface, "GetServerInformation");
    EXPECT_EQ(info.arguments(), (QVariantList{QStringLiteral("notifier"), QStringLiteral("tests"),
                                              QStringLiteral("1.0"), QStringLiteral("1.2")}));
    const auto capabilities = call(names::notifications::kService, path, iface, "GetCapabilities");
    EXPECT_EQ(capabilities.arguments().value(0).toStringList(),
              (QStringList{QStringLiteral("actions"), QStringLiteral("body")}));

    const auto notify = [&](quint32 replaces, const QString& summary) {
        const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(2))},
                                {QStringLiteral("desktop-entry"), QStringLiteral("quellmark")}};
        const auto reply =
            call(names::notifications::kService, path, iface, "Notify",
                 {QStringLiteral("Quellmark"), replaces, QStringLiteral("quellmark"), summary,
                  QStringLiteral("3 updates"),
                  QStringList{QStringLiteral("default"), QStringLiteral("Open"),
                              QStringLiteral("update-all"), QStringLiteral("Update All")},
                  hints, qint32(-1)});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).toUInt();
    };
    EXPECT_EQ(notify(0, QStringLiteral("Updates available")), 1u);
    EXPECT_EQ(notify(0, QStringLiteral("Security updates")), 2u);
    EXPECT_EQ(notify(1, QStringLiteral("Updates available (4)")), 1u)
        << "a replacement keeps its id";

    const auto posted = notifications.posted();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].id, 1u);
    EXPECT_EQ(posted[0].appName, QStringLiteral("Quellmark"));
    EXPECT_EQ(posted[0].appIcon, QStringLiteral("quellmark"));
    EXPECT_EQ(posted[0].summary, QStringLiteral("Updates available"));
    EXPECT_EQ(posted[0].body, QStringLiteral("3 updates"));
    EXPECT_EQ(posted[0].actions.size(), 4);
    EXPECT_EQ(posted[0].hints.value(QStringLiteral("urgency")).toInt(), 2);
    EXPECT_EQ(posted[0].hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("quellmark"));
    EXPECT_EQ(posted[0].expireTimeout, -1);
    EXPECT_EQ(posted[0].sender, client.baseService());
    EXPECT_EQ(posted[2].replacesId, 1u);
    EXPECT_EQ(notifications.openIds(), (std::set<quint32>{1, 2}));
}

TEST_F(DesktopServices, FakesRefuseCallsTheRealServiceWouldRefuse) {
    FakeNotifications notifications(bus);
    FakeNetworkManager network(bus);
    const auto notificationsPath = text(names::notifications::kPath);
    const auto networkPath = text(names::networkmanager::kPath);
    struct Refusal {
        const char* what;
        QDBusMessage reply;
        const char* error;
    };
    const Refusal refusals[] = {
        {"Notify with a signed replaced id",
         call(names::notifications::kService, notificationsPath, names::notifications::kInterface,
              "Notify",
              {QStringLiteral("Quellmark"), qint32(0), QString(), QStringLiteral("s"), QString(),
               QStringList(), QVariantMap(), qint32(-1)}),
         names::errors::kInvalidArgs},
        {"a method the service does not have",
         call(names::notifications::kService, notificationsPath, names::notifications::kInterface,
              "Nonexistent"),
         names::errors::kUnknownMethod},
        {"writing a property",
         call(names::networkmanager::kService, networkPath, names::properties::kInterface, "Set",
              {text(names::networkmanager::kInterface), QStringLiteral("Metered"),
               QVariant::fromValue(QDBusVariant(uint(2)))}),
         names::errors::kPropertyReadOnly},
        {"a property the service does not have",
         call(names::networkmanager::kService, networkPath, names::properties::kInterface, "Get",
              {text(names::networkmanager::kInterface), QStringLiteral("Connectivity")}),
         names::errors::kUnknownProperty},
    };
    for (const auto& refusal : refusals) {
        EXPECT_EQ(refusal.reply.errorName(), text(refusal.error)) << refusal.what;
    }
    EXPECT_TRUE(notifications.posted().empty());
    ASSERT_EQ(notifications.calls(QStringLiteral("Notify")).size(), 1u)
        << "refused calls are recorded too";
    EXPECT_EQ(notifications.calls(QStringLiteral("Notify"))[0].signature,
              QStringLiteral("sisssasa{sv}i"));
    EXPECT_EQ(network.property(networkPath, text(names::networkmanager::kInterface),
                               QStringLiteral("Metered")),
              QVariant(names::networkmanager::kMeteredUnknown));
}

TEST_F(DesktopServices, ClosingANotificationAnnouncesTheReason) {
    FakeNotifications notifications(bus);
    BusSignalRecorder closed(
        client, text(names::notifications::kService), text(names::notifications::kPath),
        text(names::notifications::kInterface), text(names::notifications::kNotificationClosed));
    ASSERT_TRUE(closed.subscribed);
    const auto path = text(names::notifications::kPath);
    for (int i = 0; i < 2; ++i) {
        call(names::notifications::kService, path, names::notifications::kInterface, "Notify",
             {QStringLiteral("Quellmark"), quint32(0), QString(), QStringLiteral("s"), QString(),
              QStringList(), QVariantMap(), qint32(-1)});
    }
    call(names::notifications::kService, path, names::notifications::kInterface,
         "CloseNotification", {quint32(1)});
    // Closing one that is not shown announces nothing: the next signal is the dismissal.
    call(names::notifications::kService, path, names::notifications::kInterface,
         "CloseNotification", {quint32(1)});
    notifications.close(2, names::notifications::kClosedDismissed);

    ASSERT_TRUE(closed.waitFor(2));
    EXPECT_EQ(closed.messages[0].arguments(),
              (QVariantList{quint32(1), names::notifications::kClosedByCall}));
    EXPECT_EQ(closed.messages[1].arguments(),
              (QVariantList{quint32(2), names::notifications::kClosedDismissed}));
    EXPECT_TRUE(notifications.openIds().empty());
}

TEST_F(DesktopServices, AnActionCanComeFromTheServiceOrFromAnImpostor) {
    FakeNotifications notifications(bus);
    const auto owner =
        client.interface()->serviceOwner(text(names::notifications::kService)).value();
    ASSERT_EQ(owner, notifications.uniqueName());
    ASSERT_NE(notifications.impostorName(), owner);

    const auto path = text(names::notifications::kPath);
    const auto iface = text(names::notifications::kInterface);
    const auto member = text(names::notifications::kActionInvoked);
    BusSignalRecorder anyone(client, QString(), path, iface, member);
    BusSignalRecorder serviceOnly(client, text(names::notifications::kService), path, iface,
                                  member);
    ASSERT_TRUE(anyone.subscribed && serviceOnly.subscribed);

    notifications.invokeActionAsImpostor(7, QStringLiteral("update-all"));
    notifications.invokeAction(7, QStringLiteral("default"));

    ASSERT_TRUE(anyone.waitFor(2));
    EXPECT_EQ(anyone.messages[0].service(), notifications.impostorName());
    EXPECT_EQ(anyone.messages[0].arguments(),
              (QVariantList{quint32(7), QStringLiteral("update-all")}));
    EXPECT_EQ(anyone.messages[1].service(), owner);
    EXPECT_EQ(anyone.messages[1].arguments(),
              (QVariantList{quint32(7), QStringLiteral("default")}));

    // A subscription bound to the service's name never hears the impostor.
    ASSERT_TRUE(serviceOnly.waitFor(1));
    ASSERT_EQ(serviceOnly.messages.size(), 1u);
    EXPECT_EQ(serviceOnly.messages[0].service(), owner);
}

TEST_F(DesktopServices, Login1AnnouncesSleepAndShutdown) {
    FakeLogin1 login(bus);
    const auto path = text(names::login1::kPath);
    BusSignalRecorder prepareForSleep(client, text(names::login1::kService), path,
                            text(names::login1::kManagerInterface),
                            text(names::login1::kPrepareForSleep));
    BusSignalRecorder shutdown(client, text(names::login1::kService), path,
                               text(names::login1::kManagerInterface),
                               text(names::login1::kPrepareForShutdown));
    ASSERT_TRUE(prepareForSleep.subscribed && shutdown.subscribed);

    login.prepareForSleep(true);
    login.prepareForSleep(false);
    login.prepareForShutdown(true);

    ASSERT_TRUE(prepareForSleep.waitFor(2));
    EXPECT_EQ(prepareForSleep.messages[0].arguments(), QVariantList{true});
    EXPECT_EQ(prepareForSleep.messages[1].arguments(), QVariantList{false});
    ASSERT_TRUE(shutdown.waitFor(1));
    EXPECT_EQ(shutdown.messages[0].arguments(), QVariantList{true});
}

TEST_F(DesktopServices, Login1ReportsTheSessionsActivityAndIdleness) {
    FakeLogin1 login(bus);
    const auto managerPath = text(names::login1::kPath);
    const auto* manager = names::login1::kManagerInterface;
    const auto* session = names::login1::kSessionInterface;

    const auto byId = call(names::login1::kService, managerPath, manager, "GetSession",
                           {text(names::login1::kCallersSession)});
    const auto sessionPath = byId.arguments().value(0).value<QDBusObjectPath>().path();
    EXPECT_EQ(sessionPath, FakeLogin1::sessionPath());
    const auto byPid = call(names::login1::kService, managerPath, manager, "GetSessionByPID",
                            {quint32(::getpid())});
    EXPECT_EQ(byPid.arguments().value(0).value<QDBusObjectPath>().path(), sessionPath);
    EXPECT_EQ(
        call(names::login1::kService, managerPath, manager, "GetSession", {QStringLiteral("c99")})
            .errorName(),
        text(names::login1::kNoSuchSession));

    EXPECT_EQ(read(names::login1::kService, sessionPath, session, "Active"), QVariant(true));
    EXPECT_EQ(read(names::login1::kService, sessionPath, session, "IdleHint"), QVariant(false));

    auto changes = propertyChanges(names::login1::kService, sessionPath);
    login.setSessionActive(false);
    login.setIdle(true, 1'700'000'000'000'000, 5'000'000);
    ASSERT_TRUE(changes.waitFor(2));
    const auto active = propertyChangeOf(changes.messages[0]);
    EXPECT_EQ(active.interface, text(session));
    EXPECT_EQ(active.changed, (QVariantMap{{QStringLiteral("Active"), false}}));
    const auto idle = propertyChangeOf(changes.messages[1]);
    EXPECT_EQ(idle.changed.value(QStringLiteral("IdleHint")), QVariant(true));
    EXPECT_EQ(idle.changed.value(QStringLiteral("IdleSinceHint")).toULongLong(),
              1'700'000'000'000'000ull);

    EXPECT_EQ(read(names::login1::kService, sessionPath, session, "Active"), QVariant(false));
    const auto since = read(names::login1::kService, sessionPath, session, "IdleSinceHint");
    EXPECT_EQ(since.metaType(), QMetaType::fromType<qulonglong>()) << "D-Bus type t";
    EXPECT_EQ(since.toULongLong(), 1'700'000'000'000'000ull);
    EXPECT_EQ(
        read(names::login1::kService, sessionPath, session, "IdleSinceHintMonotonic").toULongLong(),
        5'000'000ull);
    EXPECT_EQ(read(names::login1::kService, managerPath, manager, "IdleHint"), QVariant(true));
}

std::vector<Login1Inhibitor> listInhibitors(const QDBusMessage& reply) {
    std::vector<Login1Inhibitor> listed;
    const auto all = qdbus_cast<QList<Login1Inhibitor>>(reply.arguments().value(0));
    listed.assign(all.begin(), all.end());
    return listed;
}

TEST_F(DesktopServices, Login1InhibitorsAreHeldUntilTheDescriptorIsClosed) {
    FakeLogin1 login(bus);
    const auto path = text(names::login1::kPath);
    const auto* manager = names::login1::kManagerInterface;
    const Login1Inhibitor player{text(names::login1::kWhatIdle),
                                 QStringLiteral("Video Player"),
                                 QStringLiteral("Playing"),
                                 text(names::login1::kModeBlock),
                                 1000,
                                 4242};
    login.addInhibitor(player);

    const Login1Inhibitor ours{text(names::login1::kWhatSleep),
                               QStringLiteral("Quellmark"),
                               QStringLiteral("Finishing an update"),
                               text(names::login1::kModeDelay),
                               ::getuid(),
                               quint32(::getpid())};
    {
        const auto reply = call(names::login1::kService, path, manager, "Inhibit",
                                {ours.what, ours.who, ours.why, ours.mode});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        const auto lock = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
        EXPECT_TRUE(lock.isValid());
        EXPECT_EQ(login.heldInhibitors(), std::vector<Login1Inhibitor>{ours});
        EXPECT_EQ(listInhibitors(call(names::login1::kService, path, manager, "ListInhibitors")),
                  (std::vector<Login1Inhibitor>{player, ours}));
    }
    // The reply and the descriptor are gone: the lock is released.
    EXPECT_TRUE(login.waitUntil([&] { return login.heldInhibitors().empty(); }));
    EXPECT_EQ(listInhibitors(call(names::login1::kService, path, manager, "ListInhibitors")),
              std::vector<Login1Inhibitor>{player});

    EXPECT_EQ(call(names::login1::kService, path, manager, "Inhibit",
                   {ours.what, ours.who, ours.why, QStringLiteral("forever")})
                  .errorName(),
              text(names::errors::kInvalidArgs));
}

TEST_F(DesktopServices, UPowerReportsMainsAndBattery) {
    FakeUPower power(bus);
    const auto root = text(names::upower::kPath);
    const auto* upower = names::upower::kInterface;
    const auto* device = names::upower::kDeviceInterface;

    const auto display = call(names::upower::kService, root, upower, "GetDisplayDevice");
    const auto displayPath = display.arguments().value(0).value<QDBusObjectPath>().path();
    EXPECT_EQ(displayPath, text(names::upower::kDisplayDevicePath));
    EXPECT_EQ(read(names::upower::kService, root, upower, "OnBattery"), QVariant(false));
    EXPECT_EQ(read(names::upower::kService, displayPath, device, "IsPresent"), QVariant(false));
    const auto none = call(names::upower::kService, root, upower, "EnumerateDevices");
    EXPECT_TRUE(qdbus_cast<QList<QDBusObjectPath>>(none.arguments().value(0)).isEmpty());

    auto rootChanges = propertyChanges(names::upower::kService, root);
    auto displayChanges = propertyChanges(names::upower::kService, displayPath);
    power.setBattery(
        FakeUPower::Battery{.percentage = 19.5, .state = names::upower::kStateDischarging});
    power.setOnBattery(true);
    ASSERT_TRUE(rootChanges.waitFor(1));
    EXPECT_EQ(propertyChangeOf(rootChanges.messages[0]).changed,
              (QVariantMap{{QStringLiteral("OnBattery"), true}}));
    ASSERT_TRUE(displayChanges.waitFor(1));
    EXPECT_EQ(
        propertyChangeOf(displayChanges.messages[0]).changed.value(QStringLiteral("Percentage")),
        QVariant(19.5));

    EXPECT_EQ(read(names::upower::kService, root, upower, "OnBattery"), QVariant(true));
    EXPECT_EQ(read(names::upower::kService, displayPath, device, "Percentage"), QVariant(19.5));
    EXPECT_EQ(read(names::upower::kService, displayPath, device, "State"),
              QVariant(names::upower::kStateDischarging));
    EXPECT_EQ(read(names::upower::kService, displayPath, device, "Type"),
              QVariant(names::upower::kTypeBattery));
    const auto batteries = call(names::upower::kService, root, upower, "EnumerateDevices");
    const auto listed = qdbus_cast<QList<QDBusObjectPath>>(batteries.arguments().value(0));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].path(), text(names::upower::kBatteryPath));
    EXPECT_EQ(read(names::upower::kService, listed[0].path(), device, "Percentage"),
              QVariant(19.5));
}

TEST_F(DesktopServices, PowerProfileAndMeteredNetworkAnnounceTheirChanges) {
    FakePowerProfiles profiles(bus);
    FakeNetworkManager network(bus);
    const auto profilesPath = text(names::powerprofiles::kPath);
    const auto networkPath = text(names::networkmanager::kPath);
    EXPECT_EQ(read(names::powerprofiles::kService, profilesPath, names::powerprofiles::kInterface,
                   "ActiveProfile"),
              QVariant(text(names::powerprofiles::kBalanced)));
    EXPECT_EQ(read(names::networkmanager::kService, networkPath, names::networkmanager::kInterface,
                   "Metered"),
              QVariant(names::networkmanager::kMeteredUnknown));

    auto profileChanges = propertyChanges(names::powerprofiles::kService, profilesPath);
    auto networkChanges = propertyChanges(names::networkmanager::kService, networkPath);
    profiles.setActiveProfile(text(names::powerprofiles::kPowerSaver));
    network.setMetered(names::networkmanager::kMeteredGuessYes);

    ASSERT_TRUE(profileChanges.waitFor(1));
    EXPECT_EQ(
        propertyChangeOf(profileChanges.messages[0]).changed,
        (QVariantMap{{QStringLiteral("ActiveProfile"), text(names::powerprofiles::kPowerSaver)}}));
    ASSERT_TRUE(networkChanges.waitFor(1));
    EXPECT_EQ(propertyChangeOf(networkChanges.messages[0]).interface,
              text(names::networkmanager::kInterface));
    EXPECT_EQ(read(names::networkmanager::kService, networkPath, names::networkmanager::kInterface,
                   "Metered"),
              QVariant(names::networkmanager::kMeteredGuessYes));

    // Introspection describes the property (QDBusInterface is not used: Qt 6.4 leaks its
    // parsed description).
    const auto described = call(names::networkmanager::kService, networkPath,
                                "org.freedesktop.DBus.Introspectable", "Introspect");
    EXPECT_TRUE(described.arguments().value(0).toString().contains(
        QStringLiteral(R"(<property name="Metered" type="u" access="read"/>)")));
}

TEST_F(DesktopServices, FileManagerRecordsWhatItWasAskedToShow) {
    FakeFileManager fileManager(bus);
    const auto path = text(names::filemanager::kPath);
    const QStringList item{QStringLiteral("file:///Applications/Some%20App.app")};
    // Sent without waiting for an answer, as a client that does not care would.
    for (const char* method : {"ShowItems", "ShowFolders", "ShowItemProperties"}) {
        auto message =
            QDBusMessage::createMethodCall(text(names::filemanager::kService), path,
                                           text(names::filemanager::kInterface), text(method));
        message.setArguments({item, QStringLiteral("startup-1")});
        message.setAutoStartService(false);
        ASSERT_TRUE(client.send(message));
    }
    ASSERT_TRUE(fileManager.waitForCalls(QStringLiteral("ShowItemProperties")));
    const auto requests = fileManager.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, QStringLiteral("ShowItems"));
    EXPECT_EQ(requests[1].method, QStringLiteral("ShowFolders"));
    EXPECT_EQ(requests[2].method, QStringLiteral("ShowItemProperties"));
    for (const auto& request : requests) {
        EXPECT_EQ(request.uris, item) << request.method.toStdString();
        EXPECT_EQ(request.startupId, QStringLiteral("startup-1"));
    }
    EXPECT_EQ(fileManager.calls()[0].sender, client.baseService());
}

TEST_F(DesktopServices, ScreenSaverAnnouncesWhenItStartsAndStops) {
    FakeScreenSaver screenSaver(bus);
    const auto path = text(names::screensaver::kPath);
    BusSignalRecorder changes(client, text(names::screensaver::kService), path,
                              text(names::screensaver::kInterface),
                              text(names::screensaver::kActiveChanged));
    ASSERT_TRUE(changes.subscribed);
    const auto active = [&] {
        return call(names::screensaver::kService, path, names::screensaver::kInterface, "GetActive")
            .arguments()
            .value(0);
    };
    EXPECT_EQ(active(), QVariant(false));

    screenSaver.setActive(true);
    EXPECT_EQ(active(), QVariant(true));
    screenSaver.setActive(false);
    ASSERT_TRUE(changes.waitFor(2));
    EXPECT_EQ(changes.messages[0].arguments(), QVariantList{true});
    EXPECT_EQ(changes.messages[1].arguments(), QVariantList{false});
    EXPECT_EQ(screenSaver.calls(QStringLiteral("GetActive")).size(), 2u);
}

}  // namespace
}  // namespace quellmark::testing
