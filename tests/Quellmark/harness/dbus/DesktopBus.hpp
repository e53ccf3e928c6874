#pragma once
// A private D-Bus message bus for one test: its own dbus-daemon on a socket in a temporary folder,
// with no activatable services, so a test never reaches (or starts) a service of the desktop of
// whoever runs it, and runs the same whether or not the shell has a session bus.
//
// The fakes of the desktop services (FakeNotifications, FakeLogin1, …) stand on it; the code under
// test gets `address()` or a `connect()`ed connection in place of the session or system bus.
// The fakes answer on a service thread of the bus, so code under test may make blocking calls
// from the test thread without a deadlock.
//
// Thread contract: create, use and destroy on the test thread (the one running Qt's event loop).
// Fakes standing on the bus are destroyed before it (declare them after it).

#include "tests/support/TempDir.hpp"

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace quellmark::testing {

/// How long a test waits for a bus event before it fails: generous, for a loaded machine. Waits
/// end as soon as the event arrives; this is a guard, never a measured time.
inline constexpr std::chrono::milliseconds kBusWait{15000};

class DesktopBus {
  public:
    /// Starts the daemon; throws std::runtime_error when it cannot.
    DesktopBus();
    ~DesktopBus();
    DesktopBus(const DesktopBus&) = delete;
    DesktopBus& operator=(const DesktopBus&) = delete;

    /// The bus address ("unix:path=…"), for code that opens its own connection.
    const QString& address() const { return address_; }

    /// A new connection of its own (another program, as far as the bus can tell); closed when
    /// the bus is destroyed. Throws when it cannot connect.
    QDBusConnection connect();

    /// Runs `work` on the service thread and returns when it has run.
    void onServiceThread(const std::function<void()>& work);
    QThread& serviceThread() { return serviceThread_; }

  private:
    TempDir dir_;
    QProcess daemon_;
    QString address_;
    QThread serviceThread_;
    std::unique_ptr<QObject> serviceContext_;  // lives on the service thread
    std::vector<QString> connectionNames_;
};

/// The non-template part of waitForCondition: `subscribe` connects the event to `recheck`.
bool runLoopUntil(
    const std::function<QMetaObject::Connection(QObject& context, std::function<void()> recheck)>&
        subscribe,
    const std::function<bool()>& condition, std::chrono::milliseconds timeout);

/// Runs a local event loop until `condition()` holds, testing it again each time `sender` emits
/// `signal` (from any thread), or until `timeout`. Returns the condition's last answer.
template <class Sender, class Signal>
bool waitForCondition(const Sender* sender, Signal signal, const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = kBusWait) {
    return runLoopUntil(
        [&](QObject& context, std::function<void()> recheck) {
            return QObject::connect(
                sender, signal, &context, [recheck] { recheck(); }, Qt::QueuedConnection);
        },
        condition, timeout);
}

}  // namespace quellmark::testing
