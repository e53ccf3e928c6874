#include "Quellmark/menubar/MenuBarView.hpp"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <numeric>
#include <utility>
#include <vector>

#include "Quellmark/look/LookButton.hpp"
#include "Quellmark/look/LookReading.hpp"
#include "Quellmark/look/LookSymbol.hpp"
#include "Quellmark/look/LookText.hpp"
#include "Quellmark/look/ProgressStripViews.hpp"
#include "Quellmark/look/RowTagViews.hpp"
#include "Quellmark/menubar/MenuBarPanelWindows.hpp"
#include "QuellmarkCore/look/Palette.hpp"

namespace quellmark {

namespace {

constexpr int kPadding = 12;
constexpr int kInnerWidth = MenuBarView::kWidth - 2 * kPadding;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QLabel* captionLabel(const std::string& text, const char* name, bool wraps) {
    auto* label = new QLabel(qs(text));
    label->setObjectName(QString::fromLatin1(name));
    setTypo(*label, Typo::caption());
    setInk(*label, Ink{InkLevel::secondary});
    label->setWordWrap(wraps);
    return label;
}

QPushButton* linkButton(const QString& text, const char* name) {
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    setTypo(*button, Typo::caption());
    setInk(*button, Ink{LookRole::link});
    return button;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("divider"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

int summedWidth(const std::vector<QWidget*>& widgets, int spacing) {
    int width = 0;
    for (QWidget* widget : widgets) {
        width += widget->sizeHint().width();
    }
    return width + spacing * static_cast<int>(widgets.empty() ? 0 : widgets.size() - 1);
}

// The first arrangement that fits the panel's width: one row, else a column.
QWidget* fittingGroup(const char* name, std::vector<QWidget*> items, int rowSpacing,
                      int columnSpacing, QWidget* trailing = nullptr) {
    auto* group = new QWidget;
    group->setObjectName(QString::fromLatin1(name));
    std::vector<QWidget*> all = items;
    if (trailing != nullptr) {
        all.push_back(trailing);
    }
    const bool fitsInARow = summedWidth(all, rowSpacing) <= kInnerWidth;
    group->setProperty("arrangedInRow", fitsInARow);
    if (fitsInARow) {
        auto* row = new QHBoxLayout(group);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(rowSpacing);
        for (QWidget* item : items) {
            row->addWidget(item, 0, Qt::AlignVCenter);
        }
        if (trailing != nullptr) {
            row->addStretch(1);
            row->addWidget(trailing, 0, Qt::AlignVCenter);
        }
    } else {
        auto* column = new QVBoxLayout(group);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(columnSpacing);
        for (QWidget* item : all) {
            column->addWidget(item, 0, Qt::AlignLeft);
        }
    }
    return group;
}

QPushButton* controlButton(const MenuBarControl& control, LookButtonKind kind,
                           std::function<void()> action) {
    auto* button = new LookButton(qs(control.title), kind);
    button->setEnabled(control.enabled);
    if (!control.help.empty()) {
        button->setToolTip(qs(control.help));
    }
    button->setAttribute(Qt::WA_MacSmallSize);
    QObject::connect(button, &QPushButton::clicked, button,
                     [action = std::move(action)] { action(); });
    return button;
}

}  // namespace

MenuBarView::MenuBarView(Source source, Actions actions, QWidget* parent)
    : QWidget(parent), source_(std::move(source)), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("menuBarPanel"));
    setFixedWidth(kWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Records the window the panel is placed in, so the Dock policy never counts it.
    new MenuBarPanelReporter(this);
    build();
}

void MenuBarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (actions_.appeared) {
        actions_.appeared();
    }
    refresh();
}

void MenuBarView::refresh() {
    build();
}

void MenuBarView::build() {
    if (content_ != nullptr) {
        // Out of the panel at once; deleted on the next turn, since a click in it may be what
        // asked for the rebuild.
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    moreMenu_ = nullptr;
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("menuBarPanelContent"));
    layout()->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(8);

    const MenuBarPanel::Facts facts = source_.panel ? source_.panel() : MenuBarPanel::Facts{};
    const MenuBarPanel::Layout panel = MenuBarPanel::layout(facts);

    // 1. The headline.
    auto* headline = new QLabel(qs(panel.headline));
    headline->setObjectName(QStringLiteral("headline"));
    setTypo(*headline, Typo::style(TextStyle::headline));
    column->addWidget(headline);
    // 2. Security updates.
    if (panel.securityLine) {
        column->addWidget(captionLabel(*panel.securityLine, "securityLine", false));
    }
    // 3. The check before Update All that did not finish.
    if (panel.checkSkippedNote) {
        column->addWidget(captionLabel(MenuBarPanel::checkSkippedNote, "checkSkippedNote", true));
    }
    // 4. The sharing notice.
    if (panel.sharingNotice && source_.sharingNoticeCard) {
        column->addWidget(source_.sharingNoticeCard());
    }
    // 5. The system's own updates.
    if (panel.systemLine && actions_.openSoftwareUpdate) {
        auto* text = captionLabel(*panel.systemLine, "systemLine", false);
        auto* link = linkButton(QStringLiteral("Open Software Update"), "openSoftwareUpdate");
        connect(link, &QPushButton::clicked, this, [this] { actions_.openSoftwareUpdate(); });
        const bool fits =
            text->sizeHint().width() + 6 + 4 + link->sizeHint().width() <= kInnerWidth;
        auto* group = new QWidget;
        group->setObjectName(QStringLiteral("systemGroup"));
        group->setProperty("arrangedInRow", fits);
        if (fits) {
            auto* row = new QHBoxLayout(group);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            row->addWidget(text);
            row->addSpacing(4);
            row->addStretch(1);
            row->addWidget(link);
        } else {
            text->setWordWrap(true);
            text->setMaximumHeight(2 * text->fontMetrics().lineSpacing() + 2);
            auto* stack = new QVBoxLayout(group);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(4);
            stack->addWidget(text);
            stack->addWidget(link, 0, Qt::AlignLeft);
        }
        column->addWidget(group);
    }
    // 6. The last run's summary.
    if (panel.summary) {
        column->addWidget(summaryWidget(*panel.summary));
    }
    // 7. The run's progress, else the lines of a check that is reading.
    if (panel.runLine) {
        auto* line = captionLabel(*panel.runLine, "runLine", false);
        column->addWidget(line);
        auto* strip = new ProgressStrip(panel.runFraction);
        strip->setObjectName(QStringLiteral("runStrip"));
        column->addWidget(strip);
        column->addSpacing(2);
    } else {
        for (const std::string& line : panel.scanLines) {
            column->addWidget(captionLabel(line, "scanLine", false));
        }
    }
    // 8. Connections.
    if (panel.connections && source_.connectionsCard) {
        column->addWidget(source_.connectionsCard());
    }
    // 9. The waiting updates.
    if (!panel.rows.empty()) {
        column->addWidget(divider());
        for (const AvailableUpdate& update : panel.rows) {
            column->addWidget(rowWidget(update));
        }
        if (panel.moreRows && actions_.mainWindow) {
            auto* more = linkButton(qs(*panel.moreRows), "moreRows");
            connect(more, &QPushButton::clicked, this, [this] { actions_.mainWindow(); });
            column->addWidget(more, 0, Qt::AlignLeft);
        }
    }
    // 10. Homebrew.
    if (panel.homebrewLine && actions_.showHomebrewUpdates) {
        if (panel.dividerBeforeHomebrew) {
            column->addWidget(divider());
        }
        auto* line = linkButton(qs(*panel.homebrewLine), "homebrewLine");
        connect(line, &QPushButton::clicked, this, [this] {
            actions_.showHomebrewUpdates();
            if (actions_.mainWindow) {
                actions_.mainWindow();
            }
        });
        column->addWidget(line, 0, Qt::AlignLeft);
    }
    // 11. Held-back updates.
    if (panel.pinned && source_.pinnedRows) {
        column->addWidget(divider());
        column->addWidget(source_.pinnedRows());
    }
    // 12.
    column->addWidget(divider());

    const MenuBarCommands::Facts commandFacts =
        source_.commands ? source_.commands() : MenuBarCommands::Facts{};
    const MenuBarMoreItem::Facts moreFacts =
        source_.more ? source_.more() : MenuBarMoreItem::Facts{};
    // 13. The run actions.
    std::vector<QWidget*> runButtons;
    for (const MenuBarCommand command : panel.runActions) {
        if (QWidget* control = commandControl(command, commandFacts, moreFacts)) {
            runButtons.push_back(control);
        }
    }
    if (!runButtons.empty()) {
        column->addWidget(fittingGroup("runActions", runButtons, 8, 6));
    }
    // 14. Navigation, Quit at the trailing edge.
    std::vector<QWidget*> navigation;
    for (const MenuBarCommand command : panel.navigation) {
        if (QWidget* control = commandControl(command, commandFacts, moreFacts)) {
            navigation.push_back(control);
        }
    }
    QWidget* quit = commandControl(MenuBarCommand::quit, commandFacts, moreFacts);
    column->addWidget(fittingGroup("navigation", navigation, 8, 6, quit));
    layout()->activate();
    adjustSize();
}

QWidget* MenuBarView::rowWidget(const AvailableUpdate& update) {
    auto* row = new QWidget;
    row->setObjectName(qs("row:" + update.app.id));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(9);

    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("rowIcon"));
    const QString bundle = QString::fromStdString(update.app.path.filePath().string());
    QIcon appIcon;
    if (QFileInfo::exists(bundle)) {
        appIcon = QFileIconProvider().icon(QFileInfo(bundle));
    }
    if (appIcon.isNull()) {
        appIcon = QFileIconProvider().icon(QFileIconProvider::File);
    }
    icon->setPixmap(appIcon.pixmap(20, 20));
    icon->setFixedSize(20, 20);
    line->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = new QLabel(qs(update.app.displayName()));
    name->setObjectName(QStringLiteral("rowName"));
    setTypo(*name, Typo::caption());
    texts->addWidget(name);
    const MenuBarRow::Facts facts = source_.row ? source_.row(update) : MenuBarRow::Facts{};
    if (const auto status = MenuBarRow::statusLine(facts)) {
        auto* label = captionLabel(*status, "rowStatus", true);
        label->setMaximumHeight(2 * label->fontMetrics().lineSpacing() + 2);
        texts->addWidget(label);
    } else {
        const auto transition = update.versionTransition();
        auto* versions = new VersionTransition(transition.from, transition.to, std::nullopt, false);
        versions->setObjectName(QStringLiteral("rowVersions"));
        texts->addWidget(versions);
    }
    line->addLayout(texts, 1);
    line->addSpacing(8);
    if (QWidget* button = rowButton(update)) {
        line->addWidget(button, 0, Qt::AlignVCenter);
    }
    return row;
}

