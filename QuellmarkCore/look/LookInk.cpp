#include "QuellmarkCore/look/LookInk.hpp"

#include "QuellmarkCore/support/Overloaded.hpp"

#include <cstddef>
#include <cstdint>

namespace quellmark {

namespace system_color {

LookColor value(SystemColor color, LookAppearance side) {
    struct Pair {
        std::uint32_t light;
        std::uint32_t dark;
    };
    // Indexed by SystemColor; tuned to read on our own light and dark grounds.
    static constexpr std::array<Pair, 11> table{{
        {0xE0352B, 0xFF5A4F},  // red
        {0xE8820C, 0xFF9F2E},  // orange
        {0xD9A900, 0xFFD43B},  // yellow
        {0x2E9E48, 0x3DD16A},  // green
        {0x2A9DB8, 0x5AC8E0},  // teal
        {0x1A73E8, 0x3D95FF},  // blue
        {0x5451D6, 0x6E6BFF},  // indigo
        {0x9C3FD1, 0xC46BFF},  // purple
        {0xE0306A, 0xFF4F86},  // pink
        {0x9A7550, 0xB89470},  // brown
        {0x8A8A8F, 0x98989D},  // gray
    }};
    const Pair pair = table[static_cast<std::size_t>(color)];
    return LookColor::fromHex(side == LookAppearance::dark ? pair.dark : pair.light);
}

}  // namespace system_color

namespace look_ink {

std::optional<LookRole> hierarchical(AppLook look, bool onSelection, InkLevel level) {
    if (look != AppLook::quellmark || onSelection) {
        return std::nullopt;
    }
    switch (level) {
        case InkLevel::primary:
            return LookRole::ink;
        case InkLevel::secondary:
            return LookRole::ink2;
        case InkLevel::tertiary:
            return LookRole::ink3;
        case InkLevel::quaternary:
            break;
    }
    return std::nullopt;
}

std::optional<InkLevel> selectionLevel(const LookColor& color, const LookTokens& tokens) {
    for (const LookRole role : {LookRole::ink, LookRole::link, LookRole::attention,
                                LookRole::danger, LookRole::success}) {
        if (color == tokens[role]) {
            return InkLevel::primary;
        }
    }
    if (color == tokens[LookRole::ink2] || color == tokens[LookRole::ink3]) {
        return InkLevel::secondary;
    }
    return std::nullopt;
}

Ink inked(const Ink& ink, AppLook look, bool onSelection, const LookTokens& tokens) {
    if (const auto* level = std::get_if<InkLevel>(&ink.value)) {
        const auto role = hierarchical(look, onSelection, *level);
        return role ? Ink{*role, ink.opacity} : ink;
    }
    if (look != AppLook::quellmark || !onSelection) {
        return ink;
    }
    // Only the colour itself is compared: an ink at another opacity is no ink of the look.
    const LookColor plain = resolved(Ink{ink.value, 1}, tokens, tokens[LookRole::ink]);
    const auto level = selectionLevel(plain, tokens);
    return level ? Ink{*level, ink.opacity} : ink;
}

std::optional<LookRole> onlyInk(AppLook look, bool onSelection, InkLevel level) {
    return hierarchical(look, onSelection, level);
}

LookColor resolved(const Ink& ink, const LookTokens& tokens, const LookColor& text) {
    const LookColor plain = std::visit(
        Overloaded{
            [&](InkLevel level) {
                return text.withAlpha(text.alpha * levelOpacity[static_cast<std::size_t>(level)]);
            },
            [&](LookRole role) { return tokens[role]; },
            [&](SystemColor color) { return system_color::value(color, tokens.appearance()); },
            [](const LookColor& color) { return color; },
        },
        ink.value);
    return plain.withAlpha(plain.alpha * ink.opacity);
}

}  // namespace look_ink

}  // namespace quellmark
