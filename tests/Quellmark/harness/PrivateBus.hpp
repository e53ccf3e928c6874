#pragma once
// A private message bus for a test, so D-Bus tests never reach the desktop of whoever runs them.
// `address()` is empty when dbus-daemon did not start.

#include <QProcess>
#include <QString>

namespace quellmark::testing {

class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return address_; }

  private:
    QProcess daemon_;
    QString address_;
};

}  // namespace quellmark::testing
