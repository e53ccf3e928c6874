#include "tests/Quellmark/harness/dbus/FakeUPower.hpp"

#include "tests/Quellmark/harness/dbus/DesktopServiceNames.hpp"

#include <QDBusObjectPath>

namespace quellmark::testing {

namespace {

namespace upowerNames = desktop::upower;

constexpr char kUPowerXml[] = R"xml(<interface name="org.freedesktop.UPower">
<method name="EnumerateDevices"><arg type="ao" direction="out"/></method>
<method name="GetDisplayDevice"><arg type="o" direction="out"/></method>
<property name="OnBattery" type="b" access="read"/>
</interface>
)xml";

constexpr char kDeviceXml[] = R"xml(<interface name="org.freedesktop.UPower.Device">
<property name="Type" type="u" access="read"/>
<property name="State" type="u" access="read"/>
<property name="Percentage" type="d" access="read"/>
<property name="IsPresent" type="b" access="read"/>
<property name="PowerSupply" type="b" access="read"/>
</interface>
)xml";

}  // namespace

FakeUPower::FakeUPower(DesktopBus& bus)
    : FakeDBusService(bus, QString::fromLatin1(upowerNames::kService)) {
    const auto path = QString::fromLatin1(upowerNames::kPath);
    const auto interface = QString::fromLatin1(upowerNames::kInterface);
    addInterface(path, interface, QString::fromLatin1(kUPowerXml));
    for (const auto* device : {upowerNames::kDisplayDevicePath, upowerNames::kBatteryPath}) {
        addInterface(QString::fromLatin1(device),
                     QString::fromLatin1(upowerNames::kDeviceInterface),
                     QString::fromLatin1(kDeviceXml));
    }
    addMethod(path, interface, QStringLiteral("GetDisplayDevice"), QString(),
              [](const QDBusMessage&) -> QVariantList {
                  return {QVariant::fromValue(
                      QDBusObjectPath(QString::fromLatin1(upowerNames::kDisplayDevicePath)))};
              });
    addMethod(path, interface, QStringLiteral("EnumerateDevices"), QString(),
              [this](const QDBusMessage&) -> QVariantList {
                  QList<QDBusObjectPath> devices;
                  std::lock_guard lock(stateMutex());
                  if (hasBattery_) {
                      devices.push_back(
                          QDBusObjectPath(QString::fromLatin1(upowerNames::kBatteryPath)));
                  }
                  return {QVariant::fromValue(devices)};
              });
    setProperty(path, interface, QStringLiteral("OnBattery"), false);
    publishBattery(std::nullopt, false);
    start();
}

FakeUPower::~FakeUPower() {
    stop();
}

void FakeUPower::setOnBattery(bool onBattery) {
    setProperty(QString::fromLatin1(upowerNames::kPath),
                QString::fromLatin1(upowerNames::kInterface), QStringLiteral("OnBattery"),
                onBattery);
}

void FakeUPower::setBattery(std::optional<Battery> battery) {
    {
        std::lock_guard lock(stateMutex());
        hasBattery_ = battery.has_value();
    }
    publishBattery(battery, true);
}

void FakeUPower::publishBattery(const std::optional<Battery>& battery, bool announce) {
    // Without a battery the display device says so: not present, of unknown type, empty.
    const QVariantMap values{
        {QStringLiteral("Type"), battery ? upowerNames::kTypeBattery : upowerNames::kTypeUnknown},
        {QStringLiteral("State"), battery ? battery->state : upowerNames::kStateUnknown},
        {QStringLiteral("Percentage"), battery ? battery->percentage : 0.0},
        {QStringLiteral("IsPresent"), battery.has_value()},
        {QStringLiteral("PowerSupply"), battery.has_value()},
    };
    for (const auto* device : {upowerNames::kDisplayDevicePath, upowerNames::kBatteryPath}) {
        setProperties(QString::fromLatin1(device),
                      QString::fromLatin1(upowerNames::kDeviceInterface), values, announce);
    }
}

}  // namespace quellmark::testing
