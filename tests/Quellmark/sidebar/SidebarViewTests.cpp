// The sidebar drawn offscreen over a feed of plain values: rows and badges as the model lays them
// out, clicks that select pages, the rows' context menus, the "Hidden Pages" menu and the groups'
// expansion kept in the user defaults.
#include "Quellmark/sidebar/SidebarView.hpp"

#include "Quellmark/look/LookButton.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "tests/Quellmark/harness/WidgetFixture.hpp"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace quellmark {
namespace {

using ViewPage = LibrarySection::Page;

// The facts and preferences the feed serves, changed by the view's writes.
struct SidebarRig {
    SidebarFacts facts;
    UpdatePreferences preferences;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::vector<std::pair<SidebarRow, bool>> writes;

    SidebarFeed feed() {
        SidebarFeed feed;
        feed.facts = [this] { return facts; };
        feed.preferences = [this] { return preferences; };
        feed.setSidebarRow = [this](SidebarRow row, bool shown) {
            writes.emplace_back(row, shown);
            preferences.setSidebarRow(row, shown);
        };
        return feed;
    }
};

// The badge's text as drawn; empty when the row shows no badge.
QString sidebarBadge(const SidebarView& view, const LibrarySection& section) {
    QTreeWidgetItem* item = view.item(section);
    if (!item) {
        return QStringLiteral("<no row>");
    }
    QWidget* row = view.list().itemWidget(item, 0);
    auto* badge = static_cast<LookBadge*>(row->findChild<QWidget*>(QStringLiteral("badge")));
    return badge->isVisibleTo(row) ? badge->text() : QString();
}

void clickSidebarRow(SidebarView& view, const LibrarySection& section) {
    QTreeWidgetItem* item = view.item(section);
    ASSERT_NE(item, nullptr) << section.key();
    view.list().scrollToItem(item);  // a short window may hold it below the fold
    const QRect place = view.list().visualItemRect(item);
    QTest::mouseClick(view.list().viewport(), Qt::LeftButton, {}, place.center());
    // The list is laid out again once the click has been handled.
    QCoreApplication::processEvents();
}

void chooseFromRowMenu(SidebarView& view, const LibrarySection& section,
                       const QString& expectedTitle) {
    std::unique_ptr<QMenu> menu(view.contextMenu(section));
    ASSERT_NE(menu, nullptr) << section.key();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), expectedTitle);
    menu->actions().front()->trigger();
}

TEST(SidebarView, DrawsTheModelsRowsWithTheirBadges) {
    SidebarRig rig;
    rig.facts.updatesWaiting = 4;
    rig.facts.allApps = 12;
    rig.facts.steamHasGames = true;
    rig.facts.steamUpdates = 2;
    rig.facts.sourceCounts = {{UpdateChannel::github, 3}};
    SidebarView view(rig.feed(), rig.defaults);
    ASSERT_TRUE(testing::showAndWait(view));

    EXPECT_EQ(view.list().topLevelItemCount(), 3);
    EXPECT_EQ(testing::child<QLabel>(view, QStringLiteral("sidebarGroupExpanded.library")).text(),
              QStringLiteral("Library"));
    const auto github = LibrarySection::source(UpdateChannel::github);
    EXPECT_EQ(sidebarBadge(view, ViewPage::updates), QStringLiteral("4"));
    EXPECT_EQ(sidebarBadge(view, ViewPage::allApps), QStringLiteral("12"));
    EXPECT_EQ(sidebarBadge(view, ViewPage::steam), QStringLiteral("2"));
    EXPECT_EQ(sidebarBadge(view, github), QStringLiteral("3"));
    EXPECT_EQ(sidebarBadge(view, ViewPage::history), QString());  // a count of 0 shows none
    EXPECT_EQ(view.item(ViewPage::docker), nullptr);
    EXPECT_EQ(view.list().currentItem(), view.item(ViewPage::updates));
    // Nothing offered back: the bottom takes no room.
    EXPECT_FALSE(testing::child<QWidget>(view, QStringLiteral("hiddenPagesBar")).isVisible());
    testing::screenshot(view, "sidebar");
}

TEST(SidebarView, ClickingARowSelectsItsPageAndLeavingRemovesRowsWithNothingOnThem) {
    SidebarRig rig;
    SidebarView view(rig.feed(), rig.defaults);
    ASSERT_TRUE(testing::showAndWait(view));
    QSignalSpy changes(&view, &SidebarView::selectionChanged);

    // Steam has no games: its row shows only while its page is selected (a menu command).
    view.setSelection(ViewPage::steam);
    ASSERT_NE(view.item(ViewPage::steam), nullptr);
    EXPECT_EQ(view.list().currentItem(), view.item(ViewPage::steam));

    clickSidebarRow(view, ViewPage::history);
    EXPECT_EQ(view.selection(), LibrarySection(ViewPage::history));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(view.item(ViewPage::steam), nullptr);
    EXPECT_EQ(view.list().currentItem(), view.item(ViewPage::history));
}

