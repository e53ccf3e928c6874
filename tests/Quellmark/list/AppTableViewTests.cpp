// The application table over a real controller, drawn offscreen with 300 fixture rows: the
// selection kept in the controller, select-all and opening, shading by the preference, the fold
// that keeps its state across redraws, the empty states, the row's action column and context
// menu, and a screenshot that must show something.
#include "Quellmark/list/AppTableView.hpp"

// The kit's helpers for other controller tests go unused here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "tests/QuellmarkCore/controller/ControllerTestKit.hpp"
#pragma GCC diagnostic pop

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QSet>

#include "Quellmark/list/Cards.hpp"
#include "Quellmark/list/RowActionView.hpp"
#include "Quellmark/list/SectionFold.hpp"
#include "Quellmark/list/StatusActionView.hpp"
#include "Quellmark/platform/Opener.hpp"
#include "Quellmark/look/PickBoxViews.hpp"
#include "tests/Quellmark/harness/ScriptedPrompter.hpp"
#include "tests/Quellmark/harness/WidgetFixture.hpp"
#include "tests/Quellmark/harness/LaunchRecorder.hpp"

namespace quellmark {
namespace {

using TableKind = ScanResult::StoredStatus::Kind;

ScanResult::StoredStatus tableFixtureRow(int number, TableKind kind) {
    ScanResult::StoredStatus row;
    char id[32];
    std::snprintf(id, sizeof id, "com.fixture.app%03d", number);
    row.app.id = id;
    row.app.bundleID = id;
    row.app.name = "Fixture App " + std::to_string(number);
    row.app.shortVersion = "1." + std::to_string(number % 10);
    row.kind = kind;
    if (kind == TableKind::updateAvailable) {
        RemoteRelease release;
        release.latestVersion = "2.0";
        release.fileSizeBytes = 1'000'000 + number;
        release.downloadURL = Url::parse("https://example.com/" + row.app.id + ".zip");
        row.update = AvailableUpdate(row.app, UpdateChannel::sparkle, release);
    }
    if (kind == TableKind::checkFailed) {
        row.errorDescription = "The feed did not answer";
    }
    return row;
}

// 300 rows: every fifth an update, every seventh a failed check, the rest up to date.
std::vector<ScanResult::StoredStatus> tableFixtureRows(int count = 300) {
    std::vector<ScanResult::StoredStatus> rows;
    for (int number = 0; number < count; ++number) {
        const TableKind kind = number % 5 == 0   ? TableKind::updateAvailable
                               : number % 7 == 0 ? TableKind::checkFailed
                                                 : TableKind::upToDate;
        rows.push_back(tableFixtureRow(number, kind));
    }
    return rows;
}

TablePage flatFixturePage() {
    TablePage page;
    page.title = "All Apps";
    page.statuses = tableFixtureRows();
    page.explainer = "Every application on this Mac.";
    return page;
}

// The same rows in three sections; "Up to Date" is the one that folds.
TablePage sectionedFixturePage() {
    TablePage page;
    page.title = "All Apps";
    std::vector<AppListModel::Section> sections{
        {"Updates Available", {}, AppListStatus::updatesAvailable},
        {"Check Failed", {}, AppListStatus::checkFailed},
        {"Up to Date", {}, AppListStatus::upToDate}};
    for (auto& row : tableFixtureRows()) {
        const std::size_t place = row.kind == TableKind::updateAvailable ? 0
                                  : row.kind == TableKind::checkFailed   ? 1
                                                                         : 2;
        sections[place].rows.push_back(std::move(row));
    }
    page.sections = std::move(sections);
    return page;
}

struct TableRig {
    ControllerKit kit;
    std::shared_ptr<testing::LaunchRecorder> launcher = std::make_shared<testing::LaunchRecorder>();
    std::shared_ptr<testing::ScriptedPrompter> prompter =
        std::make_shared<testing::ScriptedPrompter>();
    std::vector<std::pair<std::vector<std::string>, AppTable::OpenTrigger>> opened;
    std::unique_ptr<AppTableView> table;

