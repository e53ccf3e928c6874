#include "tests/Quellmark/harness/dbus/FakeNetworkManager.hpp"

#include "tests/Quellmark/harness/dbus/DesktopServiceNames.hpp"

namespace quellmark::testing {

namespace {

namespace networkManagerNames = desktop::networkmanager;

constexpr char kNetworkManagerXml[] = R"xml(<interface name="org.freedesktop.NetworkManager">
<property name="Metered" type="u" access="read"/>
</interface>
)xml";

}  // namespace

FakeNetworkManager::FakeNetworkManager(DesktopBus& bus)
    : FakeDBusService(bus, QString::fromLatin1(networkManagerNames::kService)) {
    addInterface(QString::fromLatin1(networkManagerNames::kPath),
                 QString::fromLatin1(networkManagerNames::kInterface),
                 QString::fromLatin1(kNetworkManagerXml));
    setMetered(networkManagerNames::kMeteredUnknown);
    start();
}

FakeNetworkManager::~FakeNetworkManager() {
    stop();
}

void FakeNetworkManager::setMetered(quint32 metered) {
    setProperty(QString::fromLatin1(networkManagerNames::kPath),
                QString::fromLatin1(networkManagerNames::kInterface), QStringLiteral("Metered"),
                metered);
}

}  // namespace quellmark::testing
