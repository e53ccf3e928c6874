#include "Quellmark/presence/TrayPresence.hpp"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

namespace quellmark {

namespace {

QColor inkColour(MenuBarIconDrawing::Ink ink, const QPalette& palette) {
    switch (ink) {
        case MenuBarIconDrawing::Ink::template_:
            return palette.color(QPalette::WindowText);
        case MenuBarIconDrawing::Ink::accent:
            return palette.color(QPalette::Highlight);
        case MenuBarIconDrawing::Ink::quellmarkBlue:
            return QColor::fromRgba(tray_ink::quellmarkBlue);
        case MenuBarIconDrawing::Ink::orange:
            return QColor::fromRgba(tray_ink::orange);
        case MenuBarIconDrawing::Ink::red:
            return QColor::fromRgba(tray_ink::red);
    }
    return palette.color(QPalette::WindowText);
}

void drawGlyph(QPainter& painter, MenuBarIconDrawing::Glyph glyph, const QRectF& box) {
    const QRectF inner = box.adjusted(2, 2, -2, -2);
    if (glyph == MenuBarIconDrawing::Glyph::logo) {
        // A ring with a tail: the mark of the program.
        painter.drawEllipse(inner.adjusted(1, 1, -3, -3));
        painter.drawLine(QPointF(inner.center().x() + 2, inner.center().y() + 2),
                         inner.bottomRight());
        return;
    }
    // An arrow pointing down into a tray: an update to fetch.
    QPainterPath arrow;
    const double mid = inner.center().x();
    arrow.moveTo(mid, inner.top());
    arrow.lineTo(mid, inner.bottom() - 3);
    arrow.moveTo(mid - 4, inner.bottom() - 7);
    arrow.lineTo(mid, inner.bottom() - 3);
    arrow.lineTo(mid + 4, inner.bottom() - 7);
    arrow.moveTo(inner.left(), inner.bottom());
    arrow.lineTo(inner.right(), inner.bottom());
    painter.drawPath(arrow);
}

}  // namespace

QIcon renderMenuBarIcon(const MenuBarIconDrawing& drawing, const QPalette& palette, int height) {
    QFont font = QApplication::font();
    font.setPixelSize(height * 2 / 3);
    font.setBold(true);
    const QString number =
        drawing.number ? QString::fromStdString(*drawing.number) : QString();
    const int glyphWidth = drawing.glyph ? height : 0;
    const int numberWidth =
        number.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(number) + 2;
    QPixmap pixmap(std::max(glyphWidth + numberWidth, 1), height);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = inkColour(drawing.ink, palette);
    painter.setPen(QPen(colour, 2));
    if (drawing.glyph) {
        drawGlyph(painter, *drawing.glyph, QRectF(0, 0, height, height));
    }
    if (!number.isEmpty()) {
        painter.setFont(font);
        painter.drawText(QRect(glyphWidth, 0, numberWidth, height), Qt::AlignCenter, number);
    }
    painter.end();
    return QIcon(pixmap);
}

QString trayToolTip(const std::optional<std::string>& badgeLabel) {
    // The product name is never translated; the label is digits only.
    QString tip = QStringLiteral("Quellmark");
    if (badgeLabel) {
        tip += QStringLiteral(" (") + QString::fromStdString(*badgeLabel) + QStringLiteral(")");
    }
    return tip;
}

TrayPresence::TrayPresence(QObject* parent)
    : QObject(parent), tray_(new QSystemTrayIcon(this)),
      drawing_{MenuBarIconDrawing::Glyph::logo, std::nullopt, MenuBarIconDrawing::Ink::template_} {
    tray_->setObjectName(QStringLiteral("trayIcon"));
    tray_->setIcon(renderMenuBarIcon(drawing_, QApplication::palette()));
    tray_->setToolTip(trayToolTip(std::nullopt));
}

TrayPresence::~TrayPresence() = default;

void TrayPresence::setShown(bool shown) {
    shown_ = shown;
    tray_->setVisible(shown);
}

void TrayPresence::setDrawing(const MenuBarIconDrawing& drawing) {
    if (drawing == drawing_) {
        return;
    }
    drawing_ = drawing;
    tray_->setIcon(renderMenuBarIcon(drawing_, QApplication::palette()));
}

void TrayPresence::setBadgeLabel(const std::optional<std::string>& label) {
    tray_->setToolTip(trayToolTip(label));
}

void TrayPresence::apply(const DockIconChange& change, bool foregroundOnly, QWidget* window) {
    presence_ = change.showsDockIcon ? DesktopPresence::windowAndTray : DesktopPresence::trayOnly;
    QApplication::setQuitOnLastWindowClosed(
        menu_bar_presence_policy::quitsOnLastWindowClose(foregroundOnly));
    if (change.activatesApp && window != nullptr) {
        window->raise();
        window->activateWindow();
    }
}

}  // namespace quellmark
