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
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "Quellmark/digest/DigestHeaderView.hpp"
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

    QWidget* section = view.list().sectionHeader("all");
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(testing::child<QLabel>(*section, QStringLiteral("sectionTitle")).text(),
              QStringLiteral("Updates \u00B7 3"));
    for (const auto& id : threeApps) {
        EXPECT_NE(view.list().rowWidget(id), nullptr) << id;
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

    testing::click(*view.list().rowWidget("com.alpha.app"));
    page.settle();
    EXPECT_EQ(page.kit.controller->selection(), (std::set<std::string>{"com.alpha.app"}));
    EXPECT_EQ(view.headerContent().header, DigestPane::Header::resting);

    QWidget* beta = view.list().rowWidget("com.beta.app");
    ASSERT_NE(beta, nullptr);
    QTest::mouseClick(beta, Qt::LeftButton, Qt::ControlModifier, beta->rect().center());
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

    testing::click(testing::child<QToolButton>(*view.list().sectionHeader("all"),
                                               QStringLiteral("sectionFoldButton")));
    page.settle();
    EXPECT_EQ(page.defaults->stringValue(DigestPageSettings::collapsedKey), "all,source.docker");
    EXPECT_EQ(view.list().rowWidget("com.beta.app"), nullptr);

    // Another page over the same defaults opens folded: the fold is kept.
    page.open();
    DigestView& again = *page.view;
    EXPECT_EQ(again.list().rowWidget("com.beta.app"), nullptr);

    again.reveal({"com.beta.app", 1});
    EXPECT_EQ(page.defaults->stringValue(DigestPageSettings::collapsedKey), "source.docker");
    EXPECT_NE(again.list().rowWidget("com.beta.app"), nullptr);
    ASSERT_EQ(page.delayed.size(), 1u);  // the scroll waits for the unfold
    page.delayed.front()();

    // An application no section holds leaves the folds alone.
    page.defaults->setString(DigestPageSettings::collapsedKey, "all");
    again.refresh();
    again.reveal({"com.elsewhere.app", 2});
    EXPECT_EQ(page.defaults->stringValue(DigestPageSettings::collapsedKey), "all");
}

TEST(DigestView, SectionTickBoxTicksEveryTickableRow) {
    DigestPageKit page(threeApps);
    DigestView& view = page.open();
    ASSERT_TRUE(testing::showAndWait(view));
    testing::click(testing::child<QWidget>(*view.list().sectionHeader("all"),
                                           QStringLiteral("sectionPickBox")));
    page.settle();
    EXPECT_EQ(page.kit.controller->picks(),
              (std::set<std::string>(threeApps.begin(), threeApps.end())));
    EXPECT_EQ(view.headerContent().header, DigestPane::Header::picked);
    const auto buttons = view.header().buttons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Update Selected (3)"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Update All (3)"));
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
