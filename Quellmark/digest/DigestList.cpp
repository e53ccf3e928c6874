#include "Quellmark/digest/DigestList.hpp"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QFrame>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "Quellmark/list/Cards.hpp"
#include "Quellmark/list/SectionFold.hpp"
#include "Quellmark/look/LookReading.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/look/Palette.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

DigestList::DigestList(std::shared_ptr<UpdateController> controller, Parts parts,
                       Actions actions, QWidget* parent)
    : QScrollArea(parent),
      controller_(std::move(controller)),
      parts_(std::move(parts)),
      actions_(std::move(actions)) {
    setObjectName(QStringLiteral("digestList"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget();
    content_->setObjectName(QStringLiteral("digestListContent"));
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(0);
    leading_ = new QVBoxLayout();
    leading_->setSpacing(0);
    column->addLayout(leading_);

    AppRowList::Callbacks callbacks;
    callbacks.selectionChanged = [this](std::set<std::string> ids) {
        if (actions_.select) {
            actions_.select(std::move(ids));
        }
    };
    callbacks.selectAll = [this] {
        if (actions_.select && !visibleIDs_.empty()) {
            actions_.select({visibleIDs_.begin(), visibleIDs_.end()});
        }
    };
    callbacks.pick = [this](const std::string& id) {
        if (actions_.setPicked) {
            actions_.setPicked(id, !picked_.contains(id));
        }
    };
    callbacks.makeHeader = [this](const AppRowItems::Group&, std::size_t place, QWidget* parent) {
        return makeHeader(place, parent);
    };
    rowParts_ = parts_.row ? *parts_.row : AppRow::controllerParts(controller_);
    rows_ = new AppRowList(rowParts_, std::move(callbacks), content_);
    // The shell's keyboard hand-off finds the page's list by this name.
    rows_->setObjectName(QStringLiteral("pageRows"));
    rows_->setFrameShape(QFrame::NoFrame);
    // The list is as tall as its rows: the page scrolls, not the rows.
    rows_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rows_->viewport()->setAutoFillBackground(false);
    rows_->installEventFilter(this);
    rows_->viewport()->installEventFilter(this);
    column->addWidget(rows_);

    trailing_ = new QVBoxLayout();
    trailing_->setSpacing(0);
    column->addLayout(trailing_);
    column->addStretch(1);
    setWidget(content_);
}

void DigestList::clearLater(QLayout& layout) {
    while (auto* item = layout.takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
}

AppRowItems::Content DigestList::rowContent(const DigestListPlan& plan,
                                            const DigestPass& pass) const {
    AppRowItems::Content content;
    content.flat = false;
    for (const auto& section : plan.sections) {
        AppRowItems::Group group;
        group.header = section.heading();
        group.fold = true;
        group.open = section.open;
        group.footer = section.footer;
        for (const auto& item : section.rows) {
            const std::string& id = item.update.app.id;
            ScanResult::StoredStatus status;
            if (auto stored = controller_->status(id)) {
                status = std::move(*stored);
            } else {
                // Shown from the item itself when the scan has no row for it.
                status.app = item.update.app;
                status.kind = ScanResult::StoredStatus::Kind::updateAvailable;
                status.update = item.update;
            }
            AppRowEntry entry = AppRow::entry(*controller_, status, std::nullopt, false, item);
            entry.shaded = section.shaded.contains(id);
            AppRowEntry::Pick pick;
            const auto refusal = pass.pickRefusals.find(id);
            if (refusal != pass.pickRefusals.end()) {
                pick.enabled = false;
                pick.help = quellmark::tr(UpdatePicks::helpText(refusal->second));
            } else {
                pick.picked = pass.picks.contains(id);
                pick.help = quellmark::tr(UpdatePicks::helpText(std::nullopt));
            }
            entry.pick = std::move(pick);
            content.entries.push_back(std::move(entry));
            group.rows.push_back(content.entries.size() - 1);
        }
        content.groups.push_back(std::move(group));
    }
    return content;
}

void DigestList::draw(const DigestListPlan& plan, const DigestPass& pass,
                      const DigestPageFacts& facts, DigestPane::Empty empty) {
    const int scrolled = verticalScrollBar()->value();
    clearLater(*leading_);
    clearLater(*trailing_);
    visibleIDs_ = pass.visibleIDs();
    minimumRowHeight_ = visibleIDs_.empty() ? 24 : 40;
    picked_.clear();
    for (const auto& id : pass.picks) {
        if (!pass.pickRefusals.contains(id)) {
            picked_.insert(id);
        }
    }

    const auto addExtra = [this](QVBoxLayout& layout, DigestListPlan::Extra extra) {
        if (parts_.extra) {
            if (QWidget* widget = parts_.extra(extra)) {
                layout.addWidget(widget);
            }
        }
    };
    for (const auto extra : plan.leading) {
        addExtra(*leading_, extra);
    }
    // The folds are made while the rows are shown; they find their section here.
    sections_ = plan.sections;
    headers_.clear();
    rows_->show(rowContent(plan, pass), facts.selection);
    rows_->setVisible(!sections_.empty());
    fitRows();
    if (plan.pinned && parts_.pinned) {
        const bool open = plan.pinnedOpen;
        auto setFolded = actions_.setFolded;
        if (QWidget* pinned = parts_.pinned(open, [setFolded, open] {
                if (setFolded) {
                    setFolded(std::string(DigestListPlan::pinnedKey), open);
                }
            })) {
            trailing_->addWidget(pinned);
        }
    }
    for (const auto extra : plan.trailing) {
        addExtra(*trailing_, extra);
    }

    if (overlay_) {
        overlay_->hide();
        overlay_->deleteLater();
        overlay_ = nullptr;
    }
    if (empty != DigestPane::Empty::none) {
        overlay_ = makeEmptyState(empty, facts);
        if (overlay_) {
            overlay_->setParent(viewport());
            overlay_->show();
            placeOverlay();
        }
    }
    verticalScrollBar()->setValue(scrolled);
}

QWidget* DigestList::makeHeader(std::size_t place, QWidget* parent) {
    if (place >= sections_.size()) {
        return nullptr;
    }
    const auto& section = sections_[place];
    const std::string key = section.key;
    const bool open = section.open;
    SectionFold::Pick pick;
    pick.state = section.pickState;
    pick.toggle = [togglePicks = actions_.togglePicks, tickable = section.tickable] {
        if (togglePicks) {
            togglePicks(tickable);
        }
    };
    auto* fold = new SectionFold(
        section.heading(), open, section.channel, std::move(pick),
        [setFolded = actions_.setFolded, key, open] {
            if (setFolded) {
                setFolded(key, open);
            }
        },
        rowParts_, parent);
    fold->setProperty("sectionKey", QString::fromStdString(key));
    headers_[key] = fold;
    return fold;
}

QWidget* DigestList::makeEmptyState(DigestPane::Empty empty, const DigestPageFacts& facts) {
    if (parts_.emptyState) {
        return parts_.emptyState(empty);
    }
    const auto text = DigestPage::emptyText(empty, facts);
    if (!text) {
        return nullptr;
    }
    const AppLook look = LookReading::of(*this).look;
    return new EmptyStateView(text->title, text->message, text->symbol,
                              text->successTint ? Palette::success(look)
                                                : Palette::textTertiary(look));
}

void DigestList::fitRows() {
    // Heights of wrapped footers follow the width: lay the rows out again for it.
    fittedWidth_ = rows_->width();
    rows_->doItemsLayout();
    const AppRowItems& items = rows_->items();
    int bottom = 0;
    for (int top = 0; top < items.rowCount(); ++top) {
        const QModelIndex header = items.index(top, 0);
        bottom = std::max(bottom, rows_->visualRect(header).bottom() + 1);
        if (const int inside = items.rowCount(header); inside > 0) {
            bottom = std::max(bottom,
                              rows_->visualRect(items.index(inside - 1, 0, header)).bottom() + 1);
        }
    }
    // Rectangles are in the viewport, which may have been scrolled before it was fitted.
    bottom += rows_->verticalScrollBar()->value();
    rows_->setFixedHeight(bottom + 2 * rows_->frameWidth());
    rows_->verticalScrollBar()->setValue(0);
}

bool DigestList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == rows_->viewport() && event->type() == QEvent::Wheel) {
        // The rows never scroll inside; the wheel over them scrolls the page.
        QCoreApplication::sendEvent(verticalScrollBar(), event);
        return true;
    }
    if (watched == rows_ && event->type() == QEvent::Resize && rows_->width() != fittedWidth_) {
        // Not from inside the resize: fitting sets the height, which lays the page out again.
        QTimer::singleShot(0, this, [this] {
            if (rows_->width() != fittedWidth_) {
                fitRows();
            }
        });
    }
    return QScrollArea::eventFilter(watched, event);
}

bool DigestList::showsRow(const std::string& id) const {
    return rows_->items().indexOf(id).isValid();
}

SectionFold* DigestList::sectionHeader(const std::string& key) const {
    const auto found = headers_.find(key);
    return found == headers_.end() ? nullptr : found->second;
}

void DigestList::scrollToRow(const std::string& id) {
    const QModelIndex index = rows_->items().indexOf(id);
    if (!index.isValid()) {
        return;
    }
    content_->adjustSize();
    const QRect row = rows_->visualRect(index);
    const int centre = rows_->viewport()->mapTo(content_, row.center()).y();
    QScrollBar* bar = verticalScrollBar();
    const int target =
        std::clamp(centre - viewport()->height() / 2, bar->minimum(), bar->maximum());
    if (scroll_) {
        scroll_->stop();
        delete scroll_;
        scroll_ = nullptr;
    }
    if (reduceMotion_) {
        bar->setValue(target);
        return;
    }
    scroll_ = new QVariantAnimation(this);
    scroll_->setStartValue(bar->value());
    scroll_->setEndValue(target);
    scroll_->setDuration(scrollMilliseconds);
    scroll_->setEasingCurve(QEasingCurve::OutCubic);
    connect(scroll_, &QVariantAnimation::valueChanged, bar,
            [bar](const QVariant& value) { bar->setValue(value.toInt()); });
    scroll_->start();
}

void DigestList::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        // Changes in the first second on screen are not animated.
        QTimer::singleShot(1000, this, [this] { animatesChanges_ = true; });
    }
}

void DigestList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeOverlay();
}

void DigestList::placeOverlay() {
    if (!overlay_) {
        return;
    }
    const QSize size = overlay_->sizeHint().boundedTo(viewport()->size());
    overlay_->setGeometry(QRect(QPoint((viewport()->width() - size.width()) / 2,
                                       (viewport()->height() - size.height()) / 2),
                                size));
    overlay_->raise();
}

}  // namespace quellmark
