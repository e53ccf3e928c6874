#include "Quellmark/list/AppRow.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

#include "Quellmark/list/AppIcons.hpp"
#include "Quellmark/list/RowMarks.hpp"
#include "Quellmark/look/LookReading.hpp"
#include "QuellmarkCore/controller/MinuteClock.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/look/Format.hpp"
#include "QuellmarkCore/look/LookButtons.hpp"
#include "QuellmarkCore/look/Palette.hpp"
#include "QuellmarkCore/look/Typography.hpp"
#include "QuellmarkCore/viewmodels/AppListOrder.hpp"
#include "QuellmarkCore/viewmodels/AppTable.hpp"
#include "QuellmarkCore/viewmodels/DigestModel.hpp"
#include "QuellmarkCore/viewmodels/InspectorNotes.hpp"
#include "QuellmarkCore/viewmodels/RowStatusLine.hpp"
#include "QuellmarkCore/viewmodels/VeskTag.hpp"

namespace quellmark {
namespace {

constexpr int rowPadding = 8;
constexpr int iconSize = 32;
constexpr int spacing = 11;
constexpr int lineSpacing = 3;
constexpr int trailingGap = 30;
constexpr int dotSize = 7;
constexpr int pickSize = 16;
/// Below this width for the name and status line, the origin shows as its dot alone.
constexpr int roomForOrigin = 160;

// A digest row's line under the name: the engine's line while it works on the update, else the
// resting line.
std::optional<std::string> digestLine(UpdateController& controller, const DigestItem& item) {
    const RowStatusLine::Shown shown =
        RowStatusLine::line(controller.rowStatusFacts(item.update, item.attention, {}));
    if (!shown.engine) {
        return shown.resting.spoken();
    }
    if (!shown.engine->text.empty()) {
        return shown.engine->text;
    }
    if (shown.engine->kind == RowStatusLine::EngineLine::Kind::download &&
        shown.engine->download.percent) {
        return std::to_string(*shown.engine->download.percent) + "%";
    }
    return std::nullopt;
}

QString rowText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont fontOf(const LookReading& reading, const Typo& typo) {
    return lookFont(typography::font(typo, reading.textScale, reading.look), QApplication::font());
}

const QWidget* widgetOf(const QStyleOptionViewItem& option) { return option.widget; }

LookReading readingFor(const QStyleOptionViewItem& option, bool selected) {
    LookReading reading = option.widget ? LookReading::of(*option.widget) : LookReading{};
    reading.onSelection = selected;
    return reading;
}

// Text colours on a row: the look's inks, the system's selected text under classic.
QColor rowInk(const LookReading& reading, const QStyleOptionViewItem& option, const Ink& ink) {
    if (reading.onSelection && reading.look == AppLook::classic &&
        std::holds_alternative<InkLevel>(ink.value)) {
        return option.palette.color(QPalette::HighlightedText);
    }
    return reading.ink(Palette::rowInk(ink, reading.look, reading.onSelection,
                                       Ink{InkLevel::primary}));
}

// A small outlined tag; returns its width.
int paintTag(QPainter& painter, const QFont& font, const QColor& ink, int x, int centreY,
             const QString& text) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(text) + 10;
    const QRect box(x, centreY - metrics.height() / 2 - 1, width, metrics.height() + 2);
    painter.save();
    QColor edge = ink;
    edge.setAlphaF(0.45F);
    painter.setPen(edge);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
    return width;
}

}  // namespace

QFont sectionHeaderFont(const LookReading& reading) {
    QFont font = fontOf(reading, Typo::style(TextStyle::caption, FontWeight::semibold));
    const auto label = look_label::sectionLabel(reading.look, reading.drawn.style);
    font.setLetterSpacing(QFont::AbsoluteSpacing, label.tracking);
    font.setCapitalization(label.uppercase ? QFont::AllUppercase : QFont::MixedCase);
    return font;
}

