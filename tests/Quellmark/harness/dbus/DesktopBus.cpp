#include "tests/Quellmark/harness/dbus/DesktopBus.hpp"

#include <QDBusError>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <string>

namespace quellmark::testing {

namespace {

// No <servicedir>: a name nobody owns is answered "unknown" at once, never started from the
// desktop's service files. The policy is the ordinary session bus's: anyone may own any name.
constexpr char kBusConfig[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

std::atomic<int> connectionCounter{0};

}  // namespace

DesktopBus::DesktopBus() {
    std::string config = kBusConfig;
    config.replace(config.find("@SOCKET@"), 8, (dir_ / "bus").string());
    const auto configFile = dir_.write("bus.conf", config);

    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + QString::fromStdString(configFile.string()),
                   QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                   QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(static_cast<int>(kBusWait.count()))) {
        throw std::runtime_error("dbus-daemon did not start: " +
                                 daemon_.errorString().toStdString());
    }
    // The daemon prints its address once it listens.
    while (!daemon_.canReadLine() && daemon_.state() == QProcess::Running &&
           daemon_.waitForReadyRead(static_cast<int>(kBusWait.count()))) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty()) {
        const auto said = daemon_.readAllStandardError().toStdString();
        daemon_.kill();
        daemon_.waitForFinished();
        throw std::runtime_error("dbus-daemon gave no address: " + said);
    }

    serviceThread_.setObjectName(QStringLiteral("fake desktop services"));
    serviceThread_.start();
    serviceContext_ = std::make_unique<QObject>();
    serviceContext_->moveToThread(&serviceThread_);
}

DesktopBus::~DesktopBus() {
    for (const auto& name : connectionNames_) {
        QDBusConnection::disconnectFromBus(name);
    }
    // The context is deleted on its own thread, then the thread ends.
    auto* context = serviceContext_.release();
    QMetaObject::invokeMethod(
        context, [context] { delete context; }, Qt::BlockingQueuedConnection);
    serviceThread_.quit();
    serviceThread_.wait();
    daemon_.terminate();
    if (!daemon_.waitForFinished(static_cast<int>(kBusWait.count()))) {
        daemon_.kill();
        daemon_.waitForFinished();
    }
}

QDBusConnection DesktopBus::connect() {
    const auto name = QStringLiteral("quellmark-test-bus-%1").arg(++connectionCounter);
    connectionNames_.push_back(name);
    auto connection = QDBusConnection::connectToBus(address_, name);
    if (!connection.isConnected()) {
        throw std::runtime_error("could not connect to the test bus: " +
                                 connection.lastError().message().toStdString());
    }
    return connection;
}

void DesktopBus::onServiceThread(const std::function<void()>& work) {
    QMetaObject::invokeMethod(
        serviceContext_.get(), [&work] { work(); }, Qt::BlockingQueuedConnection);
}

bool runLoopUntil(
    const std::function<QMetaObject::Connection(QObject& context, std::function<void()> recheck)>&
        subscribe,
    const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QEventLoop loop;
    // Subscribe before the first test, so an event between the two is not lost.
    const auto connection = subscribe(loop, [&] {
        if (condition()) {
            loop.quit();
        }
    });
    if (condition()) {
        QObject::disconnect(connection);
        return true;
    }
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(timeout);
    loop.exec();
    QObject::disconnect(connection);
    return condition();
}

}  // namespace quellmark::testing
