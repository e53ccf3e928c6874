#include "tests/Quellmark/harness/dbus/FakePowerProfiles.hpp"

#include "tests/Quellmark/harness/dbus/DesktopServiceNames.hpp"

namespace quellmark::testing {

namespace {

namespace powerProfileNames = desktop::powerprofiles;

constexpr char kPowerProfilesXml[] = R"xml(<interface name="net.hadess.PowerProfiles">
<property name="ActiveProfile" type="s" access="readwrite"/>
</interface>
)xml";

}  // namespace

FakePowerProfiles::FakePowerProfiles(DesktopBus& bus)
    : FakeDBusService(bus, QString::fromLatin1(powerProfileNames::kService)) {
    addInterface(QString::fromLatin1(powerProfileNames::kPath),
                 QString::fromLatin1(powerProfileNames::kInterface),
                 QString::fromLatin1(kPowerProfilesXml));
    setActiveProfile(QString::fromLatin1(powerProfileNames::kBalanced));
    start();
}

FakePowerProfiles::~FakePowerProfiles() {
    stop();
}

void FakePowerProfiles::setActiveProfile(const QString& profile) {
    setProperty(QString::fromLatin1(powerProfileNames::kPath),
                QString::fromLatin1(powerProfileNames::kInterface), QStringLiteral("ActiveProfile"),
                profile);
}

}  // namespace quellmark::testing
