#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

#include "Quellmark/list/RowStatusLineView.hpp"
#include "Quellmark/look/ProgressStripViews.hpp"

namespace quellmark {
namespace {

RowStatusLine::Shown engineShown(const AppUpdateState& state) {
    return {RowStatusLine::engineLine(state, std::nullopt, "Signed by a different developer"), {}};
}

void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(RowStatusLineView, DrawsTheEngineLineThenTheRestingOne) {
    RowStatusLineView view;
    view.show(engineShown(AppUpdateState::queued(0)));
    settle();
    ASSERT_NE(view.strip(), nullptr);
    EXPECT_FALSE(view.strip()->fraction());
    EXPECT_EQ(view.caption(), nullptr);

    TransferProgress progress;
    progress.received = 429;
    progress.total = 1000;
    view.show(engineShown(AppUpdateState::downloading(progress)));
    settle();
    ASSERT_NE(view.percent(), nullptr);
    EXPECT_EQ(view.percent()->text(), "42%");
    EXPECT_EQ(view.percent()->width(), 36);
    EXPECT_DOUBLE_EQ(view.strip()->fraction().value_or(-1), 0.429);

    view.show(engineShown(AppUpdateState::failed("The disk is full", true)));
    settle();
    ASSERT_NE(view.caption(), nullptr);
    EXPECT_EQ(view.caption()->text(),
              "The disk is full. Click Update to open the developer's installer");
    EXPECT_EQ(view.caption()->toolTip(), view.caption()->text());
    EXPECT_EQ(view.strip(), nullptr);

    RowStatusLine::Shown resting;
    resting.resting.kind = RowStatusLine::Resting::Kind::nothing;
    view.show(resting);
    settle();
    EXPECT_EQ(view.caption(), nullptr);
    EXPECT_TRUE(view.findChildren<QLabel*>().isEmpty());
}

TEST(RowStatusLineView, AttentionUsesTheRowMarksLabelWhenGivenOne) {
    int made = 0;
    RowStatusLineView view([&](UpdateAttention attention, bool mayAsk, QWidget* parent) {
        ++made;
        EXPECT_EQ(attention, UpdateAttention::needsPassword);
        EXPECT_TRUE(mayAsk);
        return new QLabel(QStringLiteral("label"), parent);
    });
    RowStatusLine::Shown shown;
    shown.resting.kind = RowStatusLine::Resting::Kind::attention;
    shown.resting.attention = UpdateAttention::needsPassword;
    shown.resting.mayAsk = true;
    view.show(shown);
    EXPECT_EQ(made, 1);
    EXPECT_NE(view.attentionLabel(), nullptr);

    RowStatusLineView plain;
    plain.show(shown);
    ASSERT_NE(plain.caption(), nullptr);
    EXPECT_EQ(plain.caption()->text().toStdString(), shown.resting.spoken().value_or(""));
}

}  // namespace
}  // namespace quellmark