QColor sectionHeaderInk(const LookReading& reading) {
    const auto label = look_label::sectionLabel(reading.look, reading.drawn.style);
    return label.ink ? reading.color(*label.ink) : reading.ink(Ink{InkLevel::secondary});
}

// --- Parts ---

void AppRowParts::drawIcon(QPainter& painter, const QRect& rect, const InstalledApp& app) const {
    if (paintIcon) {
        paintIcon(painter, rect, app);
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    paintAppIcon(painter, rect, sharedAppIcons().icon(app.path.path()), ratio);
}

void AppRowParts::drawSourceDot(QPainter& painter, const QRectF& rect, UpdateChannel channel,
                                const LookReading& reading) const {
    if (paintSourceDot) {
        paintSourceDot(painter, rect, channel, reading);
        return;
    }
    quellmark::paintSourceDot(painter, rect, channel, reading);
}

// --- Entries ---

AppRowEntry AppRow::entry(UpdateController& controller,
                          const ScanResult::StoredStatus& status,
                          std::optional<std::string> lastUpdated, bool onMajorVersions,
                          std::optional<DigestItem> digestItem) {
    AppRowEntry entry;
    entry.status = status;
    entry.facts.rescan = controller.rescanLine(status.app.id);
    entry.facts.state = controller.stateFor(status.app.id);
    entry.facts.lastUpdated = std::move(lastUpdated);
    entry.facts.onMajorVersions = onMajorVersions;
    entry.facts.digestItem = std::move(digestItem);
    if (entry.facts.digestItem) {
        entry.facts.restingSpoken = digestLine(controller, *entry.facts.digestItem);
    }
    if (status.update) {
        // Why the person's own settings leave this offer out of the lists.
        const Date now = controller.minuteClock() ? controller.minuteClock()->minute()
                                                  : std::chrono::system_clock::now();
        entry.facts.holdNote = InspectorModel::heldBackNote(*status.update, controller.prefs(), now);
    }
    entry.line = AppRowModel::statusLine(status, entry.facts, controller.prefs());
    entry.spoken = AppRowModel::spokenLabel(status, entry.facts);
    entry.vesk = VeskTag::shows(status);
    entry.channel = DigestModel::channel(status);
    entry.origin = DigestModel::origin(status);
    if (entry.facts.digestItem) {
        entry.updateMarks =
            AppRowModel::updateMarks(entry.facts.digestItem->update, controller.prefs());
        entry.hidesSize = AppRowModel::hidesSize(entry.facts.state);
    }
    return entry;
}

std::string AppRow::installationDetail(InstallOrigin origin) {
    return "Installed via " + displayName(origin);
}

std::string AppRow::transitionText(const std::string& from, const std::string& to,
                                   const std::optional<std::string>& trailing) {
    std::string text = from + " \u2192 " + to;
    if (trailing && !trailing->empty()) {
        text += " \u00B7 " + *trailing;
    }
    return text;
}

std::optional<std::string> AppRow::trailingText(std::optional<std::int64_t> sizeBytes,
                                                const std::optional<std::string>& note) {
    if (!sizeBytes) {
        return std::nullopt;
    }
    return AppListOrder::line(Format::bytes(*sizeBytes), note);
}

// --- The model ---

AppRowItems::AppRowItems(QObject* parent) : QAbstractItemModel(parent) {}

void AppRowItems::setContent(Content content) {
    beginResetModel();
    content_ = std::move(content);
    endResetModel();
}

std::size_t AppRowItems::shownRows(const Group& group) const {
    return (group.open ? group.rows.size() : 0) + (group.open && group.footer ? 1 : 0);
}

QModelIndex AppRowItems::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= 2 || row >= rowCount(parent)) {
        return {};
    }
    // A top-level index carries 0; a row inside a section carries its section's place plus 1.
    return createIndex(row, column, parent.isValid() ? quintptr(parent.row() + 1) : quintptr(0));
}

QModelIndex AppRowItems::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) {
        return {};
    }
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
}

