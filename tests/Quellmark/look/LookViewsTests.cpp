#include "Quellmark/look/LookButton.hpp"
#include "Quellmark/look/LookPalette.hpp"
#include "Quellmark/look/LookReading.hpp"
#include "Quellmark/look/LookSurfaceWidgets.hpp"
#include "Quellmark/look/LookSymbol.hpp"
#include "Quellmark/look/LookText.hpp"
#include "Quellmark/look/LookWindows.hpp"
#include "QuellmarkCore/look/LookStore.hpp"
#include "QuellmarkCore/look/Typography.hpp"

#include "tests/Quellmark/harness/LookedTest.hpp"
#include "tests/Quellmark/harness/WidgetFixture.hpp"

#include <QApplication>
#include <QImage>
#include <QSet>
#include <QLabel>
#include <QMainWindow>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace quellmark {
namespace {

QColor viewsColour(LookRole role, LookAppearance side) {
    return toQColor(LookTokens::tokens(side)[role]);
}

using LookViewsTest = testing::LookedTest;

/// Colours within a step or two of each other (antialiasing and blending round).
bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    return testing::colourNear(a, b, tolerance);
}

using testing::composedAt;

TEST_F(LookViewsTest, ButtonsTakeTheLookFacesAndTheSystemsUnderClassic) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* ok = new LookButton(QStringLiteral("Install"), LookButtonKind::bordered, &window);
    auto* cancel = new LookButton(QStringLiteral("Cancel"), LookButtonKind::bordered, &window);
    auto* remove = new LookButton(QStringLiteral("Remove"), LookButtonKind::bordered, &window);
    auto* plain = new QPushButton(QStringLiteral("Install"), &window);
    setLookDefaultButton(*ok);
    remove->setDestructive(true);
    for (QWidget* button : {static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel),
                            static_cast<QWidget*>(remove), static_cast<QWidget*>(plain)}) {
        layout->addWidget(button);
    }
    ASSERT_TRUE(testing::showAndWait(window));
    // The same size as the system's button with the same label.
    EXPECT_EQ(ok->sizeHint(), plain->sizeHint());

    const auto side = windows.windowSide();
    EXPECT_EQ(ok->fill(), look_button::Fill::vesk);
    EXPECT_EQ(cancel->fill(), look_button::Fill::hover);
    const QPoint inside(6, ok->height() / 2);
    EXPECT_TRUE(near(composedAt(*ok, inside), viewsColour(LookRole::vesk, side)));
    EXPECT_TRUE(near(composedAt(*cancel, inside),
                     toQColor(LookTokens::tokens(side)[LookRole::hover].over(
                         LookTokens::tokens(side)[LookRole::ground]))));
    testing::screenshot(window, "look-buttons-quellmark");

    // Disabled buttons fade to 0.45 over the ground.
    ok->setEnabled(false);
    const QColor ground = viewsColour(LookRole::ground, side);
    const QColor vesk = viewsColour(LookRole::vesk, side);
    const QColor sample = composedAt(*ok, inside);
    EXPECT_NEAR(sample.red(), ground.red() + (vesk.red() - ground.red()) * 0.45, 3);
    ok->setDown(true);  // pressing a disabled button changes nothing
    EXPECT_EQ(composedAt(*ok, inside), sample);
    ok->setEnabled(true);
    EXPECT_NEAR(composedAt(*ok, inside).red(), ground.red() + (vesk.red() - ground.red()) * 0.78, 3);
    ok->setDown(false);

    store.choose(LookChoice::classic);
    EXPECT_FALSE(near(composedAt(*ok, inside), vesk, 20));
    testing::screenshot(window, "look-buttons-classic");
}

TEST_F(LookViewsTest, BadgesStandOutOnlyUnderClassic) {
    LookBadge badge(QStringLiteral("12"));
    badge.setIncreasedProminence(true);
    badge.resize(badge.sizeHint());
    EXPECT_FALSE(badge.drawnIncreased());
    ASSERT_TRUE(testing::showAndWait(badge));
    const QColor red = toQColor(system_color::value(SystemColor::red, windows.windowSide()));
    const QPoint capsule(3, badge.height() / 2);
    EXPECT_FALSE(near(composedAt(badge, capsule), red, 20));

    store.choose(LookChoice::classic);
    EXPECT_TRUE(badge.drawnIncreased());
    EXPECT_TRUE(near(composedAt(badge, capsule), red));
    testing::screenshot(badge, "look-badge-classic");
}

