#include "tests/Quellmark/harness/dbus/FakeLogin1.hpp"

#include "tests/Quellmark/harness/dbus/DesktopServiceNames.hpp"

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quellmark::testing {

namespace {

namespace login1Names = desktop::login1;

constexpr char kSessionId[] = "c1";

constexpr char kManagerXml[] = R"xml(<interface name="org.freedesktop.login1.Manager">
<method name="GetSession"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
<method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
<method name="ListInhibitors"><arg type="a(ssssuu)" direction="out"/></method>
<method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="h" direction="out"/></method>
<signal name="PrepareForSleep"><arg type="b"/></signal>
<signal name="PrepareForShutdown"><arg type="b"/></signal>
<property name="IdleHint" type="b" access="read"/>
<property name="IdleSinceHint" type="t" access="read"/>
<property name="IdleSinceHintMonotonic" type="t" access="read"/>
</interface>
)xml";

constexpr char kSessionXml[] = R"xml(<interface name="org.freedesktop.login1.Session">
<property name="Id" type="s" access="read"/>
<property name="Active" type="b" access="read"/>
<property name="IdleHint" type="b" access="read"/>
<property name="IdleSinceHint" type="t" access="read"/>
<property name="IdleSinceHintMonotonic" type="t" access="read"/>
</interface>
)xml";

// The bus daemon's word on a peer's credentials (0 when it has none).
quint32 askBus(const QDBusConnection& connection, const char* member, const QString& peer) {
    auto question = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(member));
    question.setArguments({peer});
    return connection.call(question, QDBus::Block).arguments().value(0).toUInt();
}

QString manager() {
    return QString::fromLatin1(login1Names::kManagerInterface);
}
QString managerPath() {
    return QString::fromLatin1(login1Names::kPath);
}
QString sessionInterface() {
    return QString::fromLatin1(login1Names::kSessionInterface);
}

}  // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const Login1Inhibitor& inhibitor) {
    argument.beginStructure();
    argument << inhibitor.what << inhibitor.who << inhibitor.why << inhibitor.mode << inhibitor.uid
             << inhibitor.pid;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Login1Inhibitor& inhibitor) {
    argument.beginStructure();
    argument >> inhibitor.what >> inhibitor.who >> inhibitor.why >> inhibitor.mode >>
        inhibitor.uid >> inhibitor.pid;
    argument.endStructure();
    return argument;
}

QString FakeLogin1::sessionPath() {
    return QString::fromLatin1(login1Names::kSessionPathPrefix) + QString::fromLatin1(kSessionId);
}

FakeLogin1::FakeLogin1(DesktopBus& bus)
    : FakeDBusService(bus, QString::fromLatin1(login1Names::kService)) {
    qDBusRegisterMetaType<Login1Inhibitor>();
    qDBusRegisterMetaType<QList<Login1Inhibitor>>();

    addInterface(managerPath(), manager(), QString::fromLatin1(kManagerXml));
    addInterface(sessionPath(), sessionInterface(), QString::fromLatin1(kSessionXml));

    const auto session = [](const QDBusMessage&) -> QVariantList {
        return {QVariant::fromValue(QDBusObjectPath(sessionPath()))};
    };
    addMethod(
        managerPath(), manager(), QStringLiteral("GetSession"), QStringLiteral("s"),
        [session](const QDBusMessage& call) -> QVariantList {
            const auto id = call.arguments().value(0).toString();
            if (id != QLatin1String(login1Names::kCallersSession) &&
                id != QLatin1String(kSessionId)) {
                throw DBusErrorReply(QString::fromLatin1(login1Names::kNoSuchSession),
                                     QStringLiteral("No session '%1' known").arg(id));
            }
            return session(call);
        });
    addMethod(managerPath(), manager(), QStringLiteral("GetSessionByPID"), QStringLiteral("u"),
              session);
    addMethod(managerPath(), manager(), QStringLiteral("ListInhibitors"), QString(),
              [this](const QDBusMessage&) -> QVariantList {
                  std::lock_guard lock(stateMutex());
                  QList<Login1Inhibitor> all(others_.begin(), others_.end());
                  for (const auto& taken : taken_) {
                      if (stillHeld(taken)) {
                          all.push_back(taken.inhibitor);
                      }
                  }
                  return {QVariant::fromValue(all)};
              });
    addMethod(managerPath(), manager(), QStringLiteral("Inhibit"), QStringLiteral("ssss"),
              [this](const QDBusMessage& call) { return inhibit(call); });

    setIdleOn(managerPath(), manager(), false, 0, 0);
    setProperty(sessionPath(), sessionInterface(), QStringLiteral("Id"),
                QString::fromLatin1(kSessionId));
    setProperty(sessionPath(), sessionInterface(), QStringLiteral("Active"), true);
    setIdleOn(sessionPath(), sessionInterface(), false, 0, 0);
    start();
}