int AppRowItems::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        if (content_.flat) {
            return content_.groups.empty() ? 0 : static_cast<int>(content_.groups[0].rows.size());
        }
        return static_cast<int>(content_.groups.size());
    }
    if (content_.flat || parent.internalId() != 0 || parent.column() != 0) {
        return 0;
    }
    return static_cast<int>(shownRows(content_.groups[static_cast<std::size_t>(parent.row())]));
}

int AppRowItems::columnCount(const QModelIndex&) const { return 2; }

AppRowItems::Kind AppRowItems::kindAt(const QModelIndex& index) const {
    if (!content_.flat && index.internalId() == 0) {
        return Kind::header;
    }
    const Group* group = groupAt(index);
    if (group && static_cast<std::size_t>(index.row()) >= group->rows.size()) {
        return Kind::footer;
    }
    return Kind::row;
}

const AppRowItems::Group* AppRowItems::groupAt(const QModelIndex& index) const {
    if (!index.isValid() || content_.groups.empty()) {
        return nullptr;
    }
    if (content_.flat) {
        return &content_.groups[0];
    }
    const std::size_t place =
        index.internalId() == 0 ? static_cast<std::size_t>(index.row()) : index.internalId() - 1;
    return place < content_.groups.size() ? &content_.groups[place] : nullptr;
}

const AppRowEntry* AppRowItems::entryAt(const QModelIndex& index) const {
    if (!index.isValid() || kindAt(index) != Kind::row) {
        return nullptr;
    }
    const Group* group = groupAt(index);
    const auto row = static_cast<std::size_t>(index.row());
    if (!group || row >= group->rows.size()) {
        return nullptr;
    }
    return &content_.entries[group->rows[row]];
}

std::vector<QModelIndex> AppRowItems::rowIndexes() const {
    std::vector<QModelIndex> indexes;
    if (content_.flat) {
        for (int row = 0; row < rowCount(); ++row) {
            indexes.push_back(index(row, rowColumn));
        }
        return indexes;
    }
    for (int section = 0; section < rowCount(); ++section) {
        const QModelIndex header = index(section, 0);
        const auto& group = content_.groups[static_cast<std::size_t>(section)];
        const int shown = group.open ? static_cast<int>(group.rows.size()) : 0;
        for (int row = 0; row < shown; ++row) {
            indexes.push_back(index(row, rowColumn, header));
        }
    }
    return indexes;
}

QModelIndex AppRowItems::indexOf(std::string_view id, int column) const {
    for (const QModelIndex& found : rowIndexes()) {
        if (const AppRowEntry* entry = entryAt(found); entry && entry->id() == id) {
            return column == rowColumn ? found : found.siblingAtColumn(column);
        }
    }
    return {};
}

QVariant AppRowItems::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const Kind kind = kindAt(index);
    if (role == KindRole) {
        return static_cast<int>(kind);
    }
    if (kind == Kind::header || kind == Kind::footer) {
        const Group* group = groupAt(index);
        if (!group || index.column() != 0) {
            return {};
        }
        if (role == FoldRole) {
            return group->fold;
        }
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            return rowText(kind == Kind::header ? group->header.value_or("")
                                                : group->footer.value_or(""));
        }
        return {};
    }
    const AppRowEntry* entry = entryAt(index);
    if (!entry) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return index.column() == 0 ? rowText(entry->status.app.displayName()) : QVariant();
        case Qt::AccessibleTextRole:
            return rowText(entry->spoken);
        case Qt::ToolTipRole:
            if (index.column() == 0 && !entry->line.help.empty()) {
                return rowText(entry->line.help);
            }
            return {};
        case AppIdRole:
            return rowText(entry->id());
        case ShadedRole:
            return entry->shaded;
        default:
            return {};
    }
}

