#include "QuellmarkCore/look/LookTokens.hpp"

#include <algorithm>
#include <utility>

namespace quellmark {

namespace {

LookColors bandRoles() {
    return {
        {LookRole::bandTop, LookColor::fromHex(0x0E2C42)},
        {LookRole::bandBottom, LookColor::fromHex(0x081C2E)},
        {LookRole::bandGlow, LookColor::fromHex(0x1FD1C1, 0.3)},
        {LookRole::bandInk, LookColor::fromHex(0xEAF4F6)},
        {LookRole::bandInk2, LookColor::fromHex(0xA3C3CF)},
    };
}

LookColors darkTable() {
    LookColors colors{
        {LookRole::ground, LookColor::fromHex(0x0B2237)},
        {LookRole::sidebar, LookColor::fromHex(0x081C2E)},
        {LookRole::raised, LookColor::fromHex(0x0E2C42)},
        {LookRole::hover, LookColor::fromHex(0x123650)},
        {LookRole::ink, LookColor::fromHex(0xEAF4F6)},
        {LookRole::ink2, LookColor::fromHex(0xA3C3CF)},
        {LookRole::ink3, LookColor::fromHex(0x7FA2B2)},
        {LookRole::vesk, LookColor::fromHex(0x1FD1C1)},
        {LookRole::veskInk, LookColor::fromHex(0x062A2E)},
        {LookRole::link, LookColor::fromHex(0x1FD1C1)},
        {LookRole::attention, LookColor::fromHex(0xE8B44C)},
        {LookRole::danger, LookColor::fromHex(0xF1786F)},
        {LookRole::success, LookColor::fromHex(0x4CD27A)},
        {LookRole::hairline, LookColor::fromHex(0xA3C3CF, 0.16)},
        {LookRole::hairlineStrong, LookColor::fromHex(0xA3C3CF, 0.32)},
        {LookRole::selection, LookColor::fromHex(0x1FD1C1, 0.16)},
    };
    colors.merge(bandRoles());
    return colors;
}

LookColors lightTable() {
    LookColors colors{
        {LookRole::ground, LookColor::fromHex(0xF2F7F8)},
        {LookRole::sidebar, LookColor::fromHex(0xE4EDF0)},
        {LookRole::raised, LookColor::fromHex(0xFFFFFF)},
        {LookRole::hover, LookColor::fromHex(0xEAF1F3)},
        {LookRole::ink, LookColor::fromHex(0x0B2237)},
        {LookRole::ink2, LookColor::fromHex(0x47657A)},
        {LookRole::ink3, LookColor::fromHex(0x4F6D7F)},
        {LookRole::vesk, LookColor::fromHex(0x1FD1C1)},
        {LookRole::veskInk, LookColor::fromHex(0x062A2E)},
        {LookRole::link, LookColor::fromHex(0x0B766F)},
        {LookRole::attention, LookColor::fromHex(0x8A5A00)},
        {LookRole::danger, LookColor::fromHex(0xB3261E)},
        {LookRole::success, LookColor::fromHex(0x1F7845)},
        {LookRole::hairline, LookColor::fromHex(0x0B2237, 0.12)},
        {LookRole::hairlineStrong, LookColor::fromHex(0x0B2237, 0.24)},
        {LookRole::selection, LookColor::fromHex(0x17B3A6, 0.2)},
    };
    colors.merge(bandRoles());
    return colors;
}

LookColor composite(const LookColor& top, const LookColor& base) {
    const double a = top.alpha;
    return {top.red * a + (1 - a) * base.red, top.green * a + (1 - a) * base.green,
            top.blue * a + (1 - a) * base.blue, 1};
}

}  // namespace

const LookColors& LookTokens::builtInColors(LookAppearance appearance) {
    static const LookColors dark = darkTable();
    static const LookColors light = lightTable();
    return appearance == LookAppearance::dark ? dark : light;
}

LookTokens::LookTokens(LookAppearance appearance, bool increasedContrast, LookColors colors)
    : appearance_(appearance), increasedContrast_(increasedContrast), colors_(std::move(colors)) {
    if (colors_.size() != allCases<LookRole>().size()) {
        LookColors completed = builtInColors(appearance);
        for (const auto& [role, color] : colors_) {
            completed[role] = color;
        }
        colors_ = std::move(completed);
    }
}

LookTokens LookTokens::tokens(LookAppearance appearance, bool increasedContrast) {
    return {appearance, increasedContrast, builtInColors(appearance)};
}

LookColor LookTokens::operator[](LookRole role) const {
    if (increasedContrast_) {
        if (role == LookRole::ink2) {
            role = LookRole::ink;
        } else if (role == LookRole::hairline) {
            role = LookRole::hairlineStrong;
        }
    }
    return colors_.at(role);
}

LookTokens LookTokens::increasingContrast(bool on) const { return {appearance_, on, colors_}; }

double look_contrast::ratio(const LookColor& ink, const LookColor& ground,
                            const std::optional<LookColor>& base) {
    LookColor surface = ground;
    if (surface.alpha < 1) {
        surface = composite(surface, base.value_or(LookColor{0, 0, 0, 1}));
    }
    LookColor text = ink;
    if (text.alpha < 1) {
        text = composite(text, surface);
    }
    const double l1 = text.relativeLuminance();
    const double l2 = surface.relativeLuminance();
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

std::vector<look_contrast::Check> look_contrast::gate(const LookTokens& tokens) {
    std::vector<Check> checks;
    checks.reserve(35);
    const auto add = [&](LookRole ink, LookRole ground, std::optional<LookRole> base,
                         double minimum) {
        const std::optional<LookColor> baseColor =
            base ? std::optional<LookColor>(tokens[*base]) : std::nullopt;
        checks.push_back({ink, ground, base, minimum, ratio(tokens[ink], tokens[ground], baseColor)});
    };
    for (const LookRole ink : look_role::textInks) {
        for (const LookRole ground : look_role::grounds) {
            add(ink, ground, std::nullopt, text);
        }
    }
    add(LookRole::veskInk, LookRole::vesk, std::nullopt, text);
    add(LookRole::ink, LookRole::selection, LookRole::sidebar, text);
    add(LookRole::link, LookRole::selection, LookRole::sidebar, largeText);
    for (const LookRole ink : {LookRole::bandInk, LookRole::bandInk2}) {
        add(ink, LookRole::bandTop, std::nullopt, text);
        add(ink, LookRole::bandBottom, std::nullopt, text);
    }
    return checks;
}

}  // namespace quellmark
