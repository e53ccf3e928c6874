#include "Quellmark/look/BrandMark.hpp"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Quellmark/look/LookPalette.hpp"
#include "Quellmark/presence/TrayPresence.hpp"
#include "QuellmarkCore/look/LookSymbols.hpp"
#include "QuellmarkCore/look/Palette.hpp"

namespace quellmark {

namespace {

// The heights of the composition, as fractions of the square's side.
constexpr double kHeadHeight = 0.2;
constexpr double kStemHeight = 0.115;
constexpr double kGap = 0.045;
constexpr double kBarHeight = 0.055;
constexpr double kCompositionHeight = kHeadHeight + kStemHeight + kGap + kBarHeight;  // 0.415
// The mark fills this share of the menu-bar image's height.
constexpr double kMenuBarMarkShare = 0.78;
constexpr double kBarOpacity = 0.62;

bool paletteIsDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

}  // namespace

QPainterPath brandMarkPath(BrandMarkPart part, const QRectF& rect) {
    const double s = std::min(rect.width(), rect.height());
    const double left = rect.left() + (rect.width() - s) * 0.5;
    const double cx = left + s * 0.5;
    const double top = rect.top() + (rect.height() - s) * 0.5 + (s - kCompositionHeight * s) * 0.5;
    QPainterPath path;
    if (part == BrandMarkPart::arrow) {
        const double head = top + kHeadHeight * s;
        const double stemBottom = top + (kHeadHeight + kStemHeight) * s;
        path.moveTo(cx, top);
        path.lineTo(cx + 0.2 * s, head);
        path.lineTo(cx + 0.0675 * s, head);
        path.lineTo(cx + 0.0675 * s, stemBottom);
        path.lineTo(cx - 0.0675 * s, stemBottom);
        path.lineTo(cx - 0.0675 * s, head);
        path.lineTo(cx - 0.2 * s, head);
        path.closeSubpath();
        return path;
    }
    const double radius = kBarHeight * s * 0.5;
    path.addRoundedRect(QRectF(cx - 0.18 * s, top + 0.36 * s, 0.36 * s, kBarHeight * s), radius,
                        radius);
    return path;
}

BrandIcon::BrandIcon(double size, QWidget* parent) : QWidget(parent), size_(size) {
    setAccessibleName(QString());
    setFixedSize(sizeHint());
}

QSize BrandIcon::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void BrandIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square((width() - size_) * 0.5, (height() - size_) * 0.5, size_, size_);
    QLinearGradient gradient(square.topLeft(), square.bottomLeft());
    gradient.setColorAt(0, toQColor(Palette::brandTop));
    gradient.setColorAt(1, toQColor(Palette::brandBottom));
    QPainterPath ground;
    ground.addRoundedRect(square, cornerRadius(size_), cornerRadius(size_));
    painter.fillPath(ground, gradient);
    painter.fillPath(brandMarkPath(BrandMarkPart::arrow, square), Qt::white);
    QColor bar(Qt::white);
    bar.setAlphaF(kBarOpacity);
    painter.fillPath(brandMarkPath(BrandMarkPart::bar, square), bar);
}

MenuBarMarkLayout MenuBarMarkLayout::of(bool hasGlyph, std::optional<double> textWidth,
                                        double size) {
    MenuBarMarkLayout layout;
    if (hasGlyph) {
        layout.glyphWidth = size;
        layout.width = size;
        if (textWidth) {
            layout.width = size + 3 + *textWidth;
            layout.textX = size + 3;
        }
    } else if (textWidth) {
        layout.width = std::max(size, *textWidth);
        layout.textX = (layout.width - *textWidth) / 2;
    }
    return layout;
}

QColor menuBarInk(MenuBarIconDrawing::Ink ink, const QPalette& palette) {
    switch (ink) {
        case MenuBarIconDrawing::Ink::template_:
            return palette.color(QPalette::WindowText);
        case MenuBarIconDrawing::Ink::accent:
            return palette.color(QPalette::Highlight);
        case MenuBarIconDrawing::Ink::quellmarkBlue:
            return toQColor(paletteIsDark(palette) ? Palette::brandTop : Palette::brandBottom);
        case MenuBarIconDrawing::Ink::orange:
            return QColor::fromRgba(tray_ink::orange);
        case MenuBarIconDrawing::Ink::red:
            return QColor::fromRgba(tray_ink::red);
    }
    return palette.color(QPalette::WindowText);
}

QFont menuBarNumberFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(12);
    font.setWeight(QFont::Medium);
    return font;
}

void drawMenuBarArrow(QPainter& painter, const QRectF& rect, double height, const QColor& colour) {
    const auto source = look_symbol::source("arrow.up");
    if (!source) {
        return;
    }
    const QIcon icon = QIcon::fromTheme(QString::fromUtf8(
        source->themeName.data(), static_cast<qsizetype>(source->themeName.size())));
    if (icon.isNull()) {
        return;
    }
    const int side = std::max(1, static_cast<int>(std::lround(height)));
    QPixmap shape = icon.pixmap(QSize(side, side), painter.device()->devicePixelRatioF());
    if (shape.isNull()) {
        return;
    }
    {
        // One colour: the symbol's own colours give way, its shape stays.
        QPainter tint(&shape);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(shape.rect(), colour);
    }
    const QSizeF shown = shape.deviceIndependentSize();
    const QPointF origin = rect.center() - QPointF(shown.width() / 2, shown.height() / 2);
    painter.drawPixmap(QRectF(origin, shown), shape, QRectF(shape.rect()));
}

QPixmap quellmarkMenuBarMark(const MenuBarIconDrawing& drawing, double size,
                             const QPalette& palette, double scale) {
    const QFont font = menuBarNumberFont();
    const QFontMetricsF metrics(font);
    const QString number = drawing.number ? QString::fromStdString(*drawing.number) : QString();
    std::optional<double> textWidth;
    if (drawing.number) {
        textWidth = std::ceil(metrics.horizontalAdvance(number));
    }
    const auto layout = MenuBarMarkLayout::of(drawing.glyph.has_value(), textWidth, size);
    if (layout.width <= 0) {
        return {};
    }
    QPixmap image(static_cast<int>(std::ceil(layout.width * scale)),
                  static_cast<int>(std::ceil(size * scale)));
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(0, 0, layout.width, size);
    const QColor colour = menuBarInk(drawing.ink, palette);
    if (drawing.glyph == MenuBarIconDrawing::Glyph::arrow) {
        drawMenuBarArrow(painter, QRectF(rect.left(), rect.top(), size, size),
                         kMenuBarMarkShare * rect.height(), colour);
    } else if (drawing.glyph == MenuBarIconDrawing::Glyph::logo) {
        const double side = kMenuBarMarkShare * rect.height() / kCompositionHeight;
        const QRectF square(rect.left() + size * 0.5 - side * 0.5, rect.center().y() - side * 0.5,
                            side, side);
        painter.fillPath(brandMarkPath(BrandMarkPart::arrow, square), colour);
        QColor bar = colour;
        bar.setAlphaF(colour.alphaF() * kBarOpacity);
        painter.fillPath(brandMarkPath(BrandMarkPart::bar, square), bar);
    }
    if (layout.textX) {
        painter.setFont(font);
        painter.setPen(colour);
        const double textHeight = metrics.height();
        painter.drawText(QRectF(rect.left() + *layout.textX, rect.center().y() - textHeight / 2,
                                *textWidth, textHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, number);
    }
    return image;
}

}  // namespace quellmark