QWidget* MenuBarView::rowButton(const AvailableUpdate& update) {
    const MenuBarRow::Facts facts = source_.row ? source_.row(update) : MenuBarRow::Facts{};
    const auto button = MenuBarRow::button(update, facts);
    if (!button) {
        return nullptr;
    }
    std::function<void()> action;
    switch (button->kind) {
        case MenuBarRow::ButtonKind::appStore:
            if (actions_.continueAppStoreUpdate) {
                action = [this, update] { actions_.continueAppStoreUpdate(update); };
            }
            break;
        case MenuBarRow::ButtonKind::updateWaiting:
            if (actions_.proceed) {
                action = [this, update] {
                    if (actions_.mainWindow) {
                        actions_.mainWindow();
                    }
                    actions_.proceed(update);
                };
            }
            break;
        case MenuBarRow::ButtonKind::update:
            if (actions_.update) {
                action = [this, update] { actions_.update(update); };
            }
            break;
        case MenuBarRow::ButtonKind::openUpdater:
            if (actions_.openUpdater && button->updater) {
                action = [this, updater = *button->updater, fallback = update.app.path] {
                    actions_.openUpdater(updater, fallback);
                };
            }
            break;
        case MenuBarRow::ButtonKind::openApp:
            if (actions_.openApp) {
                action = [this, app = update.app] { actions_.openApp(app); };
            }
            break;
        case MenuBarRow::ButtonKind::viewRelease:
            // A feed's page is outside data: it goes through the Opener's checks.
            if (actions_.openAddress && button->page) {
                action = [this, page = button->page->string()] { actions_.openAddress(page); };
            }
            break;
    }
    if (!action) {
        return nullptr;
    }
    auto* control = controlButton(button->control, LookButtonKind::bordered, std::move(action));
    control->setObjectName(QStringLiteral("rowButton"));
    if (button->kind == MenuBarRow::ButtonKind::appStore) {
        control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    return control;
}

QWidget* MenuBarView::summaryWidget(const MenuBarRunSummary& summary) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("runSummary"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);

    const AppLook look = LookReading::of(*this).look;
    const Ink ink = summary.icon == MenuBarRunSummary::Icon::failed    ? Palette::danger(look)
                    : summary.icon == MenuBarRunSummary::Icon::waiting ? Palette::warning(look)
                                                                       : Palette::success(look);
    auto* icon = new LookSymbol(MenuBarRunSummary::symbol(summary.icon), ink, 14);
    icon->setObjectName(QStringLiteral("summaryIcon"));
    icon->setProperty("symbol", QString::fromLatin1(MenuBarRunSummary::symbol(summary.icon)));
    icon->setAccessibleName(QString());
    line->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QHBoxLayout;
    texts->setSpacing(0);
    if (!summary.text.empty()) {
        texts->addWidget(captionLabel(summary.text, "summaryText", false));
    }
    if (summary.failureLink && actions_.showFailure) {
        auto* link = linkButton(qs(*summary.failureLink), "failureLink");
        link->setToolTip(QStringLiteral("Show the first failed update and what went wrong"));
        link->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(link, &QPushButton::clicked, this, [this] {
            actions_.showFailure();
            if (actions_.mainWindow) {
                actions_.mainWindow();
            }
        });
        texts->addWidget(link);
    }
    line->addLayout(texts);
    line->addSpacing(6);
    line->addStretch(1);
    if (actions_.dismissSummary) {
        auto* dismiss = new QToolButton;
        dismiss->setObjectName(QStringLiteral("dismissSummary"));
        dismiss->setAutoRaise(true);
        dismiss->setFixedSize(22, 22);
        dismiss->setIcon(QIcon::fromTheme(QStringLiteral("window-close")));
        if (dismiss->icon().isNull()) {
            dismiss->setText(QStringLiteral("\u2715"));
        }
        dismiss->setToolTip(QStringLiteral("Dismiss the run summary"));
        dismiss->setAccessibleName(QStringLiteral("Dismiss the run summary"));
        connect(dismiss, &QToolButton::clicked, this, [this] { actions_.dismissSummary(); });
        line->addWidget(dismiss, 0, Qt::AlignVCenter);
    }
    return row;
}

