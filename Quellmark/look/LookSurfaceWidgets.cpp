#include "Quellmark/look/LookSurfaceWidgets.hpp"

#include "Quellmark/look/LookPalette.hpp"
#include "Quellmark/look/LookReading.hpp"
#include "Quellmark/look/LookWindows.hpp"
#include "QuellmarkCore/look/LookSurfaces.hpp"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QToolBar>

namespace quellmark {
namespace {

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

/// Repaints a widget on every change of the look where it stands.
class LookRepaint final : public QObject {
  public:
    explicit LookRepaint(QWidget& widget) : QObject(&widget) { widget.installEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == LookWindows::lookChangeEvent()) {
            static_cast<QWidget*>(watched)->update();
        }
        return QObject::eventFilter(watched, event);
    }
};

/// Keeps a toolbar's background painted by the style only while the look is classic.
class LookToolbarGround final : public QObject {
  public:
    explicit LookToolbarGround(QToolBar& toolbar) : QObject(&toolbar), toolbar_(toolbar) {
        toolbar.installEventFilter(this);
        settle();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (watched == &toolbar_ && type == QEvent::Paint && hidden_) {
            return true;  // the ground below shows; the tool buttons paint themselves
        }
        if (type == LookWindows::lookChangeEvent() || type == QEvent::Show) {
            settle();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void settle() {
        const bool hide = look_surface::hidesToolbarBackground(LookReading::of(toolbar_).look);
        if (hide != hidden_) {
            hidden_ = hide;
            toolbar_.update();
        }
    }

    QToolBar& toolbar_;
    bool hidden_ = false;
};

}  // namespace

LookGround::LookGround(LookRole role, QWidget* parent) : QWidget(parent), role_(role) {
    new LookRepaint(*this);
}

void LookGround::paintEvent(QPaintEvent*) {
    const LookReading reading = LookReading::of(*this);
    if (const auto fill = look_surface::fill(reading.look, role_)) {
        QPainter(this).fillRect(rect(), reading.color(*fill));
    }
}

LookCard::LookCard(double cornerRadius, LookRole fill, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius), fill_(fill) {
    new LookRepaint(*this);
}

void LookCard::paintEvent(QPaintEvent*) {
    const LookReading reading = LookReading::of(*this);
    const auto fill = look_surface::fill(reading.look, fill_);
    const auto border = look_surface::cardBorder(reading.look);
    if (!fill && !border) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    if (fill) {
        painter.fillPath(rounded(box, cornerRadius_), reading.color(*fill));
    }
    if (border) {
        const double half = look_surface::cardBorderWidth / 2;
        painter.setPen(QPen(reading.color(*border), look_surface::cardBorderWidth));
        painter.drawPath(rounded(box.adjusted(half, half, -half, -half), cornerRadius_ - half));
    }
}

LookBand::LookBand(double cornerRadius, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius) {
    settleContent();
}

void LookBand::setReduceTransparency(bool reduce) {
    reduceTransparency_ = reduce;
    update();
}

bool LookBand::event(QEvent* event) {
    const auto type = event->type();
    if (type == LookWindows::lookChangeEvent() || type == QEvent::ParentChange ||
        type == QEvent::Show) {
        settleContent();
        update();
    }
    return QWidget::event(event);
}

void LookBand::settleContent() {
    const LookReading outside = LookReading::of(*this, true);
    QPalette own;
    if (outside.look == AppLook::quellmark) {
        const LookAppearance side =
            look_surface::bandContentSide(outside.look, outside.side, outside.drawn);
        look_environment::setSide(*this, side);
        own = lookPalette(LookReading::of(*this).tokens);
    } else {
        look_environment::setSide(*this, std::nullopt);
    }
    if (own != applied_ || own.resolveMask() != applied_.resolveMask()) {
        applied_ = own;
        setPalette(own);
    }
}

void LookBand::paintEvent(QPaintEvent*) {
    // The fill is drawn on the side outside the band; only the content changes side.
    const LookReading outside = LookReading::of(*this, true);
    const double opacity = look_surface::bandOpacity(outside.look);
    if (opacity <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    const QRectF box = QRectF(rect());
    painter.setClipPath(rounded(box, cornerRadius_));

    const auto points = look_surface::gradientPoints(box.width(), box.height());
    QLinearGradient gradient(points.start.x * box.width(), points.start.y * box.height(),
                             points.end.x * box.width(), points.end.y * box.height());
    gradient.setColorAt(0, outside.color(LookRole::bandTop));
    gradient.setColorAt(1, outside.color(LookRole::bandBottom));
    painter.fillRect(box, gradient);

    if (reduceTransparency_) {
        return;
    }
    const auto glow = look_surface::glow();
    const QPointF centre(box.right() - glow.centreFromTrailing, glow.centreFromTop);
    // The radial gradient is round; the ellipse is the circle squeezed about its centre.
    const double squeeze = glow.height / glow.width;
    painter.translate(centre);
    painter.scale(1, squeeze);
    QRadialGradient radial(QPointF(0, 0), glow.radius);
    const QColor colour = outside.color(LookRole::bandGlow);
    QColor clear = colour;
    clear.setAlphaF(0);
    radial.setColorAt(0, colour);
    radial.setColorAt(glow.fadeStop, clear);
    radial.setColorAt(1, clear);
    const double half = glow.width / 2;
    QPainterPath ellipse;
    ellipse.addEllipse(QPointF(0, 0), half, half);
    painter.fillPath(ellipse, radial);
}

void setLookToolbarGround(QToolBar& toolbar) { new LookToolbarGround(toolbar); }

}  // namespace quellmark
