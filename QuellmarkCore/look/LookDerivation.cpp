#include "QuellmarkCore/look/LookDerivation.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quellmark {

namespace {

constexpr double strengthenStep = 0.02;
constexpr int strengthenSteps = 49;
constexpr double darkLuminance = 0.179;

bool readsOnAll(const LookColor& color, const std::vector<LookColor>& grounds, double minimum) {
    return std::all_of(grounds.begin(), grounds.end(), [&](const LookColor& ground) {
        return look_contrast::ratio(color, ground) >= minimum;
    });
}

/// The accent at the highest alpha, from the side's start down to none, at which ink and link
/// still read on the selected row over the sidebar.
LookColor selectionColor(const LookColor& accent, const LookColor& sidebar, const LookColor& ink,
                         const LookColor& link, bool dark) {
    const double start = dark ? 0.16 : 0.2;
    const int steps = static_cast<int>(std::lround(start / strengthenStep));
    double alpha = start;
    for (int i = 0; i <= steps; ++i) {
        alpha = start - strengthenStep * i;
        if (!(alpha > 0)) {
            alpha = 0;
        }
        const LookColor selection = accent.withAlpha(alpha);
        if (look_contrast::ratio(ink, selection, sidebar) >= look_contrast::text &&
            look_contrast::ratio(link, selection, sidebar) >= look_contrast::largeText) {
            break;
        }
    }
    return accent.withAlpha(alpha);
}

double clampedComponent(double component) {
    return std::isnan(component) ? 0.0 : std::clamp(component, 0.0, 1.0);
}

LookColor clamped(const LookColor& color) {
    return {clampedComponent(color.red), clampedComponent(color.green),
            clampedComponent(color.blue), clampedComponent(color.alpha)};
}

}  // namespace

bool look_derivation::isDark(const LookColor& color) {
    return color.relativeLuminance() < darkLuminance;
}

LookColor look_derivation::strengthened(const LookColor& color,
                                        const std::vector<LookColor>& grounds, double minimum) {
    if (grounds.empty() || readsOnAll(color, grounds, minimum)) {
        return color;
    }
    const LookColor target = isDark(grounds.front()) ? white : black;
    for (int k = 1; k <= strengthenSteps; ++k) {
        const LookColor candidate = color.mixed(target, strengthenStep * k);
        if (readsOnAll(candidate, grounds, minimum)) {
            return candidate;
        }
    }
    return target;
}

LookColors look_derivation::derived(const CustomLook::Seeds& seeds, TopBar topBar) {
    const LookColor& g = seeds.ground();
    const LookColor& s = seeds.sidebar();
    const LookColor& i = seeds.ink();
    const LookColor& a = seeds.accent();
    const LookColor& b = seeds.band();
    const bool dark = isDark(g);
    const LookColor far = dark ? white : black;
    // A light-coloured dark side takes the light table: the table follows the colour.
    const LookColors& base =
        LookTokens::builtInColors(dark ? LookAppearance::dark : LookAppearance::light);
    const auto surface = [&](const LookColor& candidate) {
        return look_contrast::ratio(far, candidate) < look_contrast::text ? g : candidate;
    };

    LookColors out;
    const LookColor raised = surface(g.mixed(white, dark ? 0.05 : 0.7));
    const LookColor hover = surface(g.mixed(i, 0.06));
    const std::vector<LookColor> grounds{g, s, raised, hover};
    const LookColor ink2 = strengthened(i.mixed(g, 0.3), grounds, look_contrast::text);
    const LookColor link = strengthened(a, grounds, look_contrast::text);
    out[LookRole::raised] = raised;
    out[LookRole::hover] = hover;
    out[LookRole::ink2] = ink2;
    out[LookRole::ink3] = strengthened(i.mixed(g, 0.45), grounds, look_contrast::text);
    out[LookRole::link] = link;

    const LookColor towardsBlack = a.mixed(black, 0.82);
    const LookColor towardsWhite = a.mixed(white, 0.92);
    const LookColor onAccent =
        look_contrast::ratio(towardsBlack, a) >= look_contrast::ratio(towardsWhite, a)
            ? towardsBlack
            : towardsWhite;
    out[LookRole::veskInk] = strengthened(onAccent, {a}, look_contrast::text);

    const LookColor hairline = dark ? ink2.withAlpha(0.16) : i.withAlpha(0.12);
    out[LookRole::hairline] = hairline;
    out[LookRole::hairlineStrong] = hairline.withAlpha(hairline.alpha * 2);
    out[LookRole::selection] = selectionColor(a, s, i, link, dark);
    for (const LookRole role : {LookRole::attention, LookRole::danger, LookRole::success}) {
        out[role] = strengthened(base.at(role), grounds, look_contrast::text);
    }
    if (topBar == TopBar::matchWindow) {
        out[LookRole::bandBottom] = raised;
        out[LookRole::bandGlow] = a.withAlpha(0);
    } else {
        out[LookRole::bandBottom] = b.mixed(black, isDark(b) ? 0.3 : 0.08);
        out[LookRole::bandGlow] = a.withAlpha(0.3);
    }
    return out;
}

LookColors CustomLook::resolved(LookAppearance appearance) const {
    const Side& side = (*this)[appearance];
    LookColors colors = look_derivation::derived(side.seeds, style.topBar);
    for (auto& [role, color] : colors) {
        color = clamped(color);
    }
    colors[LookRole::ground] = side.seeds.ground();
    colors[LookRole::sidebar] = side.seeds.sidebar();
    colors[LookRole::ink] = side.seeds.ink();
    colors[LookRole::vesk] = side.seeds.accent();
    colors[LookRole::bandTop] = side.seeds.band();
    for (const auto& [role, color] : side.overrides()) {
        colors[role] = color;
    }
    if (style.topBar == TopBar::matchWindow) {
        const LookColor raised = colors.at(LookRole::raised);
        colors[LookRole::bandTop] = raised;
        if (!side.overrides().contains(LookRole::bandBottom)) {
            colors[LookRole::bandBottom] = raised;
        }
    }
    return colors;
}

LookAppearance CustomLook::bandAppearance(LookAppearance appearance) const {
    if (style.topBar == TopBar::matchWindow) {
        return appearance;
    }
    const LookColor& band = (*this)[appearance].seeds.band();
    const double onDark = look_contrast::ratio(dark.seeds.ink(), band);
    const double onLight = look_contrast::ratio(light.seeds.ink(), band);
    if (onDark == onLight) {
        return appearance;
    }
    return onDark > onLight ? LookAppearance::dark : LookAppearance::light;
}

LookTokens CustomLook::tokens(LookAppearance appearance, bool increasedContrast) const {
    LookColors colors = resolved(appearance);
    const LookAppearance bandSide = bandAppearance(appearance);
    const LookColors other = bandSide == appearance ? LookColors{} : resolved(bandSide);
    const LookColors& inks = bandSide == appearance ? colors : other;
    const LookColor bandInk = inks.at(LookRole::ink);
    const LookColor bandInk2 = inks.at(LookRole::ink2);
    colors[LookRole::bandInk] = bandInk;
    colors[LookRole::bandInk2] = bandInk2;
    return {appearance, increasedContrast, std::move(colors)};
}

}  // namespace quellmark
