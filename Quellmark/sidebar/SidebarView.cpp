#include "Quellmark/sidebar/SidebarView.hpp"

#include "Quellmark/list/RowMarks.hpp"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdexcept>

#include "Quellmark/look/BrandMark.hpp"
#include "Quellmark/look/LookButton.hpp"
#include "Quellmark/look/LookPalette.hpp"
#include "Quellmark/look/LookReading.hpp"
#include "Quellmark/look/LookSurfaceWidgets.hpp"
#include "Quellmark/look/LookSymbol.hpp"
#include "Quellmark/look/LookText.hpp"
#include "Quellmark/look/LookWindows.hpp"
#include "QuellmarkCore/look/LookSymbols.hpp"
#include "QuellmarkCore/look/Palette.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {
namespace {

QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One row: the symbol (a dot for a source), the title and the count badge.
QWidget* rowWidget(const SidebarRowItem& row, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(qText("sidebarRow." + row.section.key()));
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(2, 2, 8, 2);
    layout->setSpacing(6);
    if (const auto channel = row.section.channel()) {
        // A channel's 7-point dot, centred in a frame 14 points wide.
        auto* frame = new QWidget(widget);
        frame->setFixedSize(14, 14);
        auto* dotLayout = new QHBoxLayout(frame);
        dotLayout->setContentsMargins(0, 0, 0, 0);
        dotLayout->addWidget(new SourceDot(*channel, 7, frame), 0, Qt::AlignCenter);
        layout->addWidget(frame);
    } else {
        layout->addWidget(
            new LookSymbol(std::string(row.symbol), Ink{InkLevel::secondary}, 16, widget));
    }
    auto* title = new QLabel(qText(row.title), widget);
    title->setObjectName(QStringLiteral("title"));
    setLookOnlyInk(*title, InkLevel::secondary);
    layout->addWidget(title, 1);
    auto* badge = new LookBadge(QString::number(row.badge), widget);
    badge->setObjectName(QStringLiteral("badge"));
    badge->setIncreasedProminence(row.prominent);
    badge->setVisible(row.badge > 0);
    layout->addWidget(badge);
    return widget;
}

constexpr int kSectionRole = Qt::UserRole + 1;

}  // namespace

std::string_view sidebar_defaults::expandedKey(SidebarGroupId group) {
    switch (group) {
        case SidebarGroupId::updates:
            return "sidebarGroupExpanded.updates";
        case SidebarGroupId::library:
            return "sidebarGroupExpanded.library";
        case SidebarGroupId::sources:
            return "sidebarGroupExpanded.sources";
    }
    return {};
}

