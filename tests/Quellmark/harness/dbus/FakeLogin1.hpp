#pragma once
// The login manager on a test bus: the system going to sleep or shutting down (PrepareForSleep,
// PrepareForShutdown), the person's session (Active, the idle hints), and inhibitor locks — both
// those other programs hold (ListInhibitors) and those a client takes with Inhibit, which stay
// held exactly while the client keeps the descriptor it got open.
//
// The real service is on the system bus; code under test gets this bus's connection in its place.

#include "tests/Quellmark/harness/dbus/FakeDBusService.hpp"

#include <QDBusArgument>
#include <QMetaType>
#include <QSocketNotifier>
#include <QString>

#include <vector>

namespace quellmark::testing {

/// One entry of ListInhibitors (what, who, why, mode, uid, pid).
struct Login1Inhibitor {
    QString what;  // colon-separated: "sleep", "shutdown", "idle", …
    QString who;
    QString why;
    QString mode;  // "block" or "delay"
    quint32 uid = 0;
    quint32 pid = 0;
    bool operator==(const Login1Inhibitor&) const = default;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Login1Inhibitor& inhibitor);
const QDBusArgument& operator>>(const QDBusArgument& argument, Login1Inhibitor& inhibitor);

class FakeLogin1 final : public FakeDBusService {
  public:
    /// The session starts active and not idle.
    explicit FakeLogin1(DesktopBus& bus);
    ~FakeLogin1() override;

    /// The object path of the person's session (what GetSession("auto") answers).
    static QString sessionPath();

    void prepareForSleep(bool starting);
    void prepareForShutdown(bool starting);
    /// Sets the session's Active property and announces the change.
    void setSessionActive(bool active);
    /// Sets IdleHint, IdleSinceHint (µs since the epoch) and IdleSinceHintMonotonic (µs of the
    /// monotonic clock) on the session and the manager, and announces the change.
    void setIdle(bool idle, quint64 sinceRealtimeUs, quint64 sinceMonotonicUs);
    /// A lock held by another program, listed by ListInhibitors until removed.
    void addInhibitor(const Login1Inhibitor& inhibitor);
    void clearInhibitors();

    /// Locks taken with Inhibit whose descriptor is still open somewhere, in the order taken.
    std::vector<Login1Inhibitor> heldInhibitors() const;

  private:
    struct Taken {
        Login1Inhibitor inhibitor;
        int readEnd;  // sees end-of-file once every copy of the client's descriptor is closed
        QSocketNotifier* watch;  // lives on the service thread
    };
    QVariantList inhibit(const QDBusMessage& call);
    bool stillHeld(const Taken& taken) const;
    void setIdleOn(const QString& path, const QString& interface, bool idle, quint64 realtime,
                   quint64 monotonic);

    std::vector<Login1Inhibitor> others_;  // guarded by stateMutex()
    std::vector<Taken> taken_;
};

}  // namespace quellmark::testing

Q_DECLARE_METATYPE(quellmark::testing::Login1Inhibitor)