QWidget* MenuBarView::commandControl(MenuBarCommand command, const MenuBarCommands::Facts& facts,
                                     const MenuBarMoreItem::Facts& more) {
    std::function<void()> action;
    LookButtonKind kind = LookButtonKind::bordered;
    switch (command) {
        case MenuBarCommand::updateAll:
            action = actions_.updateAll;
            kind = LookButtonKind::prominent;
            break;
        case MenuBarCommand::stopAll:
            action = actions_.stopAll;
            break;
        case MenuBarCommand::openAppStore:
            if (actions_.openAddress) {
                action = [this] { actions_.openAddress(MenuBarCommands::appStoreUpdatesPage); };
            }
            break;
        case MenuBarCommand::checkForUpdates:
            action = actions_.checkForUpdates;
            break;
        case MenuBarCommand::openQuellmark:
            action = actions_.mainWindow;
            break;
        case MenuBarCommand::settings:
            if (actions_.openScene) {
                action = [this] { actions_.openScene("settings"); };
            }
            break;
        case MenuBarCommand::quit:
            action = actions_.quit;
            break;
        case MenuBarCommand::more: {
            auto* button = new QPushButton(QStringLiteral("More"));
            button->setObjectName(QStringLiteral("moreButton"));
            button->setAttribute(Qt::WA_MacSmallSize);
            moreMenu_ = new QMenu(button);
            moreMenu_->setObjectName(QStringLiteral("moreMenu"));
            for (const MenuBarCommand entry : MenuBarCommands::moreCommands) {
                const auto control = MenuBarMoreItem::entry(entry, more);
                auto entryAction = moreItemAction(entry);
                if (!control || !entryAction) {
                    continue;
                }
                QAction* item = moreMenu_->addAction(qs(control->title));
                item->setEnabled(control->enabled);
                item->setToolTip(qs(control->help));
                connect(item, &QAction::triggered, this,
                        [entryAction = std::move(entryAction)] { entryAction(); });
            }
            moreMenu_->setToolTipsVisible(true);
            button->setMenu(moreMenu_);
            return button;
        }
        default:
            return moreItemButton(command, more);
    }
    if (!action) {
        return nullptr;
    }
    const auto control = MenuBarCommands::control(command, facts);
    if (!control) {
        return nullptr;
    }
    auto* button = controlButton(*control, kind, std::move(action));
    button->setObjectName(QStringLiteral("command"));
    return button;
}