TEST_F(LookViewsTest, BandPaintsItsGradientAndDrawsContentOnItsSide) {
    windows.setWindowSide(LookAppearance::light);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* band = new LookBand(0, &window);
    auto* bandLayout = new QVBoxLayout(band);
    auto* title = new QLabel(QStringLiteral("Updates"), band);
    auto* panel = new QLabel(QStringLiteral("On the window's side"), band);
    setOutsideBand(*panel);
    bandLayout->addWidget(title);
    bandLayout->addWidget(panel);
    layout->addWidget(band);
    window.resize(800, 120);
    ASSERT_TRUE(testing::showAndWait(window));

    // Built-in look: band content on the dark side in a light window; the panel back on light.
    EXPECT_EQ(title->palette().color(QPalette::WindowText),
              viewsColour(LookRole::ink, LookAppearance::dark));
    EXPECT_EQ(panel->palette().color(QPalette::WindowText),
              viewsColour(LookRole::ink, LookAppearance::light));

    // The bottom leading corner is furthest from the glow; the top trailing corner is in it.
    const QImage image = band->grab().toImage();
    const QColor top = viewsColour(LookRole::bandTop, LookAppearance::light);
    const QColor bottom = viewsColour(LookRole::bandBottom, LookAppearance::light);
    const QColor leading = image.pixelColor(0, 0);
    const auto between = [](int a, int b, int v) { return std::min(a, b) - 2 <= v && v <= std::max(a, b) + 2; };
    EXPECT_TRUE(between(top.red(), bottom.red(), leading.red()) &&
                between(top.green(), bottom.green(), leading.green()) &&
                between(top.blue(), bottom.blue(), leading.blue()))
        << leading.name().toStdString();
    const QColor glowed = image.pixelColor(image.width() - 110, 40);
    band->setReduceTransparency(true);
    const QImage flat = band->grab().toImage();
    EXPECT_NE(flat.pixelColor(image.width() - 110, 40), glowed);
    EXPECT_EQ(flat.pixelColor(0, 0), leading);
    band->setReduceTransparency(false);
    testing::screenshot(window, "look-band-quellmark");

    store.choose(LookChoice::classic);
    const QImage classic = window.grab().toImage();
    EXPECT_EQ(classic.pixelColor(0, 0), window.palette().color(QPalette::Window));
    EXPECT_EQ(title->palette().color(QPalette::WindowText),
              window.palette().color(QPalette::WindowText));
}

TEST_F(LookViewsTest, CardsAndGroundsStepAsideUnderClassic) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* ground = new LookGround(LookRole::sidebar, &window);
    auto* card = new LookCard(8, LookRole::raised, &window);
    ground->setMinimumSize(60, 40);
    card->setMinimumSize(60, 40);
    layout->addWidget(ground);
    layout->addWidget(card);
    ASSERT_TRUE(testing::showAndWait(window));
    const auto side = windows.windowSide();
    const auto& tokens = LookTokens::tokens(side);
    EXPECT_TRUE(near(composedAt(*ground, {5, 5}),
                     toQColor(tokens[LookRole::sidebar].over(tokens[LookRole::ground]))));
    EXPECT_TRUE(near(composedAt(*card, {30, 20}),
                     toQColor(tokens[LookRole::raised].over(tokens[LookRole::ground]))));
    // The hairline runs along the card's edge.
    EXPECT_FALSE(near(composedAt(*card, {30, 0}), composedAt(*card, {30, 20}), 0));

    store.choose(LookChoice::classic);
    const QColor windowGround = window.palette().color(QPalette::Window);
    EXPECT_EQ(composedAt(*ground, {5, 5}), windowGround);
    EXPECT_EQ(composedAt(*card, {30, 20}), windowGround);
    EXPECT_EQ(composedAt(*card, {30, 0}), windowGround);
}

TEST_F(LookViewsTest, ToolbarLetsTheGroundShowThroughUnderQuellmarkOnly) {
    QMainWindow window;
    auto* toolbar = window.addToolBar(QStringLiteral("Main"));
    toolbar->addAction(QStringLiteral("Check"));
    setLookToolbarGround(*toolbar);
    window.setCentralWidget(new QWidget(&window));
    window.resize(400, 200);
    ASSERT_TRUE(testing::showAndWait(window));
    const QPoint empty(toolbar->width() - 4, toolbar->height() - 2);
    const QColor ground = viewsColour(LookRole::ground, windows.windowSide());
    EXPECT_EQ(composedAt(*toolbar, empty), ground);

    store.choose(LookChoice::classic);
    QMainWindow unstyled;
    auto* plainBar = unstyled.addToolBar(QStringLiteral("Main"));
    plainBar->addAction(QStringLiteral("Check"));
    unstyled.setCentralWidget(new QWidget(&unstyled));
    unstyled.resize(400, 200);
    ASSERT_TRUE(testing::showAndWait(unstyled));
    // The style's own toolbar again, drawn as on a window that never wore the look.
    EXPECT_EQ(composedAt(*toolbar, empty), composedAt(*plainBar, empty));
}