TEST(SidebarView, HidingTheSelectedPageSelectsUpdates) {
    SidebarRig rig;
    rig.facts.steamHasGames = true;
    rig.facts.dockerAvailable = true;
    SidebarView view(rig.feed(), rig.defaults);
    view.setSelection(ViewPage::steam);
    QSignalSpy changes(&view, &SidebarView::selectionChanged);

    // Hiding another page keeps the selection.
    chooseFromRowMenu(view, ViewPage::docker, QStringLiteral("Hide from Sidebar"));
    EXPECT_EQ(view.selection(), LibrarySection(ViewPage::steam));
    EXPECT_EQ(view.item(ViewPage::docker), nullptr);
    EXPECT_EQ(changes.count(), 0);

    chooseFromRowMenu(view, ViewPage::steam, QStringLiteral("Hide from Sidebar"));
    EXPECT_EQ(rig.writes.back(), std::pair(SidebarRow::steam, false));
    EXPECT_EQ(view.selection(), LibrarySection(ViewPage::updates));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(view.item(ViewPage::steam), nullptr);

    // Updates and All Apps have no menu.
    EXPECT_EQ(view.contextMenu(ViewPage::updates), nullptr);
    EXPECT_EQ(view.contextMenu(ViewPage::allApps), nullptr);
}

TEST(SidebarView, SourcesHiddenFromASourceRow) {
    SidebarRig rig;
    rig.facts.sourceCounts = {{UpdateChannel::github, 1}, {UpdateChannel::sparkle, 2}};
    const auto github = LibrarySection::source(UpdateChannel::github);
    SidebarView view(rig.feed(), rig.defaults);
    view.setSelection(github);

    chooseFromRowMenu(view, github, QStringLiteral("Hide Sources from Sidebar"));
    EXPECT_EQ(view.selection(), LibrarySection(ViewPage::updates));
    EXPECT_EQ(view.groupItem(SidebarGroupId::sources), nullptr);

    // Opened again while hidden: the group comes back with that row only, offering to show it.
    view.setSelection(github);
    ASSERT_NE(view.groupItem(SidebarGroupId::sources), nullptr);
    EXPECT_EQ(view.groupItem(SidebarGroupId::sources)->childCount(), 1);
    chooseFromRowMenu(view, github, QStringLiteral("Show in Sidebar"));
    EXPECT_EQ(view.selection(), github);
    EXPECT_EQ(view.groupItem(SidebarGroupId::sources)->childCount(), 2);
}

TEST(SidebarView, HiddenPagesOfferedBackOpenTheirPage) {
    SidebarRig rig;
    rig.preferences.hiddenSidebarRows = {SidebarRow::steam, SidebarRow::history};
    SidebarView view(rig.feed(), rig.defaults);
    ASSERT_TRUE(testing::showAndWait(view));
    // Steam has no games yet, History is never offered.
    EXPECT_FALSE(testing::child<QWidget>(view, QStringLiteral("hiddenPagesBar")).isVisible());

    rig.facts.steamHasGames = true;
    view.refresh();
    ASSERT_TRUE(testing::child<QWidget>(view, QStringLiteral("hiddenPagesBar")).isVisible());
    EXPECT_EQ(view.hiddenPagesButton().text(), QStringLiteral("Hidden Pages"));
    auto& show = testing::child<QAction>(view, QStringLiteral("showInSidebar.steam"));
    EXPECT_EQ(show.text(), QStringLiteral("Show Steam in Sidebar"));
    show.trigger();

    EXPECT_EQ(rig.writes.back(), std::pair(SidebarRow::steam, true));
    EXPECT_EQ(view.selection(), LibrarySection(ViewPage::steam));
    EXPECT_EQ(view.list().currentItem(), view.item(ViewPage::steam));
    EXPECT_FALSE(testing::child<QWidget>(view, QStringLiteral("hiddenPagesBar")).isVisible());
}

TEST(SidebarView, GroupExpansionIsKeptInTheDefaults) {
    SidebarRig rig;
    {
        SidebarView view(rig.feed(), rig.defaults);
        QTreeWidgetItem* library = view.groupItem(SidebarGroupId::library);
        ASSERT_TRUE(library->isExpanded());
        library->setExpanded(false);
    }
    EXPECT_FALSE(rig.defaults->boolValue("sidebarGroupExpanded.library", true));
    SidebarView again(rig.feed(), rig.defaults);
    EXPECT_FALSE(again.groupItem(SidebarGroupId::library)->isExpanded());
    EXPECT_TRUE(again.groupItem(SidebarGroupId::updates)->isExpanded());
}

TEST(SidebarView, TabHandsTheFocusToThePageListWhenOneIsOnScreen) {
    SidebarRig rig;
    bool listOnScreen = false;
    int asked = 0;
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto feed = rig.feed();
    auto* pageList = new QLineEdit(&window);
    feed.focusPageList = [&] {
        ++asked;
        if (listOnScreen) {
            pageList->setFocus();
        }
        return listOnScreen;
    };
    auto* view = new SidebarView(std::move(feed), rig.defaults, &window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(view);
    layout->addWidget(other);
    layout->addWidget(pageList);
    ASSERT_TRUE(testing::showAndWait(window));
    QApplication::setActiveWindow(&window);

    // No page list on screen: the focus chain takes Tab to the next field.
    view->list().setFocus();
    QTest::keyClick(&view->list(), Qt::Key_Tab);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(other->hasFocus());

    listOnScreen = true;
    view->list().setFocus();
    QTest::keyClick(&view->list(), Qt::Key_Tab);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(pageList->hasFocus());

    // Shift-Tab is never handed over.
    view->list().setFocus();
    QTest::keyClick(&view->list(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace quellmark