    explicit TableRig(bool shaded = false) {
        if (shaded) {
            kit.writeSettings([](UpdatePreferences& p) { p.shadeAlternateRows = true; });
        }
        kit.build();
        if (shaded) {
            kit.announcePreferences();
        }
        AppTableView::Actions actions;
        actions.open = [this](const std::vector<std::string>& ids, AppTable::OpenTrigger trigger) {
            opened.emplace_back(ids, trigger);
        };
        AppRowDesk desk;
        desk.opener = std::make_shared<Opener>(launcher);
        desk.prompter = prompter;
        desk.settings.defaults = UserDefaults::inMemory();
        table = std::make_unique<AppTableView>(
            kit.controller, AppRow::controllerParts(kit.controller, std::move(desk)),
            std::move(actions));
        table->resize(900, 600);
    }

    AppRowList& list() const { return table->list(); }
    AppRowItems& items() const { return table->list().items(); }
    std::vector<std::string> shownIDs() const {
        std::vector<std::string> ids;
        for (const QModelIndex& row : items().rowIndexes()) {
            ids.push_back(row.data(AppRowItems::AppIdRole).toString().toStdString());
        }
        return ids;
    }
    void settle() const {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST(AppTableView, ListsThreeHundredRowsAndKeepsTheSelectionInTheController) {
    TableRig rig;
    rig.table->show(flatFixturePage(), "");
    ASSERT_TRUE(testing::showAndWait(*rig.table));
    ASSERT_EQ(rig.shownIDs().size(), 300U);
    EXPECT_EQ(rig.table->emptyState(), nullptr);
    EXPECT_EQ(testing::child<QLabel>(*rig.table, QStringLiteral("pageExplainer")).text(),
              QStringLiteral("Every application on this Mac."));

    // Selecting rows in the list selects them in the controller.
    auto& selection = *rig.list().selectionModel();
    const QModelIndex third = rig.items().indexOf("com.fixture.app003");
    const QModelIndex fifth = rig.items().indexOf("com.fixture.app005");
    selection.select(third, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection.select(fifth, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(rig.kit.controller->selection(),
              (std::set<std::string>{"com.fixture.app003", "com.fixture.app005"}));

    // Return opens the selection; a double click opens as a double click.
    testing::pressKey(rig.list(), Qt::Key_Return);
    ASSERT_EQ(rig.opened.size(), 1U);
    EXPECT_EQ(rig.opened[0].first,
              (std::vector<std::string>{"com.fixture.app003", "com.fixture.app005"}));
    EXPECT_EQ(rig.opened[0].second, AppTable::OpenTrigger::other);
    const QPoint centre = rig.list().visualRect(third).center();
    QMouseEvent press(QEvent::MouseButtonDblClick, centre, rig.list().viewport()->mapToGlobal(centre),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rig.list().viewport(), &press);
    ASSERT_EQ(rig.opened.size(), 2U);
    EXPECT_EQ(rig.opened[1].second, AppTable::OpenTrigger::doubleClick);

    // A redraw (as after any controller change) keeps the controller's selection marked.
    rig.kit.controller->setSelection({"com.fixture.app299"});
    rig.table->show(flatFixturePage(), "");
    EXPECT_EQ(rig.list().selectedIDs(), (std::set<std::string>{"com.fixture.app299"}));

    // Select-all takes every listed row.
    testing::pressKey(rig.list(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(rig.kit.controller->selection().size(), 300U);
    EXPECT_EQ(rig.list().selectedIDs().size(), 300U);
}

TEST(AppTableView, EachRowCarriesTheActionItsStatusOffers) {
    TableRig rig;
    rig.table->show(flatFixturePage(), "");
    ASSERT_TRUE(testing::showAndWait(*rig.table));
    const auto actionOf = [&rig](const char* id) {
        return rig.list().indexWidget(rig.items().indexOf(id, AppRowItems::actionColumn));
    };
    // The row views carry no meta-object of their own: found by their C++ type.
    const auto rowActionIn = [](QWidget& column) -> RowActionView* {
        for (QWidget* child : column.findChildren<QWidget*>()) {
            if (auto* found = dynamic_cast<RowActionView*>(child)) return found;
        }
        return nullptr;
    };
    // An offered update: the status action shows the row's own action with its update button.
    auto* update = dynamic_cast<StatusActionView*>(actionOf("com.fixture.app010"));
    ASSERT_NE(update, nullptr);
    auto* rowAction = rowActionIn(*update);
    ASSERT_NE(rowAction, nullptr);
    EXPECT_TRUE(rowAction->isVisible());
    EXPECT_FALSE(rowAction->findChildren<QAbstractButton*>().isEmpty());
    // A failed check without a vendor page: a plain Open App.
    auto* failed = dynamic_cast<StatusActionView*>(actionOf("com.fixture.app007"));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(rowActionIn(*failed), nullptr);
    EXPECT_EQ(testing::buttonWithText(*failed, QStringLiteral("Open App")).toolTip(),
              QStringLiteral("Open the app in case it checks for updates itself"));
    // Up to date with nothing to offer: no widget at all.
    EXPECT_EQ(actionOf("com.fixture.app001"), nullptr);
    // The row's spoken label and its status line's help come from the row's model.
    const QModelIndex row = rig.items().indexOf("com.fixture.app010");
    EXPECT_TRUE(row.data(Qt::AccessibleTextRole).toString().startsWith(
        QStringLiteral("Fixture App 10, 1.0 to 2.0")));
}

TEST(AppTableView, ARightClickOpensTheRowsMenuWhoseItemsReachTheController) {
    TableRig rig;
    rig.table->show(flatFixturePage(), "");
    ASSERT_TRUE(testing::showAndWait(*rig.table));
    QMenu* menu = testing::openContextMenu(rig.list(), rig.items().indexOf("com.fixture.app010"),
                                           QStringLiteral("appContextMenu"));
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    QAction* ignore = nullptr;
    for (QAction* action : menu->actions()) {
        titles << action->text();
        if (action->text() == QStringLiteral("Ignore This App")) ignore = action;
    }
    EXPECT_TRUE(titles.contains(QStringLiteral("Open App"))) << titles.join(", ").toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Skip Version 2.0")))
        << titles.join(", ").toStdString();
    ASSERT_NE(ignore, nullptr) << titles.join(", ").toStdString();
    ignore->trigger();
    EXPECT_TRUE(rig.kit.controller->prefs().ignoredBundleIDs.contains("com.fixture.app010"));
    menu->close();
    rig.settle();
}

TEST(AppTableView, ShadingFollowsThePreferenceAndRestartsInEachSection) {
    const auto shadedIDs = [](const TableRig& rig) {
        std::vector<std::string> ids;
        for (const QModelIndex& row : rig.items().rowIndexes()) {
            if (row.data(AppRowItems::ShadedRole).toBool()) {
                ids.push_back(row.data(AppRowItems::AppIdRole).toString().toStdString());
            }
        }
        return ids;
    };
    TableRig plain;
    plain.table->show(sectionedFixturePage(), "");
    EXPECT_TRUE(shadedIDs(plain).empty());

    TableRig shaded(true);
    ASSERT_TRUE(shaded.kit.controller->prefs().shadeAlternateRows);
    shaded.table->show(sectionedFixturePage(), "", std::string("Up to Date"));
    // Updates: 0, 5, 10, …; failed checks: 7, 14, 21, …: each section's second row is shaded.
    const auto ids = shadedIDs(shaded);
    ASSERT_GE(ids.size(), 2U);
    EXPECT_EQ(ids[0], "com.fixture.app005");
    EXPECT_EQ(ids[1], "com.fixture.app015");
    EXPECT_NE(std::find(ids.begin(), ids.end(), "com.fixture.app014"), ids.end());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "com.fixture.app007"), ids.end());
}

TEST(AppTableView, TheFoldOpensOnAClickAndWhileSearchingAndSurvivesRedraws) {
    TableRig rig;
    const std::string folded = "Up to Date";
    rig.table->show(sectionedFixturePage(), "", folded);
    ASSERT_TRUE(testing::showAndWait(*rig.table));
    const auto foldedRows = [&rig] {
        const auto& groups = rig.items().content().groups;
        return rig.items().rowCount(rig.items().index(static_cast<int>(groups.size()) - 1, 0));
    };
    EXPECT_EQ(foldedRows(), 0);
    auto* fold = rig.list().findChild<SectionFold*>(QStringLiteral("sectionFold"));
    ASSERT_NE(fold, nullptr);
    EXPECT_FALSE(fold->isOpen());
    EXPECT_EQ(fold->button().text(), QStringLiteral("Up to Date 206"));
    // The failed checks' section says why it cannot tell.
    const QModelIndex failedHeader = rig.items().index(1, 0);
    const int failedCount = rig.items().rowCount(failedHeader);
    EXPECT_EQ(rig.items().index(failedCount - 1, 0, failedHeader).data().toString().toStdString(),
              AppTable::checkFailedFooter);

    // Select-all reaches the closed fold's rows too.
    testing::pressKey(rig.list(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(rig.kit.controller->selection().size(), 300U);
    rig.kit.controller->setSelection({});

    testing::click(fold->button());
    rig.settle();
    EXPECT_TRUE(rig.table->showsFoldedSection());
    EXPECT_EQ(foldedRows(), 206);
    // A redraw with the same page keeps it open.
    rig.table->show(sectionedFixturePage(), "", folded);
    EXPECT_EQ(foldedRows(), 206);
    rig.table->toggleFoldedSection();
    rig.settle();
    EXPECT_EQ(foldedRows(), 0);

    // A search opens it by itself; clearing the search closes it again.
    rig.table->show(sectionedFixturePage(), " fixture ", folded);
    EXPECT_EQ(foldedRows(), 206);
    EXPECT_FALSE(rig.table->showsFoldedSection());
    rig.table->show(sectionedFixturePage(), "", folded);
    EXPECT_EQ(foldedRows(), 0);
}

TEST(AppTableView, EmptyPagesSayWhyNothingIsListed) {
    TableRig rig;
    TablePage empty;
    empty.title = "Ignored";
    empty.emptyMessage = "Nothing ignored.";
    rig.table->show(empty, "");
    ASSERT_NE(rig.table->emptyState(), nullptr);
    EXPECT_EQ(rig.table->emptyState()->titleLabel().text(), QStringLiteral("Nothing here"));
    EXPECT_EQ(rig.table->emptyState()->messageLabel().text(), QStringLiteral("Nothing ignored."));
    EXPECT_EQ(rig.table->emptyState()->symbol(), "tray");

    rig.table->show(empty, "zed");
    EXPECT_EQ(rig.table->emptyState()->titleLabel().text(), QStringLiteral("No apps match"));
    EXPECT_EQ(rig.table->emptyState()->messageLabel().text(),
              QString::fromUtf8("No app matches \u201Czed\u201D."));
    EXPECT_EQ(rig.table->emptyState()->symbol(), "magnifyingglass");

    // A source filter that matches nothing drops every section: no empty headings.
    TablePage narrowed = sectionedFixturePage();
    narrowed.filter = UpdateChannel::homebrew;
    rig.table->show(narrowed, "");
    EXPECT_EQ(rig.items().rowCount(), 0);
    ASSERT_NE(rig.table->emptyState(), nullptr);
    EXPECT_EQ(rig.table->emptyState()->messageLabel().text(),
              QStringLiteral("No apps match this view."));
    // Select-all does nothing on an empty page.
    rig.kit.controller->setSelection({"kept"});
    rig.table->selectAll();
    EXPECT_EQ(rig.kit.controller->selection(), (std::set<std::string>{"kept"}));

    // Rows again: the empty state goes.
    rig.table->show(flatFixturePage(), "");
    EXPECT_EQ(rig.table->emptyState(), nullptr);
}

TEST(AppTableView, TheBarShowsThePagesButtonsOnlyWithTheirActions) {
    ControllerKit kit;
    kit.build();
    int requests = 0;
    int manual = 0;
    AppTableView::Actions actions;
    actions.requestAllCoverage = [&requests] { ++requests; };
    actions.openManualSources = [&manual] { ++manual; };
    AppTableView table(kit.controller, {}, std::move(actions));
    TablePage uncovered;
    uncovered.title = "Not Yet Covered";
    uncovered.explainer = "No source answers for these yet.";
    uncovered.channel = UpdateChannel::uncovered;
    uncovered.opensTestFlight = true;  // without its action the button is left out
    table.show(uncovered, "");
    testing::click(testing::buttonWithText(table, QString::fromUtf8(AppTableView::requestAllTitle)));
    testing::click(table, QStringLiteral("addManualSource"));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(manual, 1);
    EXPECT_EQ(table.findChild<QWidget*>(QStringLiteral("openTestFlight")), nullptr);

    // No explainer, no bar.
    uncovered.explainer.reset();
    table.show(uncovered, "");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(table.findChild<QWidget*>(QStringLiteral("explainerBar")), nullptr);
}

TEST(AppTableView, AScreenshotOfTheTableShowsRowsNotABlankPage) {
    TableRig rig(true);
    rig.kit.controller->setSelection({"com.fixture.app002"});
    rig.table->show(sectionedFixturePage(), "", std::string("Up to Date"));
    ASSERT_TRUE(testing::showAndWait(*rig.table));
    const auto path = testing::screenshot(*rig.table, "app-table");
    QImage image(QString::fromStdString(path.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), rig.table->width() * image.devicePixelRatio());
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            colours.insert(image.pixel(x, y));
        }
    }
    // Text, icons, stripes and the selection make many colours; a blank page has one or two.
    EXPECT_GT(colours.size(), 20);
}

TEST(AppRowList, APickBoxClickPicksWithoutSelectingTheRow) {
    std::vector<std::string> picked;
    std::vector<std::set<std::string>> selections;
    AppRowList::Callbacks callbacks;
    callbacks.pick = [&picked](const std::string& id) { picked.push_back(id); };
    callbacks.selectionChanged = [&selections](std::set<std::string> ids) {
        selections.push_back(std::move(ids));
    };
    AppRowList list({}, std::move(callbacks));
    list.resize(700, 300);
    AppRowItems::Content content;
    AppRowItems::Group group;
    for (int number : {1, 2}) {
        AppRowEntry entry;
        entry.status = tableFixtureRow(number * 5, TableKind::updateAvailable);
        entry.pick = AppRowEntry::Pick{false, number == 1, ""};
        group.rows.push_back(content.entries.size());
        content.entries.push_back(std::move(entry));
    }
    content.groups.push_back(std::move(group));
    list.show(std::move(content), {});
    ASSERT_TRUE(testing::showAndWait(list));

    const auto clickAt = [&list](QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, list.viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, list.viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &press);
        QCoreApplication::sendEvent(list.viewport(), &release);
    };
    const QRect first = list.visualRect(list.items().indexOf("com.fixture.app005"));
    const QRect second = list.visualRect(list.items().indexOf("com.fixture.app010"));
    clickAt(AppRowDelegate::pickRect(first).center());
    EXPECT_EQ(picked, (std::vector<std::string>{"com.fixture.app005"}));
    EXPECT_TRUE(list.selectedIDs().empty());
    // A box that cannot change takes the click and does nothing.
    clickAt(AppRowDelegate::pickRect(second).center());
    EXPECT_EQ(picked.size(), 1U);
    // Elsewhere on the row, a click selects it.
    clickAt(first.center());
    EXPECT_EQ(list.selectedIDs(), (std::set<std::string>{"com.fixture.app005"}));
    ASSERT_FALSE(selections.empty());
    EXPECT_EQ(selections.back(), (std::set<std::string>{"com.fixture.app005"}));
}

TEST(AppRowList, TheOriginNameGivesWayToItsDotWhenTheRowIsNarrow) {
    AppRowEntry entry;
    entry.status = tableFixtureRow(1, TableKind::upToDate);
    const QFontMetrics caption(QApplication::font());
    const QRect wide(0, 0, 800, 40);
    const QRect narrow(0, 0, 300, 40);
    const auto roomy = AppRowDelegate::originPlaces(wide, AppRowDelegate::textLeft(wide, entry),
                                                    caption, entry);
    ASSERT_TRUE(roomy.origin);
    EXPECT_LT(roomy.origin->right(), roomy.dot.left());
    const auto tight = AppRowDelegate::originPlaces(
        narrow, AppRowDelegate::textLeft(narrow, entry), caption, entry);
    EXPECT_FALSE(tight.origin);
    EXPECT_LE(tight.dot.right(), narrow.right());
    EXPECT_EQ(AppRow::installationDetail(InstallOrigin::homebrew), "Installed via Homebrew");
}

TEST(SectionFold, TheWholeLineTogglesAndTheStateIsSpoken) {
    int toggles = 0;
    SectionFold plain("Checked, nothing found 4", false, std::nullopt, std::nullopt,
                      [&toggles] { ++toggles; });
    plain.resize(600, 40);
    ASSERT_TRUE(testing::showAndWait(plain));
    EXPECT_EQ(plain.pickBox(), nullptr);
    EXPECT_EQ(plain.button().toolTip(), QStringLiteral("Show this section"));
    // A click far to the right of the title, on the empty part of the line.
    const QPoint farRight(plain.button().width() - 4, plain.button().height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, farRight, plain.button().mapToGlobal(farRight),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, farRight, plain.button().mapToGlobal(farRight),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&plain.button(), &press);
    QCoreApplication::sendEvent(&plain.button(), &release);
    EXPECT_EQ(toggles, 1);
    EXPECT_GE(plain.height(), SectionFold::minimumHeight);

    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&plain.button());
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Value), QStringLiteral("collapsed"));
    EXPECT_TRUE(spoken->state().collapsed);

