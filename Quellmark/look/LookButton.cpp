#include "Quellmark/look/LookButton.hpp"

#include "Quellmark/look/LookReading.hpp"
#include "Quellmark/look/LookWindows.hpp"
#include "QuellmarkCore/look/LookInk.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace quellmark {
namespace {

QPainterPath face(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, look_button::cornerRadius, look_button::cornerRadius);
    return path;
}

}  // namespace

LookButton::LookButton(const QString& text, LookButtonKind kind, QWidget* parent)
    : QPushButton(text, parent), kind_(kind) {}

void LookButton::setKind(LookButtonKind kind) {
    kind_ = kind;
    update();
}

void LookButton::setDestructive(bool destructive) {
    destructive_ = destructive;
    update();
}

look_button::Fill LookButton::fill() const { return look_button::fill(kind_, isDefault()); }

bool LookButton::event(QEvent* event) {
    if (event->type() == LookWindows::lookChangeEvent()) {
        update();
    }
    return QPushButton::event(event);
}

bool LookButton::hitButton(const QPoint& position) const {
    if (LookReading::of(*this).look != AppLook::quellmark) {
        return QPushButton::hitButton(position);
    }
    return face(QRectF(rect())).contains(QPointF(position));
}

void LookButton::paintEvent(QPaintEvent* event) {
    const LookReading reading = LookReading::of(*this);
    if (reading.look != AppLook::quellmark) {
        if (kind_ == LookButtonKind::automatic) {
            QPushButton::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // Prominent is drawn as the system's default button; bordered never is.
        if (look_button::classicStyle(kind_) == look_button::SystemStyle::borderedProminent) {
            option.features |= QStyleOptionButton::DefaultButton;
        } else {
            option.features &= ~QStyleOptionButton::DefaultButton;
        }
        painter.drawControl(QStyle::CE_PushButton, option);
        return;
    }
    const auto colours = look_button::face(fill(), destructive_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look_button::opacity(isEnabled(), isDown()));
    const QRectF box = QRectF(rect());
    painter.fillPath(face(box), reading.color(colours.face));
    if (colours.border) {
        const double half = look_button::borderWidth / 2;
        painter.setPen(QPen(reading.color(*colours.border), look_button::borderWidth));
        painter.drawPath(face(box.adjusted(half, half, -half, -half)));
    }
    const QRectF labelBox =
        box.adjusted(look_button::labelPadding, 0, -look_button::labelPadding, 0);
    const QString label = fontMetrics().elidedText(text(), Qt::ElideRight,
                                                   static_cast<int>(labelBox.width()));
    painter.setPen(reading.color(colours.label));
    painter.setFont(font());
    painter.drawText(labelBox, Qt::AlignCenter | Qt::TextSingleLine, label);
}

void setLookDefaultButton(LookButton& button) {
    button.setKind(LookButtonKind::automatic);
    button.setDefault(true);
}

LookBadge::LookBadge(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {}

void LookBadge::setText(const QString& text) {
    text_ = text;
    updateGeometry();
    update();
}

void LookBadge::setIncreasedProminence(bool increased) {
    increased_ = increased;
    update();
}

bool LookBadge::drawnIncreased() const {
    return look_label::badgeIncreased(increased_, LookReading::of(*this).look);
}

QSize LookBadge::sizeHint() const {
    const QFontMetrics metrics(font());
    const int height = metrics.height() + 2;
    return {std::max(height, metrics.horizontalAdvance(text_) + height), height};
}

bool LookBadge::event(QEvent* event) {
    if (event->type() == LookWindows::lookChangeEvent()) {
        update();
    }
    return QWidget::event(event);
}

void LookBadge::paintEvent(QPaintEvent*) {
    const LookReading reading = LookReading::of(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    if (look_label::badgeIncreased(increased_, reading.look)) {
        // Standing out: a capsule in the system's red with white figures.
        const double radius = box.height() / 2;
        QPainterPath capsule;
        capsule.addRoundedRect(box, radius, radius);
        painter.fillPath(capsule, reading.plain(Ink{SystemColor::red}));
        painter.setPen(Qt::white);
    } else {
        painter.setPen(reading.ink(Ink{InkLevel::secondary}));
    }
    painter.setFont(font());
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text_);
}

}  // namespace quellmark
