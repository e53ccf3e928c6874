#include "Quellmark/look/RowLayouts.hpp"

#include "Quellmark/look/LookReading.hpp"
#include "Quellmark/look/LookWindows.hpp"
#include "QuellmarkCore/look/FlowLines.hpp"
#include "QuellmarkCore/look/Palette.hpp"
#include "QuellmarkCore/look/Typography.hpp"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quellmark {
namespace {

int rowLayoutsRound(double value) { return static_cast<int>(std::ceil(value - 1e-9)); }

/// An item's size at a proposed width: its ideal without one; otherwise the proposal held
/// between its minimum and ideal widths, and the height it needs at that width.
RowWidths::Measurements::Size rowLayoutsSizeAt(const QLayoutItem& item, std::optional<double> width) {
    if (item.isEmpty()) {
        return {0, 0};
    }
    const QSize ideal = item.sizeHint();
    const QSize least = item.minimumSize();
    double taken = ideal.width();
    if (width) {
        taken = std::max<double>(least.width(), std::min<double>(*width, ideal.width()));
    }
    double height = ideal.height();
    if (item.hasHeightForWidth()) {
        height = item.heightForWidth(rowLayoutsRound(taken));
    }
    return {taken, height};
}

}  // namespace

ItemListLayout::~ItemListLayout() {
    while (!items_.isEmpty()) {
        delete items_.takeFirst();
    }
}

void ItemListLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

QLayoutItem* ItemListLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* ItemListLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) {
        return nullptr;
    }
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

RowColumns::RowColumns(double gap, double actionSpacing, double lineSpacing, QWidget* parent)
    : ItemListLayout(parent), gap_(gap), actionSpacing_(actionSpacing), lineSpacing_(lineSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

void RowColumns::invalidate() {
    measured_.clear();
    QLayout::invalidate();
}

RowWidths::Measurements::Size RowColumns::measure(int part, std::optional<double> width) const {
    return rowLayoutsSizeAt(*items_.at(part), width);
}

RowWidths::Measurements::Size RowColumns::cached(int part, std::optional<double> width) const {
    return measured_.size(part, width,
                          [this](int index, std::optional<double> at) { return measure(index, at); });
}

RowWidths::Parts RowColumns::parts() const {
    return measured_.parts(
        [this](int index, std::optional<double> at) { return measure(index, at); });
}

RowColumns::Measured RowColumns::measuredAt(double width) const {
    Measured out;
    const RowWidths::Parts sizes = parts();
    out.widths = RowWidths::split(
        sizes, width, gap_, actionSpacing_,
        [this](double offered) { return cached(2, offered).width; },
        [this](double offered) { return cached(3, offered).width; });
    out.name = cached(0, out.widths.leading);
    out.line = cached(1, out.widths.leading);
    out.trailing = cached(2, out.widths.trailing);
    out.action = cached(3, out.widths.action);
    if (items_.size() > 4) {
        out.lineRoom = cached(4, std::nullopt).height;
    }
    return out;
}

double RowColumns::sizedWidth(std::optional<double> proposed) const {
    const RowWidths::Parts sizes = parts();
    if (!proposed || std::isinf(*proposed)) {
        return RowWidths::ideal(sizes, gap_, actionSpacing_);
    }
    return std::max(*proposed, RowWidths::minimum(sizes, gap_, actionSpacing_));
}

QSize RowColumns::sizeHint() const {
    if (items_.size() < 4) {
        return {0, 0};
    }
    const double width = sizedWidth(std::nullopt);
    return {rowLayoutsRound(width), heightForWidth(rowLayoutsRound(width))};
}

QSize RowColumns::minimumSize() const {
    if (items_.size() < 4) {
        return {0, 0};
    }
    const double width = RowWidths::minimum(parts(), gap_, actionSpacing_);
    return {rowLayoutsRound(width), heightForWidth(rowLayoutsRound(width))};
}

int RowColumns::heightForWidth(int width) const {
    if (items_.size() < 4) {
        return 0;
    }
    const Measured at = measuredAt(sizedWidth(width));
    return rowLayoutsRound(RowWidths::height(at.name.height, at.line.height, at.lineRoom,
                                             at.trailing.height, at.action.height, lineSpacing_));
}

void RowColumns::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    if (items_.size() < 4) {
        return;
    }
    const Measured at = measuredAt(rect.width());
    lastSplit_ = at.widths;
    if (items_.size() > 4) {
        QLayoutItem* room = items_.at(4);
        room->setGeometry(QRect(rect.topLeft(), room->sizeHint()));
    }
    const double leftHeight =
        at.name.height + (at.line.height > 0 ? lineSpacing_ + at.line.height : 0);
    const double midY = rect.y() + rect.height() / 2.0;
    const double top = midY - leftHeight / 2;
    const auto place = [](QLayoutItem* item, double x, double y, double w, double h) {
        item->setGeometry(QRect(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                                rowLayoutsRound(w), rowLayoutsRound(h)));
    };
    place(items_.at(0), rect.x(), top, at.widths.leading, at.name.height);
    place(items_.at(1), rect.x(), top + at.name.height + lineSpacing_, at.widths.leading,
          at.line.height);
    const double right = rect.x() + rect.width();
    place(items_.at(3), right - at.widths.action, midY - at.action.height / 2, at.widths.action,
          at.action.height);
    const double trailingEnd = right - at.action.width - (at.action.width > 0 ? actionSpacing_ : 0);
    place(items_.at(2), trailingEnd - at.widths.trailing, midY - at.trailing.height / 2,
          at.widths.trailing, at.trailing.height);
}

