#include "Quellmark/look/LookPalette.hpp"
#include "Quellmark/look/LookWindows.hpp"
#include "Quellmark/look/PickBoxViews.hpp"
#include "Quellmark/look/ProgressStripViews.hpp"
#include "Quellmark/look/RowLayouts.hpp"
#include "Quellmark/look/RowTagViews.hpp"
#include "QuellmarkCore/look/LookColorTables.hpp"
#include "QuellmarkCore/look/LookStore.hpp"

#include "tests/Quellmark/harness/WidgetFixture.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <cmath>

namespace quellmark {
namespace {

/// A widget of a fixed size, for layouts whose arithmetic is checked.
QWidget* rowPiecesBlock(int width, int height, QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setFixedSize(width, height);
    return block;
}

bool rowPiecesNear(const QColor& a, const QColor& b, int tolerance = 4) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance && std::abs(a.blue() - b.blue()) <= tolerance;
}

class RowPiecesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store.onChange = [this] { windows.applyAll(); };
        windows.start();
        store.choose(LookChoice::quellmark);
    }

    QColor role(LookRole role) const {
        return toQColor(LookTokens::tokens(windows.windowSide())[role]);
    }

    LookStore store{nullptr};
    LookColorTables tables{store.drawn()};
    LookWindows windows{store, tables};
};

struct RowPiecesRow {
    QWidget widget;
    QLabel* name = new QLabel(QStringLiteral("A fairly long application name"), &widget);
    QLabel* status = new QLabel(QStringLiteral("Checked a minute ago"), &widget);
    QWidget* trailing = rowPiecesBlock(60, 20, &widget);
    QPushButton* action = new QPushButton(QStringLiteral("Update"), &widget);
    RowColumns* columns = new RowColumns(8, 6, 2, &widget);

    explicit RowPiecesRow(bool lineRoom) {
        name->setMinimumWidth(40);
        status->setMinimumWidth(30);
        for (QWidget* part : {static_cast<QWidget*>(name), static_cast<QWidget*>(status), trailing,
                              static_cast<QWidget*>(action)}) {
            columns->addWidget(part);
        }
        if (lineRoom) {
            columns->addWidget(new RowLineRoom(&widget));
        }
    }
};

TEST_F(RowPiecesTest, RowColumnsShareTheWidthAndPlaceTheParts) {
    RowPiecesRow row(false);
    const int nameIdeal = row.name->sizeHint().width();
    const int actionIdeal = row.action->sizeHint().width();
    // The ideal width: the wider of name and status line, the right parts and both spacings.
    const int ideal = std::max(nameIdeal, row.status->sizeHint().width()) + 60 + actionIdeal + 8 + 6;
    EXPECT_EQ(row.columns->sizeHint().width(), ideal);
    const int minimum = 40 + 60 + row.action->minimumSizeHint().width() + 8 + 6;
    EXPECT_EQ(row.columns->minimumSize().width(), minimum);

    row.widget.resize(ideal + 100, 60);
    row.columns->setGeometry(row.widget.rect());
    EXPECT_EQ(row.action->geometry().right() + 1, ideal + 100);  // flush right
    EXPECT_EQ(row.trailing->geometry().right() + 1, row.action->geometry().left() - 6);
    EXPECT_EQ(row.name->geometry().width(), nameIdeal);
    EXPECT_EQ(row.status->geometry().top(), row.name->geometry().bottom() + 1 + 2);
    // Centred vertically, the left column and the action alike.
    EXPECT_NEAR(row.action->geometry().center().y(), 30, 1);

    // Narrower than ideal: the leading column gives way first.
    row.columns->setGeometry(QRect(0, 0, ideal - 50, 60));
    EXPECT_EQ(row.columns->lastSplit().trailing, 60);
    EXPECT_LT(row.name->geometry().width(), nameIdeal);

    // An action of no width: the trailing item sits flush right, no action spacing.
    row.action->hide();
    row.columns->setGeometry(QRect(0, 0, 400, 60));
    EXPECT_EQ(row.trailing->geometry().right() + 1, 400);
    // Nothing on the right: the left column takes the whole width.
    row.trailing->hide();
    row.columns->setGeometry(QRect(0, 0, 400, 60));
    EXPECT_EQ(row.columns->lastSplit().leading, std::max(nameIdeal, row.status->sizeHint().width()));
    EXPECT_EQ(row.columns->sizeHint().width(),
              std::max(nameIdeal, row.status->sizeHint().width()));
    EXPECT_LE(row.columns->cachedMeasurements(), RowWidths::Measurements::limit);
}

