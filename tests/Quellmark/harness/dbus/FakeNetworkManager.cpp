#include "tests/Quellmark/harness/dbus/FakeNetworkManager.hpp"

#include "tests/Quellmark/harness/dbus/DesktopServiceNames.hpp"

namespace quellmark::testing {

namespace {

namespace names = desktop::networkmanager;

constexpr char kXml[] = R"xml(<interface name="org.freedesktop.NetworkManager">
<property name="Metered" type="u" access="read"/>
</interface>
)xml";

}  // namespace

FakeNetworkManager::FakeNetworkManager(DesktopBus& bus)
    : FakeDBusService(bus, QString::fromLatin1(names::kService)) {
    addInterface(QString::fromLatin1(names::kPath), QString::fromLatin1(names::kInterface),
                 QString::fromLatin1(kXml));
    setMetered(names::kMeteredUnknown);
    start();
}

FakeNetworkManager::~FakeNetworkManager() {
    stop();
}

void FakeNetworkManager::setMetered(quint32 metered) {
    setProperty(QString::fromLatin1(names::kPath), QString::fromLatin1(names::kInterface),
                QStringLiteral("Metered"), metered);
}

}  // namespace quellmark::testing