RowLineRoom::RowLineRoom(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize RowLineRoom::sizeHint() const {
    // "Ag" beside a status icon, one caption line at the text scale where the row stands.
    const LookReading reading = LookReading::of(*this);
    const QFont font = lookFont(typography::font(Typo::caption(), reading.textScale, reading.look),
                                QApplication::font());
    const QFontMetricsF metrics(font);
    const double icon = metrics.height();
    return {rowLayoutsRound(icon + 4 + metrics.horizontalAdvance(QStringLiteral("Ag"))),
            rowLayoutsRound(std::max(icon, metrics.height()))};
}

bool RowLineRoom::event(QEvent* event) {
    if (event->type() == LookWindows::lookChangeEvent()) {
        updateGeometry();
    }
    return QWidget::event(event);
}

RowStripeFill::RowStripeFill(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool RowStripeFill::event(QEvent* event) {
    if (event->type() == LookWindows::lookChangeEvent()) {
        update();
    }
    return QWidget::event(event);
}

void RowStripeFill::paintEvent(QPaintEvent* /*event*/) {
    const LookReading reading = LookReading::of(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(sidePadding, 0, -sidePadding, 0);
    if (area.width() <= 0) {
        return;
    }
    QPainterPath path;
    path.addRoundedRect(area, cornerRadius, cornerRadius);
    painter.fillPath(path, reading.plain(Palette::rowStripe(reading.look)));
}

WrappingRow::WrappingRow(double spacing, double lineSpacing, QWidget* parent)
    : ItemListLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

WrappingRow::Arranged WrappingRow::arranged(std::optional<int> width) const {
    Arranged out;
    std::vector<double> widths;
    for (const QLayoutItem* item : items_) {
        auto size = rowLayoutsSizeAt(*item, std::nullopt);
        if (width && size.width > *width) {
            size = rowLayoutsSizeAt(*item, static_cast<double>(*width));
        }
        out.sizes.emplace_back(rowLayoutsRound(size.width), rowLayoutsRound(size.height));
        widths.push_back(out.sizes.back().width());
    }
    out.lines = FlowLines::lines(widths, spacing_,
                                 width ? *width : std::numeric_limits<double>::infinity());
    return out;
}

QSize WrappingRow::arrangedSize(const Arranged& arranged) const {
    double widest = 0;
    double height = 0;
    for (std::size_t line = 0; line < arranged.lines.size(); ++line) {
        double lineWidth = 0;
        int lineHeight = 0;
        bool first = true;
        for (const std::size_t index : arranged.lines[line]) {
            const QSize size = arranged.sizes[index];
            if (size.width() > 0) {
                lineWidth += (first ? 0 : spacing_) + size.width();
                first = false;
            }
            lineHeight = std::max(lineHeight, size.height());
        }
        widest = std::max(widest, lineWidth);
        height += lineHeight + (line > 0 ? lineSpacing_ : 0);
    }
    return {rowLayoutsRound(widest), rowLayoutsRound(height)};
}

QSize WrappingRow::sizeHint() const { return arrangedSize(arranged(std::nullopt)); }

QSize WrappingRow::minimumSize() const {
    int widest = 0;
    for (const QLayoutItem* item : items_) {
        widest = std::max(widest, item->isEmpty() ? 0 : item->minimumSize().width());
    }
    return {widest, heightForWidth(widest)};
}

int WrappingRow::heightForWidth(int width) const { return arrangedSize(arranged(width)).height(); }

void WrappingRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const Arranged at = arranged(rect.width());
    double top = rect.y();
    for (const auto& line : at.lines) {
        int lineHeight = 0;
        for (const std::size_t index : line) {
            lineHeight = std::max(lineHeight, at.sizes[index].height());
        }
        double x = rect.x();
        for (const std::size_t index : line) {
            const QSize size = at.sizes[index];
            items_.at(static_cast<int>(index))
                ->setGeometry(QRect(QPoint(static_cast<int>(std::lround(x)),
                                           static_cast<int>(std::lround(
                                               top + (lineHeight - size.height()) / 2.0))),
                                    size));
            if (size.width() > 0) {
                x += size.width() + spacing_;
            }
        }
        top += lineHeight + lineSpacing_;
    }
}

}  // namespace quellmark