Qt::ItemFlags AppRowItems::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    if (kindAt(index) != Kind::row) {
        return Qt::ItemIsEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// --- The delegate ---

AppRowDelegate::AppRowDelegate(AppRowParts parts, QObject* parent)
    : QStyledItemDelegate(parent), parts_(std::move(parts)) {}

QRect AppRowDelegate::pickRect(const QRect& row) {
    return {row.left() + rowPadding, row.center().y() - pickSize / 2, pickSize, pickSize};
}

void AppRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const auto* items = dynamic_cast<const AppRowItems*>(index.model());
    if (!items || index.column() != AppRowItems::rowColumn) {
        return;
    }
    switch (items->kindAt(index)) {
        case AppRowItems::Kind::row:
            if (const AppRowEntry* entry = items->entryAt(index)) {
                paintRow(*painter, option, *entry);
            }
            return;
        case AppRowItems::Kind::header:
            if (!index.data(AppRowItems::FoldRole).toBool()) {
                paintHeader(*painter, option, index.data().toString());
            }
            return;
        case AppRowItems::Kind::footer:
            paintFooter(*painter, option, index.data().toString());
            return;
    }
}

AppRowDelegate::OriginPlaces AppRowDelegate::originPlaces(const QRect& rect, int textLeft,
                                                          const QFontMetrics& caption,
                                                          const AppRowEntry& entry) {
    OriginPlaces places;
    const int right = rect.right() - rowPadding;
    places.dot = QRectF(right - dotSize, rect.center().y() - dotSize / 2.0, dotSize, dotSize);
    const int originWidth = caption.horizontalAdvance(rowText(displayName(entry.origin)));
    const int originLeft = right - dotSize - 8 - originWidth;
    // The origin's name only when the name and status line keep their room.
    if (originLeft - trailingGap - textLeft >= roomForOrigin) {
        places.origin = QRect(originLeft, rect.top(), originWidth, rect.height());
    }
    return places;
}

int AppRowDelegate::textLeft(const QRect& rect, const AppRowEntry& entry) {
    return rect.left() + rowPadding + (entry.pick ? pickSize + spacing : 0) + iconSize + spacing;
}

