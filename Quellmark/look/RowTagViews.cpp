#include "Quellmark/look/RowTagViews.hpp"

#include "Quellmark/look/LookReading.hpp"
#include "Quellmark/look/LookWindows.hpp"
#include "QuellmarkCore/look/Palette.hpp"
#include "QuellmarkCore/look/Typography.hpp"
#include "QuellmarkCore/viewmodels/VeskTag.hpp"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quellmark {
namespace {

int rowTagRound(double value) { return static_cast<int>(std::ceil(value - 1e-9)); }

QFont rowTagCaption(const QWidget& widget, bool medium) {
    const LookReading reading = LookReading::of(widget);
    auto spec = typography::font(Typo::caption(), reading.textScale, reading.look);
    if (medium) {
        spec.weight = FontWeight::medium;
    }
    return lookFont(spec, QApplication::font());
}

/// The colour of the secondary ink, as the look inks it where the widget stands.
QColor rowTagSecondary(const LookReading& reading) {
    return reading.ink(row_tag::secondaryInk(reading.look));
}

}  // namespace

/// One drawn part of the line: a text, or the arrow (empty text, drawn as a shape).
struct VersionTransition::Piece {
    QString text;
    bool arrow = false;
    bool medium = false;
    QColor colour;
};

VersionTransition::VersionTransition(std::string from, std::string to,
                                     std::optional<std::string> trailing, bool shedsDetail,
                                     QWidget* parent)
    : QWidget(parent), from_(std::move(from)), to_(std::move(to)), trailing_(std::move(trailing)),
      shedsDetail_(shedsDetail) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const auto full = version_transition::line(from_, to_, trailing_, {true, true});
    QString spoken = QString::fromStdString(*full.from) + QStringLiteral(" \u2192 ") +
                     QString::fromStdString(full.to);
    if (full.trailing) {
        spoken += QStringLiteral(", ") + QString::fromStdString(*full.trailing);
    }
    setAccessibleName(spoken);
}

QFont VersionTransition::captionFont(bool medium) const { return rowTagCaption(*this, medium); }

std::vector<VersionTransition::Piece> VersionTransition::pieces(version_transition::Form form) const {
    const LookReading reading = LookReading::of(*this);
    const auto line = version_transition::line(from_, to_, trailing_, form);
    const Ink secondary = row_tag::secondaryInk(reading.look);
    // The arrow and the dot: the tertiary text, the secondary ink on a selection.
    const QColor quiet = reading.ink(
        Palette::rowInk(Palette::textTertiary(reading.look), reading.look, reading.onSelection,
                        secondary));
    const auto link = row_tag::linkInk(reading.look);
    const QColor target =
        reading.onSelection ? reading.ink(Ink{InkLevel::primary})
        : link              ? reading.ink(*link)
                            : palette().color(QPalette::Highlight);
    std::vector<Piece> out;
    if (line.from) {
        out.push_back({QString::fromStdString(*line.from), false, false, rowTagSecondary(reading)});
    }
    out.push_back({QString(), true, false, quiet});
    out.push_back({QString::fromStdString(line.to), false, true, target});
    if (line.trailing) {
        out.push_back({QString::fromUtf8(version_transition::separator.data(),
                                         static_cast<int>(version_transition::separator.size())),
                       false, false, quiet});
        out.push_back({QString::fromStdString(*line.trailing), false, false,
                       rowTagSecondary(reading)});
    }
    return out;
}

double VersionTransition::formWidth(version_transition::Form form) const {
    const QFontMetricsF plain(captionFont(false));
    const QFontMetricsF medium(captionFont(true));
    double width = 0;
    bool first = true;
    for (const Piece& piece : pieces(form)) {
        width += first ? 0 : version_transition::spacing;
        first = false;
        width += piece.arrow ? plain.height() * 0.75
                             : (piece.medium ? medium : plain).horizontalAdvance(piece.text);
    }
    return width;
}

version_transition::Form VersionTransition::shownForm() const {
    const auto forms = version_transition::forms(shedsDetail_);
    for (const auto& form : forms) {
        if (formWidth(form) <= width() + 0.5) {
            return form;
        }
    }
    return forms.back();
}

QStringList VersionTransition::shownTexts() const {
    QStringList out;
    for (const Piece& piece : pieces(shownForm())) {
        out.push_back(piece.arrow ? QStringLiteral("\u2192") : piece.text);
    }
    return out;
}