TEST_F(RowPiecesTest, LineRoomKeepsTheStatusLineHeightWhenTheLineIsEmpty) {
    RowPiecesRow row(true);
    row.action->hide();
    row.trailing->hide();
    const int room = RowLineRoom().sizeHint().height();
    const int withLine = row.columns->heightForWidth(300);
    row.status->setText(QString());
    row.status->hide();
    row.columns->invalidate();
    EXPECT_EQ(row.columns->heightForWidth(300), row.name->sizeHint().height() + 2 + room);
    EXPECT_EQ(row.columns->heightForWidth(300), withLine);
}

TEST_F(RowPiecesTest, RowStripeFillsInsideItsSidePadding) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* stripe = new RowStripeFill(&window);
    layout->addWidget(stripe);
    window.resize(200, 30);
    ASSERT_TRUE(testing::showAndWait(window));
    const QImage drawn = window.grab().toImage();
    const QColor ground = drawn.pixelColor(4, 15);  // inside the 10-point padding
    EXPECT_FALSE(rowPiecesNear(drawn.pixelColor(100, 15), ground, 1));
    EXPECT_TRUE(rowPiecesNear(drawn.pixelColor(195, 15), ground, 1));
}

TEST_F(RowPiecesTest, WrappingRowBreaksLinesAndSkipsEmptyItems) {
    QWidget host;
    auto* flow = new WrappingRow(10, 4, &host);
    QWidget* first = rowPiecesBlock(50, 20, &host);
    QWidget* empty = rowPiecesBlock(0, 0, &host);
    QWidget* second = rowPiecesBlock(50, 10, &host);
    QWidget* third = rowPiecesBlock(50, 20, &host);
    for (QWidget* item : {first, empty, second, third}) {
        flow->addWidget(item);
    }
    EXPECT_EQ(flow->sizeHint(), QSize(170, 20));
    EXPECT_EQ(flow->heightForWidth(120), 20 + 4 + 20);
    flow->setGeometry(QRect(0, 0, 120, 44));
    EXPECT_EQ(second->geometry().topLeft(), QPoint(60, 5));  // no spacing for the empty item
    EXPECT_EQ(third->geometry().topLeft(), QPoint(0, 24));

    // A single item wider than the limit sits alone on its line.
    QWidget wideHost;
    auto* wide = new WrappingRow(10, 4, &wideHost);
    auto* label = new QLabel(QStringLiteral("a label that is rather wider than the room"), &wideHost);
    label->setWordWrap(true);
    wide->addWidget(rowPiecesBlock(30, 10, &wideHost));
    wide->addWidget(label);
    wide->setGeometry(QRect(0, 0, 100, 200));
    EXPECT_EQ(label->geometry().left(), 0);
    EXPECT_LE(label->geometry().width(), 100);
    EXPECT_GT(label->geometry().top(), 0);
}

TEST_F(RowPiecesTest, VersionLineShedsItsDetailThenTheSourceVersion) {
    VersionTransition line("1.2.3", "1.4.0", std::string("48 MB"), true);
    const int full = line.sizeHint().width();
    line.resize(full, line.sizeHint().height());
    EXPECT_EQ(line.shownTexts(), (QStringList{"1.2.3", "\u2192", "1.4.0", "\u00b7", "48 MB"}));
    line.resize(full - 5, line.height());
    EXPECT_EQ(line.shownTexts(), (QStringList{"1.2.3", "\u2192", "1.4.0"}));
    line.resize(static_cast<int>(line.formWidth({false, false})) + 1, line.height());
    EXPECT_EQ(line.shownTexts(), (QStringList{"\u2192", "1.4.0"}));
    line.resize(3, line.height());  // none fits: arrow and target
    EXPECT_EQ(line.shownTexts(), (QStringList{"\u2192", "1.4.0"}));

    VersionTransition keeps("", "", std::nullopt, false);
    keeps.resize(3, 20);
    EXPECT_EQ(keeps.shownTexts(), (QStringList{"Unknown", "\u2192", ""}));
    EXPECT_EQ(keeps.minimumSizeHint().width(), 0);
}

