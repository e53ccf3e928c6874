// The tray icon stands for the menu-bar item and carries the Dock badge in its tooltip.
#include "Quellmark/presence/TrayPresence.hpp"

#include "tests/Quellmark/harness/PixelCount.hpp"

#include <QApplication>
#include <QImage>
#include <QSystemTrayIcon>
#include <QWidget>

#include <gtest/gtest.h>

namespace quellmark {
namespace {

// Counts the pixels of the icon's image that carry the given colour.
int pixelsOf(const QIcon& icon, QColor colour) {
    return quellmark::testing::pixelsOfColour(icon.pixmap(icon.availableSizes().value(0)).toImage(),
                                              colour);
}

TEST(TrayPresenceTests, IconDrawsGlyphAndNumberInTheInk) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    const auto waiting =
        MenuBarIconDrawing::forState(MenuBarIconStyle::logoAndNumber, MenuBarIconColour::red, 12);
    const QIcon withNumber = renderMenuBarIcon(waiting, palette);
    const QIcon logoOnly = renderMenuBarIcon(
        MenuBarIconDrawing::forState(MenuBarIconStyle::logoAndNumber, MenuBarIconColour::red, 0),
        palette);
    ASSERT_FALSE(withNumber.isNull());
    // The number makes the icon wider; the waiting icon is red, the idle one takes the text colour.
    EXPECT_GT(withNumber.availableSizes().value(0).width(),
              logoOnly.availableSizes().value(0).width());
    EXPECT_GT(pixelsOf(withNumber, QColor::fromRgba(tray_ink::red)), 0);
    EXPECT_EQ(pixelsOf(withNumber, Qt::black), 0);
    EXPECT_GT(pixelsOf(logoOnly, Qt::black), 0);
    EXPECT_EQ(pixelsOf(logoOnly, QColor::fromRgba(tray_ink::red)), 0);
    // A number alone still draws something.
    const QIcon numberOnly =
        renderMenuBarIcon(MenuBarIconDrawing::forState(MenuBarIconStyle::numberOnly,
                                                       MenuBarIconColour::matchMenuBar, 3),
                          palette);
    EXPECT_GT(pixelsOf(numberOnly, Qt::black), 0);
}

TEST(TrayPresenceTests, TooltipCarriesTheBadgeAndPresenceFollowsTheDockRule) {
    EXPECT_EQ(trayToolTip(std::nullopt), QStringLiteral("Quellmark"));
    EXPECT_EQ(trayToolTip(std::string("5")), QStringLiteral("Quellmark (5)"));

    TrayPresence tray;
    tray.setBadgeLabel(std::string("5"));
    EXPECT_EQ(tray.trayIcon().toolTip(), QStringLiteral("Quellmark (5)"));
    tray.setBadgeLabel(std::nullopt);
    EXPECT_EQ(tray.trayIcon().toolTip(), QStringLiteral("Quellmark"));

    tray.setShown(true);
    EXPECT_TRUE(tray.isShown());
    tray.setShown(false);
    EXPECT_FALSE(tray.isShown());

    const bool quitBefore = QApplication::quitOnLastWindowClosed();
    QWidget window;
    tray.apply(DockIconChange{false, false}, false, &window);
    EXPECT_EQ(tray.presence(), DesktopPresence::trayOnly);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    tray.apply(DockIconChange{true, true}, true, &window);
    EXPECT_EQ(tray.presence(), DesktopPresence::windowAndTray);
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
    QApplication::setQuitOnLastWindowClosed(quitBefore);

    const auto drawing = MenuBarIconDrawing::forState(MenuBarIconStyle::arrowAndNumber,
                                                      MenuBarIconColour::accent, 2);
    tray.setDrawing(drawing);
    EXPECT_EQ(tray.drawing(), drawing);
    EXPECT_FALSE(tray.trayIcon().icon().isNull());
}

}  // namespace
}  // namespace quellmark
