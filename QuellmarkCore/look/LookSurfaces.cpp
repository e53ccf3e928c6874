#include "QuellmarkCore/look/LookSurfaces.hpp"

#include <cmath>
#include <numbers>

namespace quellmark::look_surface {

std::optional<LookRole> fill(AppLook look, LookRole role) {
    if (look != AppLook::quellmark) {
        return std::nullopt;
    }
    return role;
}

std::optional<LookRole> cardBorder(AppLook look) { return fill(look, LookRole::hairline); }

bool hidesToolbarBackground(AppLook look) { return look == AppLook::quellmark; }

LookAppearance bandContentSide(AppLook look, LookAppearance window, const LookDrawn::Value& drawn) {
    return look == AppLook::quellmark ? drawn.bandAppearance(window) : window;
}

double bandOpacity(AppLook look) { return look == AppLook::quellmark ? 1 : 0; }

GradientPoints gradientPoints(double width, double height) {
    if (!(width > 0) || !(height > 0)) {
        return {{0.5, 0}, {0.5, 1}};
    }
    const double angle = look_band::angleDegrees * std::numbers::pi / 180;
    const double dx = std::sin(angle);
    const double dy = -std::cos(angle);
    const double length = width * dx + height * dy;
    const double startX = width / 2 - length / 2 * dx;
    const double startY = height / 2 - length / 2 * dy;
    const double endX = startX + look_band::bottomStop * length * dx;
    const double endY = startY + look_band::bottomStop * length * dy;
    return {{startX / width, startY / height}, {endX / width, endY / height}};
}

Glow glow() {
    using namespace look_band;
    // A square of the glow's width squeezed about its top edge, shifted out past the corner.
    const double height = glowHeight;
    const double squeezed = glowWidth * (glowHeight / glowWidth);
    return Glow{
        .centreFromTrailing = glowWidth / 2 - glowTrailingOverhang,
        .centreFromTop = squeezed / 2 - glowTopOverhang,
        .width = glowWidth,
        .height = height,
        .radius = glowWidth / std::numbers::sqrt2,
        .fadeStop = glowFade,
    };
}

}  // namespace quellmark::look_surface
