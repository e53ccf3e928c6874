#pragma once
// A client-side helper of the fake services' own tests, in a header so that Qt's moc reads it here
// and the test files can be joined.

#include "tests/Quellmark/harness/dbus/DesktopBus.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <cstddef>
#include <vector>

namespace quellmark::testing {

// Records the signals that one subscription of a client delivers, as whole messages, so a test
// sees who sent each.
class BusSignalRecorder final : public QObject {
    Q_OBJECT
  public:
    BusSignalRecorder(QDBusConnection connection, const QString& service, const QString& path,
                      const QString& interface, const QString& name) {
        subscribed =
            connection.connect(service, path, interface, name, this, SLOT(take(QDBusMessage)));
    }
    bool waitFor(std::size_t count) {
        return waitForCondition(this, &BusSignalRecorder::arrived,
                                [&] { return messages.size() >= count; });
    }
    bool subscribed = false;
    std::vector<QDBusMessage> messages;

  Q_SIGNALS:
    void arrived();

  private Q_SLOTS:
    void take(const QDBusMessage& message) {
        messages.push_back(message);
        Q_EMIT arrived();
    }
};

}  // namespace quellmark::testing
