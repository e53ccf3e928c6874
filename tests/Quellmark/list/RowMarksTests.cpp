#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "Quellmark/list/RowMarks.hpp"
#include "Quellmark/look/LookPalette.hpp"
#include "Quellmark/look/LookReading.hpp"
#include "tests/Quellmark/harness/LookedTest.hpp"
#include "tests/Quellmark/harness/WidgetFixture.hpp"

namespace quellmark {
namespace {

using RowMarksTest = testing::LookedTest;
using testing::colourNear;
using testing::composedAt;

TEST_F(RowMarksTest, AttentionLabelSaysWhatIsSpecialAndDrawsNothingForAPlainSwap) {
    struct Case {
        UpdateAttention attention;
        bool mayAsk;
        const char* text;
    };
    const Case cases[] = {
        {UpdateAttention::needsPassword, false, "Asks for your password"},
        {UpdateAttention::needsPassword, true, "May ask for your password"},
        {UpdateAttention::needsVendorInstaller, true, "Ships its own installer"},
        {UpdateAttention::identityChanged, false, "Signed by a different developer"},
    };
    for (const auto& c : cases) {
        AttentionLabel label(c.attention, false, c.mayAsk);
        EXPECT_EQ(label.text(), c.text);
        auto& sentence = testing::child<QLabel>(label, QStringLiteral("attentionText"));
        EXPECT_EQ(sentence.text().toStdString(), c.text);
        EXPECT_EQ(sentence.toolTip().toStdString(), c.text);
    }
    for (const bool pill : {false, true}) {
        AttentionLabel plain(UpdateAttention::straightforward, pill, false);
        EXPECT_TRUE(plain.text().empty());
        EXPECT_EQ(plain.sizeHint().isValid() ? plain.sizeHint() : QSize(0, 0), QSize(0, 0));
        EXPECT_EQ(plain.size(), QSize(0, 0));
        EXPECT_TRUE(plain.children().isEmpty());
    }
}

TEST_F(RowMarksTest, AttentionTurnsToTheSelectionColourOnASelectedRowAndPillsSitOnACapsule) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* row = new QWidget(&window);
    auto* rowLayout = new QHBoxLayout(row);
    auto* pill = new AttentionLabel(UpdateAttention::needsPassword, true, false, row);
    auto* bare = new AttentionLabel(UpdateAttention::needsPassword, false, false, row);
    rowLayout->addWidget(pill);
    rowLayout->addWidget(bare);
    layout->addWidget(row);
    ASSERT_TRUE(testing::showAndWait(window));

    auto& sentence = *pill->findChild<QLabel*>(QStringLiteral("attentionText"));
    const LookReading reading = LookReading::of(sentence);
    const QColor warning = reading.ink(Palette::warning(AppLook::quellmark));
    EXPECT_EQ(sentence.palette().color(QPalette::WindowText), warning);

    // The capsule (a faint wash of the surface) fills the pill's padding; the bare label has
    // nothing behind it.
    const QColor surface = reading.ink(Palette::warningSurface(AppLook::quellmark));
    const QColor ground = composedAt(*bare, QPoint(bare->width() / 2, 0));
    const double a = surface.alphaF();
    const QColor washed = QColor::fromRgbF(
        static_cast<float>(ground.redF() * (1 - a) + surface.redF() * a),
        static_cast<float>(ground.greenF() * (1 - a) + surface.greenF() * a),
        static_cast<float>(ground.blueF() * (1 - a) + surface.blueF() * a));
    ASSERT_FALSE(colourNear(ground, washed, 1));
    EXPECT_TRUE(colourNear(composedAt(*pill, QPoint(pill->width() / 2, 2)), washed));
    EXPECT_TRUE(colourNear(composedAt(*pill, QPoint(0, 0)), ground));  // rounded off
    EXPECT_EQ(pill->width() - bare->width(), 16);

    look_environment::setOnSelection(*row, true);
    EXPECT_EQ(sentence.palette().color(QPalette::WindowText),
              window.palette().color(QPalette::HighlightedText));
    look_environment::setOnSelection(*row, false);
    EXPECT_EQ(sentence.palette().color(QPalette::WindowText), warning);

    // A change of look re-inks the sentence with that look's warning.
    store.choose(LookChoice::classic);
    const LookReading classic = LookReading::of(sentence);
    EXPECT_EQ(sentence.palette().color(QPalette::WindowText),
              classic.ink(Palette::warning(AppLook::classic)));
}

TEST_F(RowMarksTest, SourceDotIsAFullCircleOfItsSize) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* dot = new SourceDot(UpdateChannel::homebrew, 12, &window);
    auto* none = new SourceDot(UpdateChannel::homebrew, 0, &window);
    layout->addWidget(dot);
    layout->addWidget(none);
    ASSERT_TRUE(testing::showAndWait(window));
    EXPECT_EQ(dot->size(), QSize(12, 12));
    EXPECT_EQ(none->size(), QSize(0, 0));
    const LookReading reading = LookReading::of(*dot);
    const QColor colour =
        reading.ink(Palette::source(UpdateChannel::homebrew, reading.look, reading.drawn.style));
    EXPECT_TRUE(colourNear(composedAt(*dot, QPoint(6, 6)), colour));
    EXPECT_TRUE(colourNear(composedAt(*dot, QPoint(6, 1)), colour));  // reaches the edge
    EXPECT_FALSE(colourNear(composedAt(*dot, QPoint(0, 0)), colour));  // a circle, not a square
}

TEST_F(RowMarksTest, AppIconComesFromTheCacheStretchedToItsSize) {
    int fetched = 0;
    AppIconCache<QIcon> cache([&fetched](const std::filesystem::path&) {
        ++fetched;
        QPixmap small(8, 8);
        small.fill(Qt::red);
        return QIcon(small);
    });
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* icon = new AppIconView("/Applications/Editor.app", 32, cache, &window);
    auto* again = new AppIconView("/Applications/Editor.app", 16, cache, &window);
    layout->addWidget(icon);
    layout->addWidget(again);
    ASSERT_TRUE(testing::showAndWait(window));
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(icon->size(), QSize(32, 32));
    for (const QPoint corner : {QPoint(0, 0), QPoint(31, 31), QPoint(16, 16)}) {
        EXPECT_TRUE(colourNear(composedAt(*icon, corner), Qt::red)) << corner.x();
    }
}

}  // namespace
}  // namespace quellmark
