#include "tests/Quellmark/harness/dbus/FakePowerProfiles.hpp"

#include "tests/Quellmark/harness/dbus/DesktopServiceNames.hpp"

namespace quellmark::testing {

namespace {

namespace names = desktop::powerprofiles;

constexpr char kXml[] = R"xml(<interface name="net.hadess.PowerProfiles">
<property name="ActiveProfile" type="s" access="readwrite"/>
</interface>
)xml";

}  // namespace

FakePowerProfiles::FakePowerProfiles(DesktopBus& bus)
    : FakeDBusService(bus, QString::fromLatin1(names::kService)) {
    addInterface(QString::fromLatin1(names::kPath), QString::fromLatin1(names::kInterface),
                 QString::fromLatin1(kXml));
    setActiveProfile(QString::fromLatin1(names::kBalanced));
    start();
}

FakePowerProfiles::~FakePowerProfiles() {
    stop();
}

void FakePowerProfiles::setActiveProfile(const QString& profile) {
    setProperty(QString::fromLatin1(names::kPath), QString::fromLatin1(names::kInterface),
                QStringLiteral("ActiveProfile"), profile);
}

}  // namespace quellmark::testing
