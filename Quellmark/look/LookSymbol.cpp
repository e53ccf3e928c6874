#include "Quellmark/look/LookSymbol.hpp"

#include "Quellmark/look/LookReading.hpp"
#include "Quellmark/look/LookWindows.hpp"
#include "QuellmarkCore/look/LookSymbols.hpp"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include <utility>

namespace quellmark {
namespace {

QIcon iconOf(const std::string& symbol, const QStyle& style) {
    const auto source = look_symbol::source(symbol);
    if (!source) {
        return {};
    }
    QIcon themed = QIcon::fromTheme(
        QString::fromUtf8(source->themeName.data(), static_cast<qsizetype>(source->themeName.size())));
    if (!themed.isNull() || !source->standard) {
        return themed;
    }
    switch (*source->standard) {
        case StandardSymbol::warning:
            return style.standardIcon(QStyle::SP_MessageBoxWarning);
        case StandardSymbol::forward:
            return style.standardIcon(QStyle::SP_ArrowForward);
        case StandardSymbol::openLink:
            return style.standardIcon(QStyle::SP_DirOpenIcon);
    }
    return {};
}

}  // namespace

LookSymbol::LookSymbol(std::string symbol, Ink ink, int pointSize, QWidget* parent)
    : QWidget(parent), icon_(iconOf(symbol, *style())), ink_(std::move(ink)), size_(pointSize) {
}

void LookSymbol::setInk(const Ink& ink) {
    ink_ = ink;
    update();
}

QSize LookSymbol::sizeHint() const { return {size_, size_}; }

bool LookSymbol::event(QEvent* event) {
    if (event->type() == LookWindows::lookChangeEvent()) {
        update();
    }
    return QWidget::event(event);
}

void LookSymbol::paintEvent(QPaintEvent*) {
    if (icon_.isNull()) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap shape = icon_.pixmap(QSize(size_, size_), ratio);
    {
        // The icon's own colours give way to the ink; its shape (alpha) stays.
        QPainter tint(&shape);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(shape.rect(), LookReading::of(*this).ink(ink_));
    }
    QPainter painter(this);
    const QSize shown = shape.deviceIndependentSize().toSize();
    painter.drawPixmap(QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2),
                             shown),
                       shape);
}

}  // namespace quellmark