SidebarView::SidebarView(SidebarFeed feed, std::shared_ptr<UserDefaults> defaults, QWidget* parent)
    : QWidget(parent), feed_(std::move(feed)), defaults_(std::move(defaults)) {
    if (!feed_.facts || !feed_.preferences || !feed_.setSidebarRow || !defaults_) {
        throw std::invalid_argument("the sidebar needs its feed and the user defaults");
    }
    setObjectName(QStringLiteral("sidebar"));
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* ground = new LookGround(LookRole::sidebar, this);
    outer->addWidget(ground);
    auto* column = new QVBoxLayout(ground);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The lockup stays in place above the list while the list scrolls.
    auto* lockup = new QWidget(ground);
    lockup->setObjectName(QStringLiteral("brandLockup"));
    auto* lockupRow = new QHBoxLayout(lockup);
    lockupRow->setContentsMargins(16, 6, 16, 10);
    lockupRow->setSpacing(8);
    lockupRow->addWidget(new BrandIcon(20, lockup));
    auto* name = new QLabel(QStringLiteral("Quellmark"), lockup);
    setTypo(*name, Typo::row());
    setLookOnlyInk(*name, InkLevel::primary);
    lockupRow->addWidget(name);
    lockupRow->addStretch(1);
    column->addWidget(lockup);

    list_ = new QTreeWidget(ground);
    list_->setObjectName(QStringLiteral("sidebarList"));
    list_->setHeaderHidden(true);
    list_->setColumnCount(1);
    list_->setRootIsDecorated(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    list_->installEventFilter(this);
    column->addWidget(list_, 1);

    auto* bottom = new QWidget(ground);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(16, 6, 16, 6);
    hiddenPages_ = new QToolButton(bottom);
    hiddenPages_->setObjectName(QStringLiteral("hiddenPagesButton"));
    hiddenPages_->setText(qText(quellmark::tr("Hidden Pages")));
    hiddenPages_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    hiddenPages_->setPopupMode(QToolButton::InstantPopup);
    hiddenPages_->setAutoRaise(true);
    setTypo(*hiddenPages_, Typo::caption());
    if (const auto eye = look_symbol::source("eye.slash")) {
        hiddenPages_->setIcon(QIcon::fromTheme(qText(eye->themeName)));
    }
    hiddenPagesMenu_ = new QMenu(hiddenPages_);
    hiddenPagesMenu_->setObjectName(QStringLiteral("hiddenPagesMenu"));
    hiddenPages_->setMenu(hiddenPagesMenu_);
    bottomRow->addWidget(hiddenPages_);
    bottomRow->addStretch(1);
    column->addWidget(bottom);
    // With nothing to offer the bottom is hidden and takes no room at all.
    bottom->setObjectName(QStringLiteral("hiddenPagesBar"));

    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { currentItemChanged(current); });
    connect(list_, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { groupToggled(item, true); });
    connect(list_, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { groupToggled(item, false); });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* clicked = list_->itemAt(at);
        const QVariant index = clicked ? clicked->data(0, kSectionRole) : QVariant();
        if (!index.isValid()) {
            return;
        }
        const auto position = static_cast<std::size_t>(index.toInt());
        if (position >= itemSections_.size()) {
            return;
        }
        std::unique_ptr<QMenu> menu(contextMenu(itemSections_[position]));
        if (menu) {
            menu->exec(list_->viewport()->mapToGlobal(at));
        }
    });

    refresh();
}

SidebarView::~SidebarView() = default;

QSize SidebarView::sizeHint() const {
    return {kIdealWidth, QWidget::sizeHint().height()};
}

void SidebarView::setSelection(const LibrarySection& section) {
    selection_ = section;
    refresh();
}

void SidebarView::scheduleRefresh() {
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (refreshPending_) {
            refresh();
        }
    });
}

bool SidebarView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift-Tab arrives as Backtab and stays with the focus chain.
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier) &&
            feed_.focusPageList && feed_.focusPageList()) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SidebarView::refresh() {
    refreshPending_ = false;
    const UpdatePreferences preferences = feed_.preferences();
    bool moved = false;
    const std::set<SidebarRow>& hidden = preferences.hiddenSidebarRows;
    if (lastHidden_ && *lastHidden_ != hidden) {
        if (const auto next = sidebar_model::pageAfterHiding(selection_, *lastHidden_, hidden)) {
            selection_ = *next;
            moved = true;
        }
    }
    lastHidden_ = hidden;
    content_ = sidebar_model::build(feed_.facts(), preferences, selection_);
    rebuild();
    if (moved) {
        Q_EMIT selectionChanged();
    }
}

QTreeWidgetItem* SidebarView::item(const LibrarySection& section) const {
    for (int g = 0; g < list_->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = list_->topLevelItem(g);
        for (int r = 0; r < group->childCount(); ++r) {
            QTreeWidgetItem* row = group->child(r);
            const auto position = static_cast<std::size_t>(row->data(0, kSectionRole).toInt());
            if (position < itemSections_.size() && itemSections_[position] == section) {
                return row;
            }
        }
    }
    return nullptr;
}

QTreeWidgetItem* SidebarView::groupItem(SidebarGroupId id) const {
    for (std::size_t g = 0; g < content_.groups.size(); ++g) {
        if (content_.groups[g].id == id) {
            return list_->topLevelItem(static_cast<int>(g));
        }
    }
    return nullptr;
}

