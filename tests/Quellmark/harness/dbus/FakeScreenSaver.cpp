#include "tests/Quellmark/harness/dbus/FakeScreenSaver.hpp"

#include "tests/Quellmark/harness/dbus/DesktopServiceNames.hpp"

namespace quellmark::testing {

namespace {

namespace names = desktop::screensaver;

constexpr char kXml[] = R"xml(<interface name="org.freedesktop.ScreenSaver">
<method name="GetActive"><arg type="b" direction="out"/></method>
<signal name="ActiveChanged"><arg type="b"/></signal>
</interface>
)xml";

}  // namespace

FakeScreenSaver::FakeScreenSaver(DesktopBus& bus)
    : FakeDBusService(bus, QString::fromLatin1(names::kService)) {
    const auto path = QString::fromLatin1(names::kPath);
    const auto interface = QString::fromLatin1(names::kInterface);
    addInterface(path, interface, QString::fromLatin1(kXml));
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
    emitSignal(QString::fromLatin1(names::kPath), QString::fromLatin1(names::kInterface),
               QString::fromLatin1(names::kActiveChanged), {active});
    notifyChanged();
}

}  // namespace quellmark::testing
