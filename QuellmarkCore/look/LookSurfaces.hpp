#pragma once
// The rules of the look's surfaces: the ground behind a pane, cards with a thin border, the
// toolbar that lets the ground show through, and the band, a gradient bar with a soft glow at the
// top of a page whose content is drawn on the band's own side. Under classic each steps aside.
// Thread contract: pure functions; any thread.

#include <optional>

#include "QuellmarkCore/look/LookChoice.hpp"
#include "QuellmarkCore/look/LookDrawn.hpp"
#include "QuellmarkCore/look/LookTokens.hpp"

namespace quellmark::look_surface {

/// A point in a box's own units: (0, 0) top leading, (1, 1) bottom trailing.
struct UnitPoint {
    double x = 0;
    double y = 0;
    bool operator==(const UnitPoint&) const = default;
};

struct GradientPoints {
    UnitPoint start;
    UnitPoint end;
};

/// The fill of a ground or card: the role's colour under Quellmark, nothing under classic.
std::optional<LookRole> fill(AppLook look, LookRole role);
/// The card's border, one point wide inside its edge.
std::optional<LookRole> cardBorder(AppLook look);
inline constexpr double cardBorderWidth = 1;
/// Whether the toolbar's own background is hidden so the window's ground shows through.
bool hidesToolbarBackground(AppLook look);

/// The side band content is drawn on: the band's own side under Quellmark, the window's under
/// classic.
LookAppearance bandContentSide(AppLook look, LookAppearance window, const LookDrawn::Value& drawn);
/// The band's fill is drawn only under Quellmark.
double bandOpacity(AppLook look);

/// The gradient's start and end for a band of this size, in the band's units: along the band's
/// angle through the centre, the bottom colour reached `bottomStop` of the way beyond the start.
/// An empty size gives top centre to bottom centre.
GradientPoints gradientPoints(double width, double height);

/// The glow's ellipse in the band's points, measured from the band's top trailing corner (x grows
/// leading-wards, y downwards), and the radius its radial gradient fades over.
struct Glow {
    double centreFromTrailing;
    double centreFromTop;
    double width;
    double height;
    double radius;
    double fadeStop;
};
Glow glow();

}  // namespace quellmark::look_surface