TEST_F(LookViewsTest, SymbolsAreDrawnInTheirInk) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* symbol = new LookSymbol("exclamationmark.triangle.fill", Ink{InkLevel::secondary}, 16, &window);
    layout->addWidget(symbol);
    ASSERT_TRUE(symbol->hasIcon());
    EXPECT_FALSE(LookSymbol("no.such.symbol", Ink{}).hasIcon());
    ASSERT_TRUE(testing::showAndWait(window));
    // Drawn alone on a clear image: only the symbol's own pixels are opaque.
    const auto alone = [symbol] {
        QImage image(symbol->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        symbol->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const auto opaqueColours = [](const QImage& image) {
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 255) {
                    colours.insert(c.rgb());
                }
            }
        }
        return colours;
    };
    const auto inked = opaqueColours(alone());
    ASSERT_FALSE(inked.isEmpty());
    EXPECT_EQ(inked, QSet<QRgb>{viewsColour(LookRole::ink2, windows.windowSide()).rgb()});

    store.choose(LookChoice::classic);
    // The plain secondary level is translucent text: no pixel of the shape is opaque.
    EXPECT_TRUE(opaqueColours(alone()).isEmpty());
}

TEST_F(LookViewsTest, TextStylesFollowTheTextSizeAndInksTheLook) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* body = new QLabel(QStringLiteral("Body"), &window);
    auto* secondary = new QLabel(QStringLiteral("Secondary"), &window);
    auto* system = new QLabel(QStringLiteral("System"), &window);
    auto* quaternary = new QLabel(QStringLiteral("Faint"), &window);
    auto* section = new QLabel(QStringLiteral("Installed"), &window);
    auto* row = new QWidget(&window);
    auto* danger = new QLabel(QStringLiteral("Failed"), row);
    setTypo(*body, Typo::body());
    setInk(*secondary, Ink{InkLevel::secondary});
    setSystemInk(*system, InkLevel::secondary);
    setInk(*quaternary, Ink{InkLevel::quaternary});
    setSectionLabel(*section);
    setInk(*danger, Ink{LookRole::danger});
    for (QWidget* widget : {static_cast<QWidget*>(body), static_cast<QWidget*>(secondary),
                            static_cast<QWidget*>(system), static_cast<QWidget*>(quaternary),
                            static_cast<QWidget*>(section), row}) {
        layout->addWidget(widget);
    }
    ASSERT_TRUE(testing::showAndWait(window));
    const auto side = windows.windowSide();
    const QColor text = window.palette().color(QPalette::WindowText);

    const double desktop = QApplication::font().pointSizeF();
    EXPECT_DOUBLE_EQ(body->font().pointSizeF(), desktop);
    look_environment::setTextSize(window, 2);
    EXPECT_NEAR(body->font().pointSizeF(), desktop * 1.3, 0.01);
    look_environment::setTextSize(window, 7);  // not a step: the default size
    EXPECT_DOUBLE_EQ(body->font().pointSizeF(), desktop);

    EXPECT_EQ(secondary->palette().color(QPalette::WindowText), viewsColour(LookRole::ink2, side));
    EXPECT_NEAR(system->palette().color(QPalette::WindowText).alphaF(), look_ink::levelOpacity[1],
                0.01);
    EXPECT_EQ(quaternary->palette().color(QPalette::WindowText).rgb(), text.rgb());
    EXPECT_EQ(section->palette().color(QPalette::WindowText), viewsColour(LookRole::ink3, side));
    EXPECT_EQ(section->font().capitalization(), QFont::AllUppercase);
    EXPECT_NEAR(section->font().letterSpacing(), 0.8, 0.05);  // Qt keeps 1/64 points
    EXPECT_EQ(danger->palette().color(QPalette::WindowText), viewsColour(LookRole::danger, side));

    // On a selected row the look's danger turns into the selection's primary text.
    look_environment::setOnSelection(*row, true);
    EXPECT_EQ(danger->palette().color(QPalette::WindowText),
              window.palette().color(QPalette::HighlightedText));
    look_environment::setOnSelection(*row, false);

    store.choose(LookChoice::classic);
    const QColor classicText = window.palette().color(QPalette::WindowText);
    EXPECT_EQ(secondary->palette().color(QPalette::WindowText).rgb(), classicText.rgb());
    EXPECT_EQ(section->font().capitalization(), QFont::MixedCase);
    EXPECT_EQ(section->font().letterSpacing(), 0);
    EXPECT_EQ(section->palette().color(QPalette::WindowText), classicText);
}

}  // namespace
}  // namespace quellmark