TEST_F(RowPiecesTest, TagsSpeakTheirSpokenFormAndTheVeskTagVanishesWithoutRoom) {
    RowTag plain(QStringLiteral("Beta"));
    EXPECT_EQ(plain.accessibleName(), "Beta");
    RowTag spoken(QStringLiteral("Beta"), QStringLiteral("Beta release"));
    EXPECT_EQ(spoken.accessibleName(), "Beta release");

    SecurityRowTagView security(QStringLiteral("Fixes 3"), QStringLiteral("Three known flaws"));
    EXPECT_EQ(security.toolTip(), "Three known flaws");
    EXPECT_EQ(security.minimumSizeHint(), security.sizeHint());

    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLabel(QStringLiteral("Name"), &row);
    name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* vesk = new VeskRowTag(&row);
    layout->addWidget(name);
    layout->addWidget(vesk);
    layout->addStretch();
    EXPECT_EQ(vesk->accessibleName(), "Found by the Vesk");
    EXPECT_EQ(vesk->toolTip().count(QLatin1Char('\n')), 0);
    EXPECT_EQ(vesk->minimumSizeHint().width(), 0);
    row.resize(name->sizeHint().width() + vesk->sizeHint().width() + 40, 30);
    ASSERT_TRUE(testing::showAndWait(row));
    EXPECT_TRUE(vesk->drawn());
    row.resize(name->sizeHint().width() + 4, 30);
    QApplication::processEvents();
    EXPECT_FALSE(vesk->drawn());
}

TEST_F(RowPiecesTest, ProgressStripShowsTheLookBarForKnownAmountsUnderQuellmark) {
    ProgressStrip strip(std::nullopt);
    strip.resize(170, 10);
    ASSERT_TRUE(testing::showAndWait(strip));
    EXPECT_TRUE(strip.systemBarShown());
    EXPECT_FALSE(strip.lookBarShown());
    EXPECT_EQ(strip.systemBar().palette().color(QPalette::Highlight), role(LookRole::vesk));
    EXPECT_EQ(strip.spokenValue(), "Working, size unknown");

    strip.setFraction(0.5);
    EXPECT_FALSE(strip.systemBarShown());
    EXPECT_TRUE(strip.lookBarShown());
    EXPECT_DOUBLE_EQ(strip.lookBar().fillWidth(), 85);
    EXPECT_EQ(strip.spokenValue(), "50 percent");
    const QImage drawn = strip.grab().toImage();
    EXPECT_TRUE(rowPiecesNear(drawn.pixelColor(40, 5), role(LookRole::vesk)));
    EXPECT_FALSE(rowPiecesNear(drawn.pixelColor(130, 5), role(LookRole::vesk), 20));

    strip.setFraction(0.001);
    EXPECT_DOUBLE_EQ(strip.lookBar().fillWidth(), 4);

    store.choose(LookChoice::classic);
    EXPECT_TRUE(strip.systemBarShown());
    EXPECT_FALSE(strip.lookBarShown());
    EXPECT_NE(strip.systemBar().palette().color(QPalette::Highlight), role(LookRole::vesk));
}

TEST_F(RowPiecesTest, CheckingStripKeepsItsWordAndShrinksTheStripToItsFloor) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* checking = new CheckingStrip(&row);
    layout->addWidget(checking);
    const int word = checking->word().sizeHint().width();
    row.resize(60 + word, 20);
    ASSERT_TRUE(testing::showAndWait(row));
    EXPECT_EQ(checking->word().text(), "Checking\u2026");
    EXPECT_GE(checking->strip().width(), 84);
    EXPECT_GE(checking->word().width(), word);
    row.resize(600, 20);
    QApplication::processEvents();
    EXPECT_EQ(checking->strip().width(), 170);
}

