// The Updates page over a real controller on a real environment: the header and the list drawn
// from one pass, selecting rows, folding sections across pages, bringing a folded row into view,
// and a screenshot of the page.
#include "Quellmark/digest/DigestView.hpp"

// The kit's helpers for other controller tests go unused here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "tests/QuellmarkCore/controller/ControllerTestKit.hpp"
#pragma GCC diagnostic pop

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>
#include <QPushButton>
#include <QTest>

#include "Quellmark/digest/DigestHeaderView.hpp"
#include "Quellmark/list/Cards.hpp"
#include "Quellmark/list/SectionFold.hpp"
#include "Quellmark/look/PickBoxViews.hpp"
#include "QuellmarkCore/look/Format.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/support/Copy.hpp"
#include "tests/Quellmark/harness/PixelCount.hpp"
#include "tests/Quellmark/harness/WidgetFixture.hpp"
#include "tests/QuellmarkCore/viewmodels/DigestFixtures.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

ScanResult digestPageScan(const std::vector<std::string>& ids) {
    ScanResult scan;
    scan.revision = 1;
    scan.scannedAt = ManualClock::defaultStart();
    for (const auto& id : ids) {
        scan.statuses.push_back(testing::offerRow(testing::digestOffer(id)));
    }
    return scan;
}

// A controller over a scan of waiting updates and the page over it; delayed work waits in
// `delayed` until the test runs it.
struct DigestPageKit {
    ControllerKit kit;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::vector<std::function<void()>> delayed;
    std::unique_ptr<DigestView> view;

    explicit DigestPageKit(const std::vector<std::string>& ids,
                           const std::function<void(UpdatePreferences&)>& settings = {})
        : kit(digestPageScan(ids)) {
        kit.writeSettings(settings);
        kit.build();
        kit.queue->runUntilIdle();
    }

    DigestView& open() {
        DigestView::Setup setup;
        setup.controller = kit.controller;
        setup.defaults = defaults;
        setup.search = [] { return std::string(); };
        setup.reduceMotion = true;
        setup.later = [this](int, std::function<void()> work) {
            delayed.push_back(std::move(work));
        };
        view = std::make_unique<DigestView>(std::move(setup));
        view->resize(800, 600);
        return *view;
    }

    // What the shell does when the controller announces a change.
    void settle() {
        kit.queue->runUntilIdle();
        QApplication::processEvents();
        view->refresh();
        QApplication::processEvents();
    }
};

const std::vector<std::string> threeApps{"com.alpha.app", "com.beta.app", "org.gamma.tool"};

// Clicks the middle of an application's row (away from its pick box).
void clickDigestRow(DigestList& list, const std::string& id,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    AppRowList& rows = list.rows();
    const QRect rect = rows.visualRect(rows.items().indexOf(id));
    ASSERT_TRUE(rect.isValid()) << id;
    QTest::mouseClick(rows.viewport(), Qt::LeftButton, modifiers, rect.center());
}

TEST(DigestView, RestsWithUpdateAllAndTheWaitingRowsInOneSection) {
    DigestPageKit page(threeApps);
    DigestView& view = page.open();
    ASSERT_TRUE(testing::showAndWait(view));

    EXPECT_EQ(view.headerContent().header, DigestPane::Header::resting);
    EXPECT_EQ(view.header().headlineLabel().text().toStdString(), Copy::updates(3) + " ready");
    const auto buttons = view.header().buttons();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Update All (3)"));
    EXPECT_TRUE(buttons[0]->isEnabled());

    SectionFold* section = view.list().sectionHeader("all");
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->button().text(), QStringLiteral("Updates \u00B7 3"));
    EXPECT_TRUE(section->isOpen());
    for (const auto& id : threeApps) {
        EXPECT_TRUE(view.list().showsRow(id)) << id;
    }
    EXPECT_EQ(view.list().minimumRowHeight(), 40);
    EXPECT_EQ(view.footerBand(), nullptr);

    const auto png = testing::screenshot(view, "digest-page-resting");
    const QImage shot(QString::fromStdString(png.string()));
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(testing::inkedPixels(shot), 0);
    // Not one flat colour: text and buttons were drawn on the ground.
    EXPECT_LT(testing::pixelsOfColour(shot, shot.pixelColor(1, shot.height() - 2)),
              shot.width() * shot.height());
}

TEST(DigestView, OneSelectedRowKeepsTheHeaderAndTwoOfferToUpdateThem) {
    DigestPageKit page(threeApps);
    DigestView& view = page.open();
    ASSERT_TRUE(testing::showAndWait(view));

    clickDigestRow(view.list(), "com.alpha.app");
    page.settle();
    EXPECT_EQ(page.kit.controller->selection(), (std::set<std::string>{"com.alpha.app"}));
    EXPECT_EQ(view.headerContent().header, DigestPane::Header::resting);

    clickDigestRow(view.list(), "com.beta.app", Qt::ControlModifier);
    page.settle();
    EXPECT_EQ(page.kit.controller->selection(),
              (std::set<std::string>{"com.alpha.app", "com.beta.app"}));
    EXPECT_EQ(view.headerContent().header, DigestPane::Header::selection);
    const auto buttons = view.header().buttons();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->text().toStdString(), "Update " + Copy::apps(2));
}