bool AppRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                               const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto* items = dynamic_cast<const AppRowItems*>(index.model());
    const AppRowEntry* entry = items ? items->entryAt(index) : nullptr;
    if (event->type() == QEvent::ToolTip && entry && !entry->facts.digestItem) {
        const LookReading reading = readingFor(option, false);
        const QFontMetrics caption(fontOf(reading, Typo::caption()));
        const OriginPlaces places =
            originPlaces(option.rect, textLeft(option.rect, *entry), caption, *entry);
        std::optional<std::string> help;
        if (places.dot.adjusted(-3, -3, 3, 3).contains(event->pos())) {
            help = displayName(entry->channel);
        } else if (places.origin && places.origin->contains(event->pos())) {
            help = AppRow::installationDetail(entry->origin);
        }
        if (help) {
            QToolTip::showText(event->globalPos(), rowText(*help), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void AppRowDelegate::paintRow(QPainter& painter, const QStyleOptionViewItem& option,
                              const AppRowEntry& entry) const {
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const LookReading reading = readingFor(option, selected);
    const QRect rect = option.rect;
    const int centreY = rect.center().y();
    painter.save();
    painter.setClipRect(rect);

    int x = rect.left() + rowPadding;
    if (entry.pick) {
        QStyleOptionButton box;
        box.rect = pickRect(rect);
        box.state = (entry.pick->picked ? QStyle::State_On : QStyle::State_Off) |
                    (entry.pick->enabled ? QStyle::State_Enabled : QStyle::State_None);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter,
                                             widgetOf(option));
        x += pickSize + spacing;
    }
    parts_.drawIcon(painter, QRect(x, centreY - iconSize / 2, iconSize, iconSize),
                    entry.status.app);
    x += iconSize + spacing;
    int right = rect.right() - rowPadding;

    const QFont caption = fontOf(reading, Typo::caption());
    const QFontMetrics captionMetrics(caption);
    const QColor secondary = rowInk(reading, option, Ink{InkLevel::secondary});

    // The trailing column, right to left.
    painter.setFont(caption);
    if (!entry.facts.digestItem) {
        const OriginPlaces places = originPlaces(rect, x, captionMetrics, entry);
        parts_.drawSourceDot(painter, places.dot, entry.channel, reading);
        right = static_cast<int>(places.dot.left());
        if (places.origin) {
            right = places.origin->left();
            painter.setPen(secondary);
            painter.drawText(*places.origin, Qt::AlignVCenter | Qt::AlignLeft,
                             rowText(displayName(entry.origin)));
        }
    } else {
        const auto& update = entry.facts.digestItem->update;
        const auto step = update.versionTransition();
        const auto trailing =
            entry.hidesSize
                ? std::nullopt
                : AppRow::trailingText(AppRowModel::knownSize(update.release.fileSizeBytes),
                                       std::nullopt);
        QString text = rowText(AppRow::transitionText(step.from, step.to, trailing));
        // Detail goes first when space is short.
        if (captionMetrics.horizontalAdvance(text) > (right - x) / 2) {
            text = rowText(AppRow::transitionText(step.from, step.to, std::nullopt));
        }
        const int width = captionMetrics.horizontalAdvance(text);
        right -= width;
        painter.setPen(secondary);
        painter.drawText(QRect(right, rect.top(), width, rect.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text);
        for (auto mark = entry.updateMarks.rbegin(); mark != entry.updateMarks.rend(); ++mark) {
            const QString tag = rowText(*mark);
            right -= spacing + captionMetrics.horizontalAdvance(tag) + 10;
            paintTag(painter, caption, secondary, right, centreY, tag);
        }
    }
    right -= trailingGap;

    // The name over the marks and status line.
    const QFont nameFont = fontOf(reading, Typo::row());
    const QFontMetrics nameMetrics(nameFont);
    const int textWidth = std::max(0, right - x);
    const int blockHeight = nameMetrics.height() + lineSpacing + captionMetrics.height();
    const int top = centreY - blockHeight / 2;
    painter.setFont(nameFont);
    painter.setPen(rowInk(reading, option, Ink{InkLevel::primary}));
    painter.drawText(QRect(x, top, textWidth, nameMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(rowText(entry.status.app.displayName()),
                                            Qt::ElideRight, textWidth));

    const int lineTop = top + nameMetrics.height() + lineSpacing;
    const int lineCentre = lineTop + captionMetrics.height() / 2;
    int lineX = x;
    if (entry.vesk) {
        const QColor vesk = reading.ink(Ink{LookRole::veskInk});
        lineX += paintTag(painter, caption, vesk, lineX, lineCentre, rowText(VeskTag::text())) + 6;
    }
    QString line;
    QColor lineInk = secondary;
    using LineKind = AppRowModel::StatusLine::Kind;
    switch (entry.line.kind) {
        case LineKind::checking:
        case LineKind::unanswered:
        case LineKind::resting:
            line = rowText(entry.line.text);
            break;
        case LineKind::transition:
            line = rowText(AppRow::transitionText(
                entry.line.from, entry.line.to,
                AppRow::trailingText(entry.line.sizeBytes, entry.line.note)));
            break;
        case LineKind::digest:
            line = rowText(entry.facts.restingSpoken.value_or(""));
            break;
        case LineKind::nothing:
            break;
    }
    if (entry.line.warns) {
        lineInk = rowInk(reading, option, Palette::warning(reading.look));
    }
    painter.setFont(caption);
    painter.setPen(lineInk);
    const int lineWidth = std::max(0, x + textWidth - lineX);
    painter.drawText(QRect(lineX, lineTop, lineWidth, captionMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     captionMetrics.elidedText(line, Qt::ElideRight, lineWidth));
    painter.restore();
}

void AppRowDelegate::paintHeader(QPainter& painter, const QStyleOptionViewItem& option,
                                 const QString& text) const {
    const LookReading reading = readingFor(option, false);
    painter.save();
    painter.setFont(sectionHeaderFont(reading));
    painter.setPen(sectionHeaderInk(reading));
    painter.drawText(option.rect.adjusted(rowPadding, 0, -rowPadding, 0),
                     Qt::AlignLeft | Qt::AlignBottom, text);
    painter.restore();
}

void AppRowDelegate::paintFooter(QPainter& painter, const QStyleOptionViewItem& option,
                                 const QString& text) const {
    const LookReading reading = readingFor(option, false);
    painter.save();
    painter.setFont(fontOf(reading, Typo::caption()));
    painter.setPen(reading.ink(Ink{InkLevel::secondary}));
    painter.drawText(option.rect.adjusted(rowPadding, 4, -rowPadding, -4),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    painter.restore();
}

QSize AppRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* items = dynamic_cast<const AppRowItems*>(index.model());
    if (!items || index.column() != AppRowItems::rowColumn) {
        return {0, 0};
    }
    const LookReading reading = readingFor(option, false);
    const QFontMetrics caption(fontOf(reading, Typo::caption()));
    switch (items->kindAt(index)) {
        case AppRowItems::Kind::row: {
            const QFontMetrics name(fontOf(reading, Typo::row()));
            const int content = 4 + name.height() + lineSpacing + caption.height() + 4;
            return {rowPadding * 2 + iconSize + 200, std::max(AppTable::minimumRowHeight(true), content)};
        }
        case AppRowItems::Kind::header:
            return {200, std::max(28, caption.height() + 12)};
        case AppRowItems::Kind::footer: {
            const int width = option.widget ? option.widget->width() - 2 * rowPadding : 400;
            const QRect needed = caption.boundingRect(QRect(0, 0, std::max(width, 100), 10000),
                                                      Qt::TextWordWrap, index.data().toString());
            return {200, needed.height() + 8};
        }
    }
    return {};
}

bool AppRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto* items = dynamic_cast<const AppRowItems*>(model);
    const AppRowEntry* entry = items ? items->entryAt(index) : nullptr;
    if (!entry || !entry->pick || index.column() != AppRowItems::rowColumn) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
        event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (pickRect(option.rect).adjusted(-3, -3, 3, 3).contains(mouse->position().toPoint())) {
            // The box takes its own clicks: they pick, they do not select the row.
            if (event->type() == QEvent::MouseButtonRelease && entry->pick->enabled && onPick_) {
                onPick_(entry->id());
            }
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// --- The list ---

AppRowList::AppRowList(AppRowParts parts, Callbacks callbacks, QWidget* parent)
    : QTreeView(parent),
      items_(new AppRowItems(this)),
      delegate_(new AppRowDelegate(std::move(parts), this)),
      callbacks_(std::move(callbacks)) {
    setModel(items_);
    setItemDelegate(delegate_);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setAnimated(false);
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(AppRowItems::rowColumn, QHeaderView::Stretch);
    header()->setSectionResizeMode(AppRowItems::actionColumn, QHeaderView::Fixed);
    delegate_->setOnPick([this](const std::string& id) {
        if (callbacks_.pick) {
            callbacks_.pick(id);
        }
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!marking_ && callbacks_.selectionChanged) {
            callbacks_.selectionChanged(selectedIDs());
        }
    });
}

void AppRowList::show(AppRowItems::Content content, const std::set<std::string>& selected) {
    const int scrolled = verticalScrollBar() ? verticalScrollBar()->value() : 0;
    items_->setContent(std::move(content));
    const auto& groups = items_->content().groups;
    if (!items_->content().flat) {
        for (int section = 0; section < items_->rowCount(); ++section) {
            const QModelIndex header = items_->index(section, 0);
            setFirstColumnSpanned(section, {}, true);
            expand(header);
            const auto& group = groups[static_cast<std::size_t>(section)];
            if (callbacks_.makeHeader) {
                if (QWidget* made = callbacks_.makeHeader(group, static_cast<std::size_t>(section),
                                                          viewport())) {
                    setIndexWidget(header, made);
                }
            }
            if (group.open && group.footer) {
                setFirstColumnSpanned(static_cast<int>(group.rows.size()), header, true);
            }
        }
    }
    // The action column is as wide as the widest action shown.
    int actionWidth = 0;
    if (const auto& makeAction = delegate_->parts().makeAction) {
        for (const QModelIndex& row : items_->rowIndexes()) {
            if (const AppRowEntry* entry = items_->entryAt(row)) {
                if (QWidget* action = makeAction(entry->status, viewport())) {
                    actionWidth = std::max(actionWidth, action->sizeHint().width() + rowPadding);
                    setIndexWidget(row.siblingAtColumn(AppRowItems::actionColumn), action);
                }
            }
        }
    }
    setColumnWidth(AppRowItems::actionColumn, actionWidth);
    markSelection(selected);
    if (verticalScrollBar()) {
        verticalScrollBar()->setValue(scrolled);
    }
}

std::set<std::string> AppRowList::selectedIDs() const {
    std::set<std::string> ids;
    for (const QModelIndex& index : selectionModel()->selectedRows(AppRowItems::rowColumn)) {
        if (const AppRowEntry* entry = items_->entryAt(index)) {
            ids.insert(entry->id());
        }
    }
    return ids;
}

void AppRowList::markSelection(const std::set<std::string>& selected) {
    marking_ = true;
    QItemSelection marked;
    for (const QModelIndex& row : items_->rowIndexes()) {
        if (const AppRowEntry* entry = items_->entryAt(row); entry && selected.contains(entry->id())) {
            marked.select(row, row.siblingAtColumn(AppRowItems::actionColumn));
        }
    }
    selectionModel()->select(marked, QItemSelectionModel::ClearAndSelect);
    marking_ = false;
}

void AppRowList::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    const bool shaded = index.data(AppRowItems::ShadedRole).toBool();
    const bool selected = selectionModel()->isSelected(index);
    if (shaded && !selected) {
        const LookReading reading = LookReading::of(*this);
        const double inset = 10;  // the stripe's side padding
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(reading.ink(Palette::rowStripe(reading.look)));
        painter->drawRoundedRect(QRectF(option.rect).adjusted(inset, 0, -inset, 0), 8, 8);
        painter->restore();
    }
    if (selected || option.state.testFlag(QStyle::State_MouseOver)) {
        QStyleOptionViewItem panel = option;
        panel.rect = QRect(0, option.rect.top(), viewport()->width(), option.rect.height());
        panel.state.setFlag(QStyle::State_Selected, selected);
        panel.state.setFlag(QStyle::State_Active, hasFocus() || isActiveWindow());
        panel.showDecorationSelected = true;
        style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, this);
    }
    QTreeView::drawRow(painter, option, index);
}

void AppRowList::openSelection(bool doubleClick) {
    const auto ids = selectedIDs();
    if (!ids.empty() && callbacks_.open) {
        callbacks_.open(std::vector<std::string>(ids.begin(), ids.end()), doubleClick);
    }
}

void AppRowList::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        if (callbacks_.selectAll) {
            callbacks_.selectAll();
        }
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        openSelection(false);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void AppRowList::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (items_->entryAt(hit.siblingAtColumn(AppRowItems::rowColumn))) {
        openSelection(event->button() == Qt::LeftButton);
    }
}

void AppRowList::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex hit = indexAt(event->pos());
    const AppRowEntry* entry = items_->entryAt(hit.siblingAtColumn(AppRowItems::rowColumn));
    const auto& open = delegate_->parts().openContextMenu;
    if (entry && open) {
        open(entry->status, event->globalPos());
        event->accept();
        return;
    }
    QTreeView::contextMenuEvent(event);
}

}  // namespace quellmark