    SectionFold open("Updates 3", true, UpdateChannel::github,
                     SectionFold::Pick{UpdatePicks::SectionState::unavailable, [] {}}, [] {});
    ASSERT_NE(open.pickBox(), nullptr);
    EXPECT_FALSE(open.pickBox()->isEnabled());
    QAccessibleInterface* openSpoken = QAccessible::queryAccessibleInterface(&open.button());
    ASSERT_NE(openSpoken, nullptr);
    EXPECT_EQ(openSpoken->text(QAccessible::Value), QStringLiteral("expanded"));
    EXPECT_EQ(open.button().toolTip(), QStringLiteral("Hide this section"));
}

TEST(Cards, TheEmptyStateWrapsItsMessageWithinItsWidth) {
    const std::string longMessage(400, 'x');
    EmptyStateView view("Nothing here", "A long sentence that wraps. " + std::string(200, 'w'),
                        "tray", Ink{InkLevel::tertiary});
    view.resize(800, 600);
    ASSERT_TRUE(testing::showAndWait(view));
    EXPECT_LE(view.messageLabel().width(), EmptyStateView::messageWidth);
    EXPECT_TRUE(view.messageLabel().wordWrap());
    EXPECT_EQ(view.messageLabel().alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    // Title and message stand centred on the same axis.
    EXPECT_NEAR(view.titleLabel().geometry().center().x(),
                view.messageLabel().geometry().center().x(), 2);
}

TEST(Cards, TheSharingNoticeSavesEachAnswerAndAnnouncesIt) {
    ControllerKit kit;
    kit.writeSettings([](UpdatePreferences& p) {
        p.coverageSharingEnabled = true;
        p.coverageSharingNoticeOwed = true;
    });
    kit.build();
    kit.announcePreferences();
    int announced = 0;
    int shown = 0;
    SharingNoticeCard card(kit.controller, false, [&shown] { ++shown; },
                           [&announced] { ++announced; });
    testing::click(testing::buttonWithText(card, QStringLiteral("OK")));
    EXPECT_TRUE(kit.controller->prefs().coverageSharingEnabled);
    EXPECT_TRUE(kit.controller->prefs().coverageSharingDisclosed);
    EXPECT_FALSE(kit.controller->prefs().coverageSharingNoticeOwed);
    testing::click(testing::buttonWithText(card, QStringLiteral("Turn Off")));
    EXPECT_FALSE(kit.controller->prefs().coverageSharingEnabled);
    EXPECT_EQ(announced, 2);
    testing::click(testing::buttonWithText(card, QStringLiteral("Show What Is Sent")));
    EXPECT_EQ(shown, 1);

    // Compact and narrow, the buttons stack.
    SharingNoticeCard compact(kit.controller, true, {}, {});
    compact.resize(160, 300);
    ASSERT_TRUE(testing::showAndWait(compact));
    const auto& ok = testing::buttonWithText(compact, QStringLiteral("OK"));
    const auto& off = testing::buttonWithText(compact, QStringLiteral("Turn Off"));
    EXPECT_GT(ok.geometry().top(), off.geometry().bottom());
    EXPECT_EQ(ok.geometry().left(), off.geometry().left());
}

}  // namespace
}  // namespace quellmark