TEST_F(RowPiecesTest, PickBoxesShowTheOwnersStateAndAskForChanges) {
    std::vector<bool> asked;
    RowPickBox settled(QStringLiteral("Frame"), false, UpdatePicks::Refusal::updated,
                       [&asked](bool on) { asked.push_back(on); });
    EXPECT_FALSE(settled.isEnabled());
    EXPECT_EQ(settled.toolTip(), "Already updated");
    EXPECT_EQ(settled.accessibleName(), "Include Frame in Update Selected");

    RowPickBox box(QStringLiteral("Frame"), false, std::nullopt,
                   [&asked](bool on) { asked.push_back(on); });
    EXPECT_TRUE(box.isEnabled());
    EXPECT_EQ(box.toolTip(), "Tick to include this app in Update Selected");
    box.click();
    EXPECT_EQ(asked, std::vector<bool>{true});
    EXPECT_FALSE(box.isChecked());  // until the owner says so
    box.setPicked(true, std::nullopt);
    box.click();
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    EXPECT_TRUE(box.isChecked());

    int toggles = 0;
    SectionPickBox section(UpdatePicks::SectionState::some, [&toggles] { ++toggles; });
    EXPECT_EQ(section.checkState(), Qt::PartiallyChecked);
    section.click();
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(section.checkState(), Qt::PartiallyChecked);
    section.setSection(UpdatePicks::SectionState::all, [&toggles] { ++toggles; });
    EXPECT_EQ(section.checkState(), Qt::Checked);
    section.setSection(UpdatePicks::SectionState::unavailable, [&toggles] { ++toggles; });
    EXPECT_FALSE(section.isEnabled());
    EXPECT_EQ(section.checkState(), Qt::Unchecked);
    EXPECT_EQ(section.toolTip(), "Tick or clear every update in this section");
}

TEST_F(RowPiecesTest, ToolbarSearchPrefersTheToolbarItemThenSearchesTheWindow) {
    QMainWindow window;
    auto* content = new QWidget(&window);
    auto* inner = new QWidget(content);
    auto* nested = new QLineEdit(inner);
    toolbar_search::markSearchField(*nested);
    new QLineEdit(content);  // not a search field
    window.setCentralWidget(content);
    EXPECT_EQ(toolbar_search::field(window), nested);

    auto* bar = window.addToolBar(QStringLiteral("Main"));
    bar->addAction(QStringLiteral("Refresh"));
    auto* search = new QLineEdit;
    toolbar_search::markSearchField(*search);
    auto* item = new QWidgetAction(bar);
    item->setDefaultWidget(search);
    bar->addAction(item);
    EXPECT_EQ(toolbar_search::field(window), search);

    QWidget bare;
    new QLineEdit(&bare);
    EXPECT_EQ(toolbar_search::field(bare), nullptr);
}

TEST_F(RowPiecesTest, RowWithTagsAndAStripDrawsInTheLook) {
    QWidget window;
    auto* rows = new QVBoxLayout(&window);
    auto* row = new QWidget(&window);
    auto* columns = new RowColumns(8, 6, 2, row);
    auto* nameLine = new QWidget(row);
    auto* nameRow = new QHBoxLayout(nameLine);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->addWidget(new QLabel(QStringLiteral("Frame"), nameLine));
    nameRow->addWidget(new VeskRowTag(nameLine));
    nameRow->addWidget(new SecurityRowTagView(QStringLiteral("Security"),
                                              QStringLiteral("Fixes known flaws"), nameLine));
    nameRow->addStretch();
    auto* statusLine = new QWidget(row);
    auto* status = new QHBoxLayout(statusLine);
    status->setContentsMargins(0, 0, 0, 0);
    status->addWidget(new VersionTransition("2.1", "2.2", std::string("31 MB"), true, statusLine));
    auto* strip = new ProgressStrip(0.4, statusLine);
    status->addWidget(strip);
    columns->addWidget(nameLine);
    columns->addWidget(statusLine);
    columns->addWidget(new RowPickBox(QStringLiteral("Frame"), true, std::nullopt, [](bool) {}, row));
    columns->addWidget(new QPushButton(QStringLiteral("Update"), row));
    columns->addWidget(new RowLineRoom(row));
    rows->addWidget(row);
    window.resize(520, 80);
    ASSERT_TRUE(testing::showAndWait(window));
    EXPECT_TRUE(strip->lookBarShown());
    const QImage drawn = window.grab().toImage();
    const QPoint filled = strip->mapTo(&window, QPoint(2 + strip->width() / 10, strip->height() / 2));
    EXPECT_TRUE(rowPiecesNear(drawn.pixelColor(filled), role(LookRole::vesk)));
    testing::screenshot(window, "row-pieces-quellmark");
}

}  // namespace
}  // namespace quellmark