FakeLogin1::~FakeLogin1() {
    stop();
    bus().onServiceThread([this] {
        for (const auto& taken : taken_) {
            delete taken.watch;
        }
    });
    for (const auto& taken : taken_) {
        ::close(taken.readEnd);
    }
}

QVariantList FakeLogin1::inhibit(const QDBusMessage& call) {
    const auto a = call.arguments();
    Login1Inhibitor inhibitor{a.value(0).toString(), a.value(1).toString(), a.value(2).toString(),
                              a.value(3).toString()};
    if (inhibitor.mode != QLatin1String(login1Names::kModeBlock) &&
        inhibitor.mode != QLatin1String(login1Names::kModeDelay)) {
        throw DBusErrorReply(QString::fromLatin1(desktop::errors::kInvalidArgs),
                             QStringLiteral("Unknown inhibitor mode ") + inhibitor.mode);
    }
    inhibitor.uid = askBus(connection(), "GetConnectionUnixUser", call.service());
    inhibitor.pid = askBus(connection(), "GetConnectionUnixProcessID", call.service());

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw DBusErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                             QString::fromLocal8Bit(std::strerror(errno)));
    }
    // The reply carries a copy of the write end; the client's copies are then the only ones.
    QDBusUnixFileDescriptor handed(ends[1]);
    ::close(ends[1]);
    // Made on the service thread, which watches the read end for as long as the fake lives.
    auto* watch = new QSocketNotifier(ends[0], QSocketNotifier::Read);
    QObject::connect(watch, &QSocketNotifier::activated, watch, [this, watch] {
        watch->setEnabled(false);  // end-of-file stays readable; once is enough
        notifyChanged();
    });
    {
        std::lock_guard lock(stateMutex());
        taken_.push_back({inhibitor, ends[0], watch});
    }
    return {QVariant::fromValue(handed)};
}

bool FakeLogin1::stillHeld(const Taken& taken) const {
    pollfd watched{taken.readEnd, POLLIN, 0};
    return ::poll(&watched, 1, 0) == 0;
}

std::vector<Login1Inhibitor> FakeLogin1::heldInhibitors() const {
    std::lock_guard lock(stateMutex());
    std::vector<Login1Inhibitor> held;
    for (const auto& taken : taken_) {
        if (stillHeld(taken)) {
            held.push_back(taken.inhibitor);
        }
    }
    return held;
}

void FakeLogin1::prepareForSleep(bool starting) {
    emitSignal(managerPath(), manager(), QString::fromLatin1(login1Names::kPrepareForSleep),
               {starting});
}

void FakeLogin1::prepareForShutdown(bool starting) {
    emitSignal(managerPath(), manager(), QString::fromLatin1(login1Names::kPrepareForShutdown),
               {starting});
}

void FakeLogin1::setSessionActive(bool active) {
    setProperty(sessionPath(), sessionInterface(), QStringLiteral("Active"), active);
}

void FakeLogin1::setIdle(bool idle, quint64 sinceRealtimeUs, quint64 sinceMonotonicUs) {
    setIdleOn(sessionPath(), sessionInterface(), idle, sinceRealtimeUs, sinceMonotonicUs);
    setIdleOn(managerPath(), manager(), idle, sinceRealtimeUs, sinceMonotonicUs);
}

void FakeLogin1::setIdleOn(const QString& path, const QString& interface, bool idle,
                           quint64 realtime, quint64 monotonic) {
    setProperties(path, interface,
                  {{QStringLiteral("IdleHint"), idle},
                   {QStringLiteral("IdleSinceHint"), QVariant::fromValue(realtime)},
                   {QStringLiteral("IdleSinceHintMonotonic"), QVariant::fromValue(monotonic)}});
}

void FakeLogin1::addInhibitor(const Login1Inhibitor& inhibitor) {
    {
        std::lock_guard lock(stateMutex());
        others_.push_back(inhibitor);
    }
    notifyChanged();
}

void FakeLogin1::clearInhibitors() {
    {
        std::lock_guard lock(stateMutex());
        others_.clear();
    }
    notifyChanged();
}

}  // namespace quellmark::testing