QSize VersionTransition::sizeHint() const {
    const QFontMetricsF metrics(captionFont(true));
    return {rowTagRound(formWidth({true, true})), rowTagRound(metrics.height())};
}

QSize VersionTransition::minimumSizeHint() const {
    // Detail that may go leaves the arrow and the target; otherwise the line may be cut.
    const QFontMetricsF metrics(captionFont(true));
    const double width = shedsDetail_ ? formWidth({false, false}) : 0;
    return {rowTagRound(width), rowTagRound(metrics.height())};
}

bool VersionTransition::event(QEvent* event) {
    if (event->type() == LookWindows::lookChangeEvent()) {
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

void VersionTransition::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    const QFont plain = captionFont(false);
    const QFont medium = captionFont(true);
    const QFontMetricsF metrics(plain);
    double x = 0;
    const double midY = height() / 2.0;
    for (const Piece& piece : pieces(shownForm())) {
        if (piece.arrow) {
            const double size = metrics.height() * 0.75;
            const double half = size * 0.32;
            QPen pen(piece.colour, std::max(1.2, size / 8));
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            const double end = x + size - 1;
            painter.drawLine(QPointF(x + 1, midY), QPointF(end, midY));
            painter.drawPolyline(QPolygonF{QPointF(end - half, midY - half), QPointF(end, midY),
                                           QPointF(end - half, midY + half)});
            x += size + version_transition::spacing;
            continue;
        }
        const QFont& font = piece.medium ? medium : plain;
        painter.setFont(font);
        painter.setPen(piece.colour);
        const double advance = QFontMetricsF(font).horizontalAdvance(piece.text);
        painter.drawText(QRectF(x, 0, advance + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         piece.text);
        x += advance + version_transition::spacing;
    }
}

RowTag::RowTag(QString text, std::optional<QString> spoken, QWidget* parent)
    : QWidget(parent), text_(std::move(text)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(spoken.value_or(text_));
}

void RowTag::setInline() {
    vertical_ = row_tag::inlineVerticalPadding;
    trailing_ = row_tag::inlineTrailingPadding;
    updateGeometry();
}

void RowTag::setVanishing() {
    vanishing_ = true;
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateGeometry();
}

QFont RowTag::captionFont() const { return rowTagCaption(*this, false); }

QSizeF RowTag::capsuleSize() const {
    const QFontMetricsF metrics(captionFont());
    return {metrics.horizontalAdvance(text_) + 2 * row_tag::horizontalPadding,
            metrics.height() + 2 * row_tag::verticalPadding};
}

QSize RowTag::sizeHint() const {
    const QSizeF capsule = capsuleSize();
    return {rowTagRound(capsule.width() + trailing_),
            rowTagRound(std::max(0.0, capsule.height() + 2 * vertical_))};
}

QSize RowTag::minimumSizeHint() const {
    return vanishing_ ? QSize(0, sizeHint().height()) : sizeHint();
}

bool RowTag::drawn() const {
    return !vanishing_ || width() + 0.5 >= capsuleSize().width() + trailing_;
}

bool RowTag::event(QEvent* event) {
    if (event->type() == LookWindows::lookChangeEvent()) {
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

void RowTag::paintEvent(QPaintEvent* /*event*/) {
    if (!drawn()) {
        return;
    }
    const LookReading reading = LookReading::of(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = capsuleSize();
    // Centred on the height given; the inline form draws over the padding it gave back.
    const QRectF capsule(0, (height() - size.height()) / 2.0, size.width(), size.height());
    QPainterPath path;
    path.addRoundedRect(capsule, size.height() / 2, size.height() / 2);
    painter.fillPath(path, reading.plain(row_tag::capsuleFill));
    painter.setFont(captionFont());
    painter.setPen(rowTagSecondary(reading));
    painter.drawText(capsule, Qt::AlignCenter, text_);
}

VeskRowTag::VeskRowTag(QWidget* parent)
    : RowTag(QString::fromStdString(VeskTag::text()), QString::fromStdString(VeskTag::spoken()),
             parent) {
    setToolTip(QString::fromStdString(VeskTag::help()));
    setInline();
    setVanishing();
}

SecurityRowTagView::SecurityRowTagView(const QString& text, const QString& help, QWidget* parent)
    : RowTag(text, std::nullopt, parent) {
    setToolTip(help);
    setInline();
}

}  // namespace quellmark
