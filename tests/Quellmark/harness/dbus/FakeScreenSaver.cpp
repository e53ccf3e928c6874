#include "tests/Quellmark/harness/dbus/FakeScreenSaver.hpp"

#include "tests/Quellmark/harness/dbus/DesktopServiceNames.hpp"

namespace quellmark::testing {

namespace {

namespace screenSaverNames = desktop::screensaver;

constexpr char kScreenSaverXml[] = R"xml(<interface name="org.freedesktop.ScreenSaver">
<method name="GetActive"><arg type="b" direction="out"/></method>
<signal name="ActiveChanged"><arg type="b"/></signal>
</interface>
)xml";

}  // namespace

FakeScreenSaver::FakeScreenSaver(DesktopBus& bus)
    : FakeDBusService(bus, QString::fromLatin1(screenSaverNames::kService)) {
    const auto path = QString::fromLatin1(screenSaverNames::kPath);
    const auto interface = QString::fromLatin1(screenSaverNames::kInterface);
    addInterface(path, interface, QString::fromLatin1(kScreenSaverXml));
    addMethod(path, interface, QStringLiteral("GetActive"), QString(),
              [this](const QDBusMessage&) -> QVariantList {
                  std::lock_guard lock(stateMutex());
                  return {active_};
              });
    start();
}

FakeScreenSaver::~FakeScreenSaver() {
    stop();
}

void FakeScreenSaver::setActive(bool active) {
    {
        std::lock_guard lock(stateMutex());
        active_ = active;
    }
    emitSignal(QString::fromLatin1(screenSaverNames::kPath),
               QString::fromLatin1(screenSaverNames::kInterface),
               QString::fromLatin1(screenSaverNames::kActiveChanged), {active});
    notifyChanged();
}

}  // namespace quellmark::testing
