#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <string>
#include <vector>

#include "Quellmark/list/RowProgressView.hpp"
#include "Quellmark/look/LookPalette.hpp"
#include "QuellmarkCore/look/LookInk.hpp"
#include "tests/Quellmark/harness/LookedTest.hpp"
#include "tests/Quellmark/harness/WidgetFixture.hpp"

namespace quellmark {
namespace {

class RowProgressTest : public testing::LookedTest {
  protected:
    std::vector<std::string> done;
    RowProgressView::Actions recorders() {
        return {[this] { done.push_back("cancel"); }, [this] { done.push_back("check now"); },
                [this] { done.push_back("decide"); }};
    }
};

RowProgressView::Inputs progressOf(AppUpdateState state, bool homebrew = false) {
    RowProgressView::Inputs inputs{std::move(state), homebrew, false, "", false};
    return inputs;
}

AppUpdateState progressDownload() {
    TransferProgress progress;
    progress.received = 12'000'000;
    progress.total = 48'000'000;
    progress.bytesPerSecond = 2'000'000;
    progress.rateMeasuredFor = 10;
    return AppUpdateState::downloading(progress);
}

TEST_F(RowProgressTest, ADownloadShowsTheLongestLineThatFitsItsColumn) {
    const AppUpdateState state = progressDownload();
    const auto lines = state.lines();
    ASSERT_GE(lines.size(), 2U) << "a download with figures is said in several lengths";

    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* view = new RowProgressView(progressOf(state), recorders(), &window);
    layout->addWidget(view);
    ASSERT_TRUE(testing::showAndWait(window));
    auto& text = testing::child<QLabel>(*view, QStringLiteral("progressText"));
    EXPECT_EQ(text.toolTip().toStdString(), state.label());

    text.resize(text.sizeHint());
    EXPECT_EQ(text.text().toStdString(), lines.front());
    text.resize(text.minimumSizeHint().width(), text.height());
    EXPECT_EQ(text.text().toStdString(), lines.back());
    text.resize(2, text.height());  // nothing fits: the shortest still shows
    EXPECT_EQ(text.text().toStdString(), lines.back());
    text.resize(text.sizeHint());
    EXPECT_EQ(text.text().toStdString(), lines.front());
}

TEST_F(RowProgressTest, CancelComesAndGoesWithTheState) {
    struct Case {
        AppUpdateState state;
        bool homebrew;
        bool cancel;
    };
    const Case cases[] = {
        {AppUpdateState::plain(AppUpdateState::Kind::finishingSwap), false, false},
        {AppUpdateState::plain(AppUpdateState::Kind::installing), false, false},
        {AppUpdateState::plain(AppUpdateState::Kind::waitingForPassword), false, false},
        {AppUpdateState::plain(AppUpdateState::Kind::installingStoppable), false, true},
        {AppUpdateState::queued(1), true, true},
        {progressDownload(), true, false},
    };
    for (const auto& c : cases) {
        RowProgressView view(progressOf(c.state, c.homebrew), recorders());
        EXPECT_EQ(view.findChildren<QPushButton*>().size(), c.cancel ? 1 : 0) << c.state.label();
    }
}

TEST_F(RowProgressTest, DecisionsOpenTheirPromptAndWaitsSpinWithCheckNow) {
    RowProgressView decision(progressOf(AppUpdateState::waitingOnDecision("Old Team", "New Team")),
                             recorders());
    auto& update = testing::buttonWithText(decision, QStringLiteral("Update"));
    EXPECT_EQ(update.toolTip(), "This build is signed by a different developer");
    update.click();

    auto wait = progressOf(AppUpdateState::plain(AppUpdateState::Kind::waitingOnInstaller));
    wait.waitingLabel = "Waiting on the App Store";
    wait.waitingSpins = true;
    wait.runningInStore = true;
    RowProgressView store(wait, recorders());
    EXPECT_NE(store.findChild<QWidget*>(QStringLiteral("busySpinner")), nullptr);
    testing::buttonWithText(store, QStringLiteral("Check Now")).click();
    wait.waitingSpins = false;
    RowProgressView vendor(wait, recorders());
    EXPECT_EQ(vendor.findChild<QWidget*>(QStringLiteral("busySpinner")), nullptr);
    EXPECT_EQ(done, (std::vector<std::string>{"decide", "check now"}));
}

TEST_F(RowProgressTest, ProgressTextTakesTheSecondInkUnderTheLookAndSecondaryUnderClassic) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* view = new RowProgressView(progressOf(AppUpdateState::plain(AppUpdateState::Kind::installing)),
                                     recorders(), &window);
    layout->addWidget(view);
    ASSERT_TRUE(testing::showAndWait(window));
    auto& text = testing::child<QLabel>(*view, QStringLiteral("progressText"));
    EXPECT_EQ(text.palette().color(QPalette::WindowText),
              toQColor(LookTokens::tokens(windows.windowSide())[LookRole::ink2]));
    EXPECT_LT(text.font().pointSizeF(), QApplication::font().pointSizeF());

    store.choose(LookChoice::classic);
    const QColor classic = text.palette().color(QPalette::WindowText);
    EXPECT_EQ(classic.rgb(), window.palette().color(QPalette::WindowText).rgb());
    EXPECT_NEAR(classic.alphaF(), look_ink::levelOpacity[1], 0.01);
}

}  // namespace
}  // namespace quellmark