TEST(DigestView, FoldsAreKeptInTheDefaultsAndRevealUnfoldsTheRowsSection) {
    DigestPageKit page(threeApps);
    page.defaults->setString(DigestPageSettings::collapsedKey, "source.docker");
    DigestView& view = page.open();
    ASSERT_TRUE(testing::showAndWait(view));

    testing::click(view.list().sectionHeader("all")->button());
    page.settle();
    EXPECT_EQ(page.defaults->stringValue(DigestPageSettings::collapsedKey), "all,source.docker");
    EXPECT_FALSE(view.list().showsRow("com.beta.app"));
    EXPECT_FALSE(view.list().sectionHeader("all")->isOpen());

    // Another page over the same defaults opens folded: the fold is kept.
    page.open();
    DigestView& again = *page.view;
    EXPECT_FALSE(again.list().showsRow("com.beta.app"));

    again.reveal({"com.beta.app", 1});
    EXPECT_EQ(page.defaults->stringValue(DigestPageSettings::collapsedKey), "source.docker");
    EXPECT_TRUE(again.list().showsRow("com.beta.app"));
    ASSERT_EQ(page.delayed.size(), 1u);  // the scroll waits for the unfold
    page.delayed.front()();

    // An application no section holds leaves the folds alone.
    page.defaults->setString(DigestPageSettings::collapsedKey, "all");
    again.refresh();
    again.reveal({"com.elsewhere.app", 2});
    EXPECT_EQ(page.defaults->stringValue(DigestPageSettings::collapsedKey), "all");
}

TEST(DigestView, RevealScrollsTheRowToTheMiddleOfTheFittedList) {
    std::vector<std::string> many;
    for (int n = 10; n < 40; ++n) {
        many.push_back("com.app" + std::to_string(n) + ".app");
    }
    DigestPageKit page(many);
    DigestView& view = page.open();
    view.resize(800, 400);
    ASSERT_TRUE(testing::showAndWait(view));
    QApplication::processEvents();
    DigestList& list = view.list();
    AppRowList& rows = list.rows();
    // The rows are not scrolled inside: the list is as tall as all of them.
    const QRect last = rows.visualRect(rows.items().indexOf(many.back()));
    EXPECT_LE(last.bottom(), rows.viewport()->height());
    // The wheel over the rows scrolls the page.
    const QPointF over = rows.viewport()->rect().center();
    QWheelEvent wheel(over, rows.viewport()->mapToGlobal(over), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(rows.viewport(), &wheel);
    EXPECT_GT(list.verticalScrollBar()->value(), 0);
    list.verticalScrollBar()->setValue(0);

    const std::string middle = many[15];
    view.reveal({middle, 1});
    ASSERT_EQ(page.delayed.size(), 1u);
    page.delayed.front()();
    const QRect row = rows.visualRect(rows.items().indexOf(middle));
    const int centre = rows.viewport()->mapTo(list.viewport(), row.center()).y();
    EXPECT_GT(list.verticalScrollBar()->value(), 0);
    EXPECT_NEAR(centre, list.viewport()->height() / 2, 2);
}

TEST(DigestView, SectionTickBoxTicksEveryTickableRow) {
    DigestPageKit page(threeApps);
    DigestView& view = page.open();
    ASSERT_TRUE(testing::showAndWait(view));
    testing::click(*view.list().sectionHeader("all")->pickBox());
    page.settle();
    EXPECT_EQ(page.kit.controller->picks(),
              (std::set<std::string>(threeApps.begin(), threeApps.end())));
    EXPECT_EQ(view.headerContent().header, DigestPane::Header::picked);
    const auto buttons = view.header().buttons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Update Selected (3)"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Update All (3)"));
}

