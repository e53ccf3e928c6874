#include "tests/Quellmark/harness/PrivateBus.hpp"

#include <QStringList>

namespace quellmark::testing {

PrivateBus::PrivateBus() {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(10000)) {
        return;
    }
    while (daemon_.state() == QProcess::Running && !daemon_.canReadLine()) {
        daemon_.waitForReadyRead(10000);
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
    daemon_.kill();
    daemon_.waitForFinished(5000);
}

}  // namespace quellmark::testing
