#pragma once
// The program's mark, drawn in code: an upward arrow standing on a short bar. One geometry serves
// the brand icon (white on a blue rounded square) and the menu-bar item's image (the mark or an
// arrow, an optional count, in one of the menu-bar inks).
//
// Thread contract: GUI thread only (fonts and pixmaps).

#include <QColor>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

#include <optional>

#include "QuellmarkCore/presence/MenuBarIcon.hpp"

class QPainter;

namespace quellmark {

enum class BrandMarkPart { arrow, bar };

/// One part of the mark in `rect` (y grows downward): laid out in the centred square of the
/// rectangle's shorter side, the whole composition centred vertically in that square.
QPainterPath brandMarkPath(BrandMarkPart part, const QRectF& rect);

/// A square of `size` with the mark in white on the brand gradient; hidden from assistive
/// technologies.
class BrandIcon final : public QWidget {
  public:
    explicit BrandIcon(double size, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    /// The corner radius of the rounded square.
    static double cornerRadius(double size) { return 0.2486 * size; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double size_;
};

/// Where the menu-bar image puts its parts, in points.
struct MenuBarMarkLayout {
    double width = 0;             // the image's width; its height is the size
    double glyphWidth = 0;        // the glyph area at the left, 0 without a glyph
    std::optional<double> textX;  // where the number starts, with a number
    friend bool operator==(const MenuBarMarkLayout&, const MenuBarMarkLayout&) = default;

    /// `textWidth`: the number's width rounded up to a whole point, absent without a number.
    static MenuBarMarkLayout of(bool hasGlyph, std::optional<double> textWidth, double size);
};

/// The colour of a menu-bar ink: the template ink takes the palette's text colour (the tray has
/// no template tinting of its own), the accent its highlight; the brand blue is the lighter stop
/// on a dark palette and the deeper one on a light palette.
QColor menuBarInk(MenuBarIconDrawing::Ink ink, const QPalette& palette);

/// The font of the count: the application font at 12 points, medium weight.
QFont menuBarNumberFont();

/// The "arrow.up" symbol at `height`, in `colour`, centred in `rect`; nothing when the desktop has
/// no such symbol.
void drawMenuBarArrow(QPainter& painter, const QRectF& rect, double height, const QColor& colour);

/// The menu-bar item's image of a drawing, `size` points high; a null pixmap when it draws
/// nothing. `scale` is the device pixel ratio.
QPixmap quellmarkMenuBarMark(const MenuBarIconDrawing& drawing, double size,
                             const QPalette& palette, double scale = 1.0);

}  // namespace quellmark
