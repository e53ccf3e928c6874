#include "Quellmark/digest/DigestList.hpp"

#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "Quellmark/look/LookReading.hpp"
#include "Quellmark/look/LookText.hpp"
#include "Quellmark/look/PickBoxViews.hpp"
#include "Quellmark/look/RowLayouts.hpp"

namespace quellmark {
namespace {

QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr const char* rowIDProperty = "digestRowID";

// The stand-in row until the application row is plugged in: tick box, name, versions.
QWidget* plainRow(const DigestList::Row& row) {
    auto* widget = new QWidget();
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(10, 4, 10, 4);
    line->setSpacing(10);
    const auto& update = row.item.update;
    auto* box = new RowPickBox(qt(update.app.displayName()), row.picked, row.refusal, row.setPicked,
                               widget);
    box->setObjectName(QStringLiteral("rowPickBox"));
    line->addWidget(box);
    auto* name = new QLabel(qt(update.app.displayName()), widget);
    setTypo(*name, Typo::row());
    line->addWidget(name, 1);
    auto* versions = new QLabel(
        qt(update.app.shortVersion) + QStringLiteral(" \u2192 ") + qt(update.release.latestVersion),
        widget);
    setSystemInk(*versions, InkLevel::secondary);
    line->addWidget(versions);
    return widget;
}

// The stand-in section header until the section fold is plugged in.
QWidget* plainHeader(const DigestList::Header& header) {
    const auto& section = *header.section;
    auto* widget = new QWidget();
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(6, 8, 10, 2);
    line->setSpacing(6);
    auto* fold = new QToolButton(widget);
    fold->setObjectName(QStringLiteral("sectionFoldButton"));
    fold->setArrowType(section.open ? Qt::DownArrow : Qt::RightArrow);
    fold->setAutoRaise(true);
    fold->setAccessibleName(section.open ? QObject::tr("Collapse") : QObject::tr("Expand"));
    QObject::connect(fold, &QToolButton::clicked, widget, header.toggleFold);
    line->addWidget(fold);
    auto* title = new QLabel(qt(section.heading()), widget);
    title->setObjectName(QStringLiteral("sectionTitle"));
    setSectionLabel(*title);
    line->addWidget(title, 1);
    auto* box = new SectionPickBox(section.pickState, header.togglePicks, widget);
    box->setObjectName(QStringLiteral("sectionPickBox"));
    line->addWidget(box);
    return widget;
}

}  // namespace

DigestList::DigestList(Parts parts, Actions actions, QWidget* parent)
    : QScrollArea(parent), parts_(std::move(parts)), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("digestList"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget();
    content_->setObjectName(QStringLiteral("digestListContent"));
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(10, 6, 10, 6);
    column_->setSpacing(0);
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

void DigestList::draw(const DigestListPlan& plan, const DigestPass& pass, DigestPane::Empty empty,
                      const std::set<std::string>& selection) {
    const int scrolled = verticalScrollBar()->value();
    clearLater(*column_);
    rows_.clear();
    headers_.clear();
    selection_ = selection;
    visibleIDs_ = pass.visibleIDs();
    minimumRowHeight_ = visibleIDs_.empty() ? 24 : 40;

    const auto addExtra = [this](DigestListPlan::Extra extra) {
        if (parts_.extra) {
            if (QWidget* widget = parts_.extra(extra)) {
                column_->addWidget(widget);
            }
        }
    };
    for (const auto extra : plan.leading) {
        addExtra(extra);
    }
    for (const auto& section : plan.sections) {
        QWidget* header = makeHeader(section);
        headers_.emplace(section.key, header);
        column_->addWidget(header);
        for (const auto& item : section.rows) {
            const std::string& id = item.update.app.id;
            QWidget* row = makeRow(item, pass, section.shaded.contains(id), selection.contains(id));
            rows_.try_emplace(id, row);
            column_->addWidget(row);
        }
        if (section.footer) {
            auto* footer = new QLabel(qt(*section.footer));
            footer->setObjectName(QStringLiteral("sectionFooter"));
            footer->setWordWrap(true);
            footer->setContentsMargins(10, 4, 10, 8);
            setTypo(*footer, Typo::caption());
            setSystemInk(*footer, InkLevel::secondary);
            column_->addWidget(footer);
        }
    }
    if (plan.pinned && parts_.pinned) {
        const bool open = plan.pinnedOpen;
        auto setFolded = actions_.setFolded;
        if (QWidget* pinned = parts_.pinned(open, [setFolded, open] {
                if (setFolded) {
                    setFolded(std::string(DigestListPlan::pinnedKey), open);
                }
            })) {
            column_->addWidget(pinned);
        }
    }
    for (const auto extra : plan.trailing) {
        addExtra(extra);
    }
    column_->addStretch(1);

    if (overlay_) {
        overlay_->hide();
        overlay_->deleteLater();
        overlay_ = nullptr;
    }
    if (empty != DigestPane::Empty::none && parts_.emptyState) {
        overlay_ = parts_.emptyState(empty);
        if (overlay_) {
            overlay_->setParent(viewport());
            overlay_->show();
            placeOverlay();
        }
    }
    verticalScrollBar()->setValue(scrolled);
}

QWidget* DigestList::makeHeader(const DigestListPlan::Section& section) {
    Header header;
    header.section = &section;
    const std::string key = section.key;
    const bool open = section.open;
    const auto setFolded = actions_.setFolded;
    header.toggleFold = [setFolded, key, open] {
        if (setFolded) {
            setFolded(key, open);
        }
    };
    const auto togglePicks = actions_.togglePicks;
    const auto tickable = section.tickable;
    header.togglePicks = [togglePicks, tickable] {
        if (togglePicks) {
            togglePicks(tickable);
        }
    };
    QWidget* widget = parts_.sectionHeader ? parts_.sectionHeader(header) : plainHeader(header);
    widget->setProperty("sectionKey", qt(key));
    return widget;
}

QWidget* DigestList::makeRow(const DigestItem& item, const DigestPass& pass, bool shaded,
                             bool selected) {
    const std::string id = item.update.app.id;
    Row row;
    row.item = item;
    if (auto stored = actions_.status ? actions_.status(id) : std::nullopt) {
        row.status = std::move(*stored);
    } else {
        // Shown from the item itself when the scan has no row for it.
        row.status.app = item.update.app;
        row.status.kind = ScanResult::StoredStatus::Kind::updateAvailable;
        row.status.update = item.update;
    }
    if (const auto refusal = pass.pickRefusals.find(id); refusal != pass.pickRefusals.end()) {
        row.refusal = refusal->second;
    }
    row.picked = !row.refusal && pass.picks.contains(id);
    const auto setPicked = actions_.setPicked;
    row.setPicked = [setPicked, id](bool on) {
        if (setPicked) {
            setPicked(id, on);
        }
    };
    QWidget* content = parts_.row ? parts_.row(row) : plainRow(row);
    QWidget* holder = shaded ? static_cast<QWidget*>(new RowStripeFill()) : new QWidget();
    holder->setObjectName(QStringLiteral("digestRow"));
    holder->setProperty(rowIDProperty, qt(id));
    holder->setMinimumHeight(minimumRowHeight_);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    holder->setAutoFillBackground(selected);
    if (selected) {
        holder->setBackgroundRole(QPalette::Highlight);
        look_environment::setOnSelection(*holder, true);
    }
    holder->installEventFilter(this);
    return holder;
}

bool DigestList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        const QVariant id = watched->property(rowIDProperty);
        if (id.isValid() && actions_.select) {
            const auto* press = static_cast<QMouseEvent*>(event);
            std::set<std::string> chosen;
            const std::string row = id.toString().toStdString();
            if (press->modifiers() & Qt::ControlModifier) {
                chosen = selection_;
                if (!chosen.erase(row)) {
                    chosen.insert(row);
                }
            } else {
                chosen = {row};
            }
            actions_.select(std::move(chosen));
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

QWidget* DigestList::rowWidget(const std::string& id) const {
    const auto found = rows_.find(id);
    return found == rows_.end() ? nullptr : found->second;
}

QWidget* DigestList::sectionHeader(const std::string& key) const {
    const auto found = headers_.find(key);
    return found == headers_.end() ? nullptr : found->second;
}

void DigestList::scrollToRow(const std::string& id) {
    QWidget* row = rowWidget(id);
    if (!row) {
        return;
    }
    content_->adjustSize();
    const int centre = row->mapTo(content_, QPoint(0, row->height() / 2)).y();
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
