// The header band draws what the page hands it: a steady height with or without buttons, the
// readout's line and what accessibility reads, the running-apps link and its list.
#include "Quellmark/digest/DigestHeaderView.hpp"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include "Quellmark/look/ProgressStripViews.hpp"
#include "tests/Quellmark/harness/WidgetFixture.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

DigestHeaderView::Action headerAction(const QString& title, bool prominent,
                                      int* presses = nullptr) {
    DigestHeaderView::Action action;
    action.title = title;
    action.prominent = prominent;
    action.run = [presses] {
        if (presses) {
            ++*presses;
        }
    };
    return action;
}

std::vector<DigestRunningApp> runningAppsOf(int count) {
    std::vector<DigestRunningApp> apps;
    for (int i = 0; i < count; ++i) {
        apps.push_back(
            {"app" + std::to_string(i), "App " + std::to_string(i), AppUpdateState::queued(i + 1)});
    }
    return apps;
}

TEST(DigestHeaderView, KeepsItsHeightWithoutButtonsOrLine) {
    DigestHeaderView bare;
    bare.resize(700, bare.sizeHint().height());
    DigestHeaderView::Content content;
    content.headline = QStringLiteral("3 updates ready");
    content.line = QStringLiteral("Checked just now");
    content.action = headerAction(QStringLiteral("Update All (3)"), true);
    DigestHeaderView full;
    full.setContent(content);
    EXPECT_EQ(bare.sizeHint().height(), full.sizeHint().height());

    // Without a line the readout still takes its line, blank, and the headline speaks alone.
    EXPECT_EQ(bare.readoutLabel().text(), QStringLiteral(" "));
    EXPECT_TRUE(bare.headlineSpoken());
    EXPECT_TRUE(bare.spokenReadout().isEmpty());
    EXPECT_FALSE(full.headlineSpoken());
    EXPECT_EQ(full.spokenReadout(), QStringLiteral("3 updates ready. Checked just now"));
    EXPECT_EQ(full.readoutLabel().accessibleName(), full.spokenReadout());
    EXPECT_TRUE(bare.buttons().empty());
}

TEST(DigestHeaderView, SecondaryStandsLeftOfTheActionAndDisabledButtonsDoNotRun) {
    int presses = 0;
    DigestHeaderView::Content content;
    content.headline = QStringLiteral("Updating 2 apps");
    content.secondary = headerAction(QStringLiteral("Pause"), false, &presses);
    content.action = headerAction(QStringLiteral("Stop All"), false, &presses);
    content.action->enabled = false;
    content.action->help = QStringLiteral("Stops everything");
    DigestHeaderView view;
    view.setContent(content);
    view.resize(700, view.sizeHint().height());
    view.show();
    const auto buttons = view.buttons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Pause"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Stop All"));
    EXPECT_LT(buttons[0]->mapTo(&view, QPoint()).x(), buttons[1]->mapTo(&view, QPoint()).x());
    EXPECT_EQ(buttons[1]->toolTip(), QStringLiteral("Stops everything"));
    testing::click(*buttons[1]);
    EXPECT_EQ(presses, 0);
    testing::click(*buttons[0]);
    EXPECT_EQ(presses, 1);
}

TEST(DigestHeaderView, TheProgressStripFollowsTheContent) {
    DigestHeaderView view;
    DigestHeaderView::Content content = DigestHeaderView::invisible();
    view.setContent(content);
    EXPECT_TRUE(view.progressStrip()->isHidden());
    content.progress = DigestHeaderProgress::of(0);
    view.setContent(content);
    EXPECT_FALSE(view.progressStrip()->isHidden());
    EXPECT_EQ(view.progressStrip()->fraction(), 0.0);
    content.progress = DigestHeaderProgress::indeterminate();
    view.setContent(content);
    EXPECT_EQ(view.progressStrip()->fraction(), std::nullopt);
}

TEST(DigestHeaderView, TheRunningAppsListOpensWithTwoAndClosesAtOne) {
    DigestHeaderView view;
    DigestHeaderView::Content content;
    content.headline = QStringLiteral("Updating 1 app");
    content.apps = runningAppsOf(1);
    view.setContent(content);
    EXPECT_EQ(view.appsToggle(), nullptr);

    content.apps = runningAppsOf(2);
    view.setContent(content);
    ASSERT_NE(view.appsToggle(), nullptr);
    view.show();
    testing::click(*view.appsToggle());
    EXPECT_TRUE(view.showingApps());
    ASSERT_NE(view.appsPopup(), nullptr);
    EXPECT_EQ(view.appsPopup()->findChildren<QLabel*>(QStringLiteral("runAppName")).size(), 2);

    // A third application joins while the list is open: the same list shows it.
    QWidget* open = view.appsPopup();
    content.apps = runningAppsOf(3);
    view.setContent(content);
    QApplication::processEvents();
    EXPECT_EQ(view.appsPopup(), open);
    EXPECT_EQ(open->findChildren<QLabel*>(QStringLiteral("runAppName")).size(), 3);

    content.apps = runningAppsOf(1);
    view.setContent(content);
    EXPECT_FALSE(view.showingApps());
    EXPECT_EQ(view.appsPopup(), nullptr);
}

TEST(RunAppsList, ScrollsFromTheEleventhRowWithinTheSameHeight) {
    const RunAppsList ten(runningAppsOf(10), 1.0);
    const RunAppsList eleven(runningAppsOf(11), 1.0);
    const RunAppsList scaled(runningAppsOf(3), 1.5);
    EXPECT_FALSE(ten.scrolls());
    EXPECT_TRUE(eleven.scrolls());
    EXPECT_EQ(ten.size(), QSize(340, 22 * 10 + 16));
    EXPECT_EQ(eleven.size(), ten.size());
    EXPECT_EQ(scaled.size(), QSize(510, int(22 * 3 * 1.5) + 16));
    EXPECT_EQ(eleven.findChildren<QScrollArea*>().size(), 1);
}

TEST(RunAppsList, StateLineTakesTheLongestWordingThatFits) {
    const QFontMetrics metrics(QApplication::font());
    const std::vector<QString> lines{QStringLiteral("Downloading 12 MB of 40 MB"),
                                     QStringLiteral("12 of 40 MB"), QStringLiteral("30%")};
    const int wide = metrics.horizontalAdvance(lines[0]);
    const int middle = metrics.horizontalAdvance(lines[1]);
    EXPECT_EQ(RunAppsList::stateLine(lines, QStringLiteral("Downloading"), metrics, wide),
              lines[0]);
    EXPECT_EQ(RunAppsList::stateLine(lines, QStringLiteral("Downloading"), metrics, middle),
              lines[1]);
    // Only the last fits, however short the room: it is cut at the tail.
    const QString last = RunAppsList::stateLine(lines, QStringLiteral("Downloading"), metrics, 5);
    EXPECT_NE(last, lines[1]);
    EXPECT_TRUE(last.isEmpty() || last.endsWith(QChar(0x2026)) || last == lines[2]);
    EXPECT_EQ(RunAppsList::stateLine({}, QStringLiteral("Queued"), metrics, 500),
              QStringLiteral("Queued"));
}

}  // namespace
}  // namespace quellmark
