#pragma once
// The common part of the fake desktop services: one bus name on a connection of its own (as a
// separate program would have), objects answering the methods a fake declares and the standard
// property interface, a log of every call received, and the signals a test makes it send.
//
// A call whose argument types differ from the declared signature is answered InvalidArgs, an
// undeclared method UnknownMethod, a write of a property PropertyReadOnly: the fakes are strict,
// so a client that sends the wrong types fails its test instead of passing against a lenient
// stand-in.
//
// Thread contract: a fake is created, read and destroyed on the test thread; its methods are
// answered on the bus's service thread. The call log and the properties are guarded by the
// fake's own mutex; subclasses guard their state with `stateMutex()`. `changes()` emits (on the
// service thread or the test thread) after every call received and every state change, which is
// what `waitUntil` waits on.

#include "tests/Quellmark/harness/dbus/DesktopBus.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quellmark::testing {

/// One method call a fake received.
struct RecordedCall {
    QString sender;  // the caller's unique bus name
    QString path;
    QString interface;
    QString member;
    QString signature;
    QVariantList arguments;  // as QtDBus decoded them (containers stay QDBusArgument)
};

/// Thrown by a method handler to answer with a D-Bus error.
struct DBusErrorReply : std::runtime_error {
    DBusErrorReply(QString errorName, const QString& message)
        : std::runtime_error(message.toStdString()), name(std::move(errorName)) {}
    QString name;
};

class FakeServiceChanges : public QObject {
    Q_OBJECT
  Q_SIGNALS:
    void changed();
};

class FakeDBusService {
  public:
    virtual ~FakeDBusService();
    FakeDBusService(const FakeDBusService&) = delete;
    FakeDBusService& operator=(const FakeDBusService&) = delete;

    /// The well-known name it owns, and its connection's unique name (the genuine sender of
    /// its signals).
    const QString& serviceName() const { return serviceName_; }
    QString uniqueName() const;

    std::vector<RecordedCall> calls() const;
    /// The calls of one method (any interface), in order.
    std::vector<RecordedCall> calls(const QString& member) const;
    void clearCalls();
    /// Waits until `count` calls of `member` have arrived in all.
    bool waitForCalls(const QString& member, std::size_t count = 1,
                      std::chrono::milliseconds timeout = kBusWait);
    /// Waits, on an event loop, until `condition()` holds.
    bool waitUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds timeout = kBusWait);

    /// Sends a signal from the fake's own connection.
    void emitSignal(const QString& path, const QString& interface, const QString& member,
                    const QVariantList& arguments) const;

    /// A property's current value (invalid when it has none).
    QVariant property(const QString& path, const QString& interface, const QString& name) const;

    FakeServiceChanges& changes() { return *changes_; }

  protected:
    /// Returns a method's output arguments. Runs on the service thread; throw DBusErrorReply to
    /// answer with an error.
    using Handler = std::function<QVariantList(const QDBusMessage& call)>;

    FakeDBusService(DesktopBus& bus, QString serviceName);

    /// Declares before `start()`: an object's interface (with its introspection XML fragment)
    /// and one of its methods with the signature of its input arguments.
    void addInterface(const QString& path, const QString& interface, const QString& xml);
    void addMethod(const QString& path, const QString& interface, const QString& member,
                   const QString& inputSignature, Handler handler);
    /// Sets a property; when `announce`, sends PropertiesChanged with the new value.
    void setProperty(const QString& path, const QString& interface, const QString& name,
                     const QVariant& value, bool announce = true);
    /// Sets several properties of one interface, announced in one PropertiesChanged.
    void setProperties(const QString& path, const QString& interface, const QVariantMap& values,
                       bool announce = true);

    /// Registers the objects, then the name. Call at the end of the subclass's constructor.
    void start();
    /// Releases the name and the objects and waits for a method still being answered. The
    /// subclass's destructor calls it before its members go.
    void stop();

    void notifyChanged() const;
    std::mutex& stateMutex() const { return stateMutex_; }
    DesktopBus& bus() const { return bus_; }
    const QDBusConnection& connection() const { return connection_; }

  private:
    class Endpoint;
    struct Method {
        QString inputSignature;
        Handler handler;
    };
    struct Object {
        std::map<QString, QString> introspection;               // interface → XML fragment
        std::map<std::pair<QString, QString>, Method> methods;  // (interface, member)
        std::map<QString, QVariantMap> properties;              // interface → name → value
    };

    void dispatch(const QDBusMessage& call);
    QVariantList answerProperties(const QString& path, const QDBusMessage& call);
    QString introspect(const QString& path) const;

    DesktopBus& bus_;
    QString serviceName_;
    QDBusConnection connection_;
    std::map<QString, Object> objects_;  // by path; the set of paths and methods is fixed at start
    std::vector<Endpoint*> endpoints_;   // live on the service thread
    bool started_ = false;
    std::unique_ptr<FakeServiceChanges> changes_;
    mutable std::mutex mutex_;  // guards the log and the property values
    std::vector<RecordedCall> calls_;
    mutable std::mutex stateMutex_;
};

}  // namespace quellmark::testing