QWidget* MenuBarView::moreItemButton(MenuBarCommand command, const MenuBarMoreItem::Facts& facts) {
    const auto control = MenuBarMoreItem::entry(command, facts);
    auto action = moreItemAction(command);
    if (!control || !action) {
        return nullptr;
    }
    auto* button = controlButton(*control, LookButtonKind::bordered, std::move(action));
    button->setObjectName(QStringLiteral("command"));
    return button;
}

std::function<void()> MenuBarView::moreItemAction(MenuBarCommand command) {
    const auto scene = [this](std::string_view id) -> std::function<void()> {
        if (!actions_.openScene) {
            return {};
        }
        return [this, id] { actions_.openScene(id); };
    };
    const auto page = [this](std::string_view address) -> std::function<void()> {
        if (!actions_.openAddress || address.empty()) {
            return {};
        }
        return [this, address = std::string(address)] { actions_.openAddress(address); };
    };
    const auto afterMainWindow =
        [this](const std::function<void()>& then) -> std::function<void()> {
        if (!then) {
            return {};
        }
        return [this, then] {
            if (actions_.mainWindow) {
                actions_.mainWindow();
            }
            then();
        };
    };
    switch (command) {
        case MenuBarCommand::about:
            return scene("about");
        case MenuBarCommand::updateQuellmark:
            return actions_.updateQuellmark;
        case MenuBarCommand::help:
            return page(menu_bar_pages::helpPage);
        case MenuBarCommand::discord:
            return page(menu_bar_pages::discordInvite);
        case MenuBarCommand::exportDiagnostics:
            return scene("diagnostics");
        case MenuBarCommand::acknowledgements:
            return scene("acknowledgements");
        case MenuBarCommand::importFromMacUpdater:
            return afterMainWindow(actions_.importFromMacUpdater);
        case MenuBarCommand::exportAppList:
            return actions_.exportAppList;
        case MenuBarCommand::reportProblem:
            return afterMainWindow(actions_.reportProblem);
        default:
            return {};
    }
}

}  // namespace quellmark
