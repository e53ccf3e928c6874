#include "Quellmark/look/DesktopScheme.hpp"

#include "tests/Quellmark/harness/dbus/DesktopBus.hpp"
#include "tests/Quellmark/look/FakePortalSettings.hpp"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace quellmark {
namespace {

using testing::DesktopBus;
using testing::FakePortalSettings;

QPalette paletteWithWindow(QColor colour) {
    QPalette palette;
    palette.setColor(QPalette::Window, colour);
    return palette;
}

class DesktopSchemeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        service = QDBusConnection::connectToBus(bus.address(), QStringLiteral("fake-portal"));
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                           &portal, QDBusConnection::ExportScriptableContents));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }
    void TearDown() override {
        service.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        service = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    DesktopBus bus;
    FakePortalSettings portal;
    QDBusConnection service{QString()};
};

// The first reading is answered through the event loop.
void awaitFirstReading(const DesktopScheme& scheme) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.firstReadingDone(); }, 15000));
}

TEST_F(DesktopSchemeTest, ThePortalsPreferenceWinsOverThePalette) {
    portal.scheme = 1;
    DesktopScheme dark(paletteWithWindow(Qt::white), bus.address().toStdString());
    awaitFirstReading(dark);
    EXPECT_EQ(dark.portalPreference(), 1u);
    EXPECT_EQ(dark.side(), LookAppearance::dark);

    portal.scheme = 2;
    portal.wrapTwice = false;
    DesktopScheme light(paletteWithWindow(Qt::black), bus.address().toStdString());
    awaitFirstReading(light);
    EXPECT_EQ(light.side(), LookAppearance::light);

    // No preference: the palette decides.
    portal.scheme = 0;
    DesktopScheme none(paletteWithWindow(QColor(0x22, 0x22, 0x22)), bus.address().toStdString());
    awaitFirstReading(none);
    EXPECT_EQ(none.portalPreference(), 0u);
    EXPECT_EQ(none.side(), LookAppearance::dark);
}

TEST_F(DesktopSchemeTest, TheFirstReadingIsNotWaitedForAndItsAnswerIsReported) {
    // The portal is served on this thread: a construction that waited for its answer would have
    // it already; one that does not still shows the palette's side.
    portal.scheme = 1;
    DesktopScheme scheme(paletteWithWindow(Qt::white), bus.address().toStdString());
    EXPECT_FALSE(scheme.firstReadingDone());
    EXPECT_FALSE(scheme.portalPreference());
    EXPECT_EQ(scheme.side(), LookAppearance::light);
    std::optional<LookAppearance> reported;
    scheme.onChange = [&](LookAppearance side) { reported = side; };
    awaitFirstReading(scheme);
    EXPECT_EQ(reported, LookAppearance::dark);
    EXPECT_EQ(scheme.side(), LookAppearance::dark);
}

TEST_F(DesktopSchemeTest, FollowsTheDesktopWhenItSwitches) {
    DesktopScheme scheme(paletteWithWindow(Qt::white), bus.address().toStdString());
    awaitFirstReading(scheme);
    ASSERT_EQ(scheme.side(), LookAppearance::light);
    std::optional<LookAppearance> reported;
    scheme.onChange = [&](LookAppearance side) { reported = side; };
    Q_EMIT portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"),
                                 QStringLiteral("color-scheme"),
                                 QDBusVariant(QVariant::fromValue(uint{1})));
    EXPECT_TRUE(QTest::qWaitFor([&] { return reported.has_value(); }, 15000));
    EXPECT_EQ(reported, LookAppearance::dark);
    EXPECT_EQ(scheme.side(), LookAppearance::dark);
}

TEST(DesktopSchemeWithoutPortal, FallsBackToThePaletteLightness) {
    DesktopScheme noBus(paletteWithWindow(QColor(0x30, 0x30, 0x30)),
                        std::string("unix:path=/nonexistent/bus"));
    EXPECT_TRUE(noBus.firstReadingDone());
    EXPECT_FALSE(noBus.portalPreference());
    EXPECT_EQ(noBus.side(), LookAppearance::dark);
    DesktopScheme light(paletteWithWindow(QColor(0xF0, 0xF0, 0xF0)),
                        std::string("unix:path=/nonexistent/bus"));
    EXPECT_EQ(light.side(), LookAppearance::light);
}

}  // namespace
}  // namespace quellmark
