// The mark's geometry, the brand icon and the menu-bar image: layout, inks and the template ink.
#include "Quellmark/look/BrandMark.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

#include "Quellmark/look/LookPalette.hpp"
#include "QuellmarkCore/look/Palette.hpp"
#include "tests/Quellmark/harness/PixelCount.hpp"

namespace quellmark {
namespace {

int brandPixelsOf(const QPixmap& pixmap, QColor colour) {
    return quellmark::testing::pixelsOfColour(pixmap.toImage(), colour);
}

int opaquePixelsOf(const QPixmap& pixmap) {
    return quellmark::testing::inkedPixels(pixmap.toImage());
}

TEST(BrandMarkTests, GeometryKeepsItsProportionsCentredInAnyRectangle) {
    // The icon of side 64: the composition is 26.56 high, centred.
    EXPECT_NEAR(BrandIcon::cornerRadius(64), 15.9104, 1e-9);
    const QPainterPath arrow = brandMarkPath(BrandMarkPart::arrow, QRectF(0, 0, 64, 64));
    ASSERT_EQ(arrow.elementCount(), 8);  // seven points and the return to the first
    EXPECT_NEAR(arrow.elementAt(0).x, 32, 1e-9);
    EXPECT_NEAR(arrow.elementAt(0).y, 18.72, 1e-9);
    EXPECT_NEAR(arrow.boundingRect().width(), 0.4 * 64, 1e-9);
    EXPECT_NEAR(arrow.boundingRect().height(), 0.315 * 64, 1e-9);
    const QRectF bar = brandMarkPath(BrandMarkPart::bar, QRectF(0, 0, 64, 64)).boundingRect();
    EXPECT_NEAR(bar.left(), 32 - 0.18 * 64, 1e-9);
    EXPECT_NEAR(bar.width(), 0.36 * 64, 1e-9);
    EXPECT_NEAR(bar.top(), 18.72 + 0.36 * 64, 1e-9);
    EXPECT_NEAR(bar.bottom(), 32 + 13.28, 1e-9);

    // Wider than high: the same mark of the height's size, centred horizontally.
    const QPainterPath wide = brandMarkPath(BrandMarkPart::arrow, QRectF(10, 0, 128, 64));
    EXPECT_NEAR(wide.elementAt(0).x, 10 + 64, 1e-9);
    EXPECT_NEAR(wide.boundingRect().width(), arrow.boundingRect().width(), 1e-9);
    EXPECT_NEAR(wide.elementAt(0).y, 18.72, 1e-9);
}

TEST(BrandMarkTests, MenuBarImageLayoutPerGlyphAndNumber) {
    struct Case {
        bool glyph;
        std::optional<double> text;
        MenuBarMarkLayout expected;
    };
    const std::vector<Case> cases = {
        {true, 8.0, {18 + 3 + 8, 18, 21.0}},
        {true, std::nullopt, {18, 18, std::nullopt}},
        {false, 8.0, {18, 0, 5.0}},
        {false, 30.0, {30, 0, 0.0}},
        {false, std::nullopt, {0, 0, std::nullopt}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MenuBarMarkLayout::of(c.glyph, c.text, 18), c.expected);
    }

    // The drawn image: the logo and "7" at 18 points.
    QPalette palette = QApplication::palette();
    const MenuBarIconDrawing drawing{MenuBarIconDrawing::Glyph::logo, std::string("7"),
                                     MenuBarIconDrawing::Ink::template_};
    const QPixmap image = quellmarkMenuBarMark(drawing, 18, palette);
    const double text = std::ceil(QFontMetricsF(menuBarNumberFont()).horizontalAdvance("7"));
    EXPECT_EQ(image.width(), static_cast<int>(18 + 3 + text));
    EXPECT_EQ(image.height(), 18);
    EXPECT_TRUE(quellmarkMenuBarMark({}, 18, palette).isNull()) << "nothing to draw";
}

TEST(BrandMarkTests, InksTemplateFromThePaletteBrandBlueBySide) {
    QPalette light = QApplication::palette();
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);

    const auto waiting =
        MenuBarIconDrawing::forState(MenuBarIconStyle::logoAndNumber, MenuBarIconColour::red, 3);
    const QPixmap red = quellmarkMenuBarMark(waiting, 18, light);
    EXPECT_GT(brandPixelsOf(red, menuBarInk(MenuBarIconDrawing::Ink::red, light)), 0);
    EXPECT_EQ(brandPixelsOf(red, Qt::black), 0);

    // Nothing waiting: the template ink, the palette's text colour on either side.
    const auto idle =
        MenuBarIconDrawing::forState(MenuBarIconStyle::logoAndNumber, MenuBarIconColour::red, 0);
    EXPECT_GT(brandPixelsOf(quellmarkMenuBarMark(idle, 18, light), Qt::black), 0);
    EXPECT_GT(brandPixelsOf(quellmarkMenuBarMark(idle, 18, dark), Qt::white), 0);

    EXPECT_EQ(menuBarInk(MenuBarIconDrawing::Ink::quellmarkBlue, dark),
              toQColor(Palette::brandTop));
    EXPECT_EQ(menuBarInk(MenuBarIconDrawing::Ink::quellmarkBlue, light),
              toQColor(Palette::brandBottom));
    EXPECT_EQ(menuBarInk(MenuBarIconDrawing::Ink::accent, light), light.color(QPalette::Highlight));
}

TEST(BrandMarkTests, WithoutTheArrowSymbolOnlyTheNumberDraws) {
    const QString theme = QIcon::themeName();
    const QString fallback = QIcon::fallbackThemeName();
    const QStringList paths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(QStringLiteral("quellmark-test-no-icons"));
    QIcon::setFallbackThemeName(QStringLiteral("quellmark-test-no-icons"));
    const QPalette palette = QApplication::palette();
    const QPixmap arrowOnly = quellmarkMenuBarMark(
        {MenuBarIconDrawing::Glyph::arrow, std::nullopt, MenuBarIconDrawing::Ink::red}, 18,
        palette);
    const QPixmap withNumber = quellmarkMenuBarMark(
        {MenuBarIconDrawing::Glyph::arrow, std::string("4"), MenuBarIconDrawing::Ink::red}, 18,
        palette);
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(theme);
    QIcon::setFallbackThemeName(fallback);

    EXPECT_EQ(arrowOnly.width(), 18);
    EXPECT_EQ(opaquePixelsOf(arrowOnly), 0);
    EXPECT_GT(opaquePixelsOf(withNumber), 0);
}

}  // namespace
}  // namespace quellmark