TEST(DigestView, RowsAreApplicationRowsWithPickBoxesUnderFolds) {
    DigestPageKit page(threeApps);
    DigestView& view = page.open();
    ASSERT_TRUE(testing::showAndWait(view));
    AppRowList& rows = view.list().rows();
    EXPECT_NE(dynamic_cast<AppRowDelegate*>(rows.itemDelegate()), nullptr);
    // The shell hands the keyboard to the page's list by its name.
    EXPECT_EQ(view.findChild<AppRowList*>(QStringLiteral("pageRows")), &rows);

    // The header of the section is the fold, as the list's own header widget.
    const QModelIndex header = rows.items().index(0, 0);
    EXPECT_EQ(rows.items().kindAt(header), AppRowItems::Kind::header);
    EXPECT_EQ(rows.indexWidget(header), view.list().sectionHeader("all"));
    EXPECT_NE(dynamic_cast<SectionFold*>(rows.indexWidget(header)), nullptr);

    // Each update is a digest row: the item for its marks and version step, a pick box.
    const QModelIndex beta = rows.items().indexOf("com.beta.app");
    const AppRowEntry* entry = rows.items().entryAt(beta);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->facts.digestItem.has_value());
    EXPECT_EQ(entry->facts.digestItem->update.app.id, "com.beta.app");
    ASSERT_TRUE(entry->pick.has_value());
    EXPECT_FALSE(entry->pick->picked);
    EXPECT_TRUE(entry->pick->enabled);
    // Under its name the row says where the update stands (the row status line at rest).
    ASSERT_TRUE(entry->facts.restingSpoken.has_value());
    EXPECT_FALSE(entry->facts.restingSpoken->empty());
    EXPECT_NE(entry->spoken.find(*entry->facts.restingSpoken), std::string::npos) << entry->spoken;

    // A click on the box ticks the row without selecting it; another clears it.
    const QPoint box = AppRowDelegate::pickRect(rows.visualRect(beta)).center();
    QTest::mouseClick(rows.viewport(), Qt::LeftButton, Qt::NoModifier, box);
    page.settle();
    EXPECT_EQ(page.kit.controller->picks(), (std::set<std::string>{"com.beta.app"}));
    EXPECT_TRUE(page.kit.controller->selection().empty());
    const AppRowEntry* ticked = rows.items().entryAt(rows.items().indexOf("com.beta.app"));
    ASSERT_NE(ticked, nullptr);
    EXPECT_TRUE(ticked->pick->picked);
    QTest::mouseClick(rows.viewport(), Qt::LeftButton, Qt::NoModifier,
                      AppRowDelegate::pickRect(rows.visualRect(
                          rows.items().indexOf("com.beta.app"))).center());
    page.settle();
    EXPECT_TRUE(page.kit.controller->picks().empty());
}

TEST(DigestView, AlternateShadingIsTheListsOwnUnderThePreference) {
    for (const bool shade : {false, true}) {
        DigestPageKit page(threeApps,
                           [shade](UpdatePreferences& prefs) { prefs.shadeAlternateRows = shade; });
        DigestView& view = page.open();
        ASSERT_NE(view.list().sectionHeader("all"), nullptr);
        std::vector<bool> shaded;
        for (const QModelIndex& row : view.list().rows().items().rowIndexes()) {
            shaded.push_back(row.data(AppRowItems::ShadedRole).toBool());
        }
        const std::vector<bool> expected{false, shade, false};
        EXPECT_EQ(shaded, expected);
    }
}

TEST(DigestView, AResultWithNothingWaitingShowsTheEmptyStateCard) {
    DigestPageKit page({});
    DigestView& view = page.open();
    ASSERT_TRUE(testing::showAndWait(view));
    EXPECT_FALSE(view.list().rows().isVisible());
    auto* empty = dynamic_cast<EmptyStateView*>(view.list().emptyOverlay());
    ASSERT_NE(empty, nullptr);
    // The result holds no application: the caught-up state reads as checking.
    EXPECT_EQ(empty->titleLabel().text(), QStringLiteral("Checking your apps"));
    EXPECT_EQ(empty->symbol(), "checkmark.seal.fill");
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(view.list().minimumRowHeight(), 24);
}

TEST(DigestView, UpdateAllChecksAStaleResultFirstAndWaitsDisabled) {
    DigestPageKit page(threeApps,
                       [](UpdatePreferences& prefs) { prefs.checksBeforeUpdateAll = true; });
    page.kit.scanning->answer(digestPageScan(threeApps), true);
    DigestView& view = page.open();
    ASSERT_TRUE(testing::showAndWait(view));

    page.kit.clock->advance(std::chrono::hours(1));  // the result is no longer fresh
    testing::click(*view.header().buttons().at(0));
    ASSERT_TRUE(page.kit.scanning->waitForRefreshes(1));
    page.settle();
    EXPECT_EQ(page.kit.scanning->triggers(),
              std::vector<ScanTrigger>{ScanTrigger::beforeUpdateAll});
    auto buttons = view.header().buttons();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Checking\u2026"));
    EXPECT_FALSE(buttons[0]->isEnabled());

    page.kit.scanning->release(1);
    runControllerUntil(page.kit, [&] { return !page.kit.controller->checkingBeforeUpdateAll(); });
}

TEST(DigestView, TheCheckedClauseMovesOnWithTheMinute) {
    DigestPageKit page(threeApps);
    DigestView& view = page.open();
    EXPECT_EQ(view.header().readoutLabel().text().toStdString().rfind("Checked just now", 0), 0u);
    page.kit.clock->advance(std::chrono::minutes(5));
    page.kit.controller->tick();
    QApplication::processEvents();
    EXPECT_EQ(
        view.header().readoutLabel().text().toStdString().rfind(
            "Checked " + Format::relative(ManualClock::defaultStart(),
                                          ManualClock::defaultStart() + std::chrono::minutes(5)),
            0),
        0u)
        << view.header().readoutLabel().text().toStdString();
}

}  // namespace
}  // namespace quellmark