void SidebarView::rebuild() {
    rebuilding_ = true;
    list_->clear();
    itemSections_.clear();
    QTreeWidgetItem* selected = nullptr;
    for (const SidebarGroup& group : content_.groups) {
        auto* header = new QTreeWidgetItem(list_);
        header->setFlags(Qt::ItemIsEnabled);
        auto* title = new QLabel(qText(group.title), list_);
        title->setObjectName(qText(sidebar_defaults::expandedKey(group.id)));
        setSectionLabel(*title);
        list_->setItemWidget(header, 0, title);
        for (const SidebarRowItem& row : group.rows) {
            auto* child = new QTreeWidgetItem(header);
            child->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            child->setData(0, kSectionRole, static_cast<int>(itemSections_.size()));
            itemSections_.push_back(row.section);
            QWidget* widget = rowWidget(row, list_);
            child->setSizeHint(0, widget->sizeHint());
            list_->setItemWidget(child, 0, widget);
            if (row.section == selection_) {
                selected = child;
            }
        }
        header->setExpanded(defaults_->boolValue(sidebar_defaults::expandedKey(group.id), true));
    }
    if (selected) {
        list_->setCurrentItem(selected);
    } else {
        list_->setCurrentItem(nullptr);
        list_->clearSelection();
    }
    for (int g = 0; g < list_->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = list_->topLevelItem(g);
        for (int r = 0; r < group->childCount(); ++r) {
            if (QWidget* widget = list_->itemWidget(group->child(r), 0)) {
                look_environment::setOnSelection(*widget, group->child(r) == selected);
            }
        }
    }

    hiddenPagesMenu_->clear();
    for (const SidebarRow row : content_.offeredBack) {
        QAction* action =
            hiddenPagesMenu_->addAction(qText(sidebar_model::showInSidebarTitle(row)));
        action->setObjectName(qText("showInSidebar." + std::string(rawValue(row))));
        connect(action, &QAction::triggered, this, [this, row] { chooseHiddenPage(row); });
    }
    hiddenPages_->parentWidget()->setVisible(!content_.offeredBack.empty());
    rebuilding_ = false;
}

void SidebarView::currentItemChanged(QTreeWidgetItem* current) {
    if (rebuilding_ || !current) {
        return;
    }
    const QVariant index = current->data(0, kSectionRole);
    if (!index.isValid()) {
        return;
    }
    const auto position = static_cast<std::size_t>(index.toInt());
    if (position < itemSections_.size()) {
        select(itemSections_[position]);
    }
}

void SidebarView::select(const LibrarySection& section) {
    if (section == selection_) {
        return;
    }
    selection_ = section;
    Q_EMIT selectionChanged();
    // The rows present depend on the selection; the list is rebuilt once the click is handled,
    // never under the list's own signal.
    scheduleRefresh();
}

QMenu* SidebarView::contextMenu(const LibrarySection& section) {
    const SidebarRowItem* row = content_.row(section);
    if (!row || !row->menu) {
        return nullptr;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sidebarRowMenu"));
    const HideMenuItem item = *row->menu;
    QAction* action = menu->addAction(qText(item.title));
    connect(action, &QAction::triggered, this, [this, item] { runMenuItem(item); });
    return menu;
}

void SidebarView::runMenuItem(const HideMenuItem& menu) {
    feed_.setSidebarRow(menu.row, menu.action == HideMenuItem::Action::show);
    refresh();
}

void SidebarView::chooseHiddenPage(SidebarRow row) {
    feed_.setSidebarRow(row, true);
    if (const auto page = sidebarRowPage(row)) {
        if (feed_.requestSection) {
            feed_.requestSection(*page);
        } else if (*page != selection_) {
            selection_ = *page;
            Q_EMIT selectionChanged();
        }
    }
    refresh();
}

void SidebarView::groupToggled(QTreeWidgetItem* item, bool expanded) {
    if (rebuilding_) {
        return;
    }
    for (std::size_t g = 0; g < content_.groups.size(); ++g) {
        if (list_->topLevelItem(static_cast<int>(g)) == item) {
            defaults_->setBool(sidebar_defaults::expandedKey(content_.groups[g].id), expanded);
            return;
        }
    }
}

}  // namespace quellmark
