#pragma once
// Which colour text and symbols take. Views name an ink (a level of the text hierarchy, a role of
// the look, a system colour or a colour of their own); under the Quellmark look the hierarchy
// takes the look's inks, and on a selected row the look's inks turn back into the hierarchy so
// the selection colours can be drawn. The system colours are our own fixed values, one per side.
// Thread contract: plain values and pure functions; any thread.

#include <array>
#include <optional>
#include <string_view>
#include <variant>

#include "QuellmarkCore/look/LookChoice.hpp"
#include "QuellmarkCore/look/LookColor.hpp"
#include "QuellmarkCore/look/LookTokens.hpp"

namespace quellmark {

/// The framework's hierarchical levels of text.
enum class InkLevel { primary, secondary, tertiary, quaternary };

/// The chromatic colours of the desktop that views use by name.
enum class SystemColor { red, orange, yellow, green, teal, blue, indigo, purple, pink, brown, gray };

/// A colour as a view names it, with an opacity applied on top.
struct Ink {
    std::variant<InkLevel, LookRole, SystemColor, LookColor> value = InkLevel::primary;
    double opacity = 1;

    bool operator==(const Ink&) const = default;
};

namespace system_color {
/// Our own value of a system colour on a side (brighter on dark).
LookColor value(SystemColor color, LookAppearance side);
}  // namespace system_color

namespace look_ink {

/// The opacity each level gives the text colour where the hierarchy is drawn plainly.
inline constexpr std::array<double, 4> levelOpacity{1.0, 0.62, 0.38, 0.18};

/// The role that a hierarchical level takes under a look, or none when the level stays itself
/// (the classic look, a selected row, and every level below tertiary).
std::optional<LookRole> hierarchical(AppLook look, bool onSelection, InkLevel level);

/// The level a colour of the look turns into on a selected row: primary for ink, link and the
/// status colours, secondary for the two fainter inks; none for any other colour.
std::optional<InkLevel> selectionLevel(const LookColor& color, const LookTokens& tokens);

/// The ink a view draws with after the look had its say (`LookInked`).
Ink inked(const Ink& ink, AppLook look, bool onSelection, const LookTokens& tokens);

/// The foreground that `lookOnlyInk` lends the content: the look's ink for the level under the
/// Quellmark look off a selection; none (inherit) otherwise.
std::optional<LookRole> onlyInk(AppLook look, bool onSelection, InkLevel level);

/// The colour an ink stands for: levels are `text` at the level's opacity, roles come from the
/// tokens, system colours from their side's table; then the ink's opacity is applied.
LookColor resolved(const Ink& ink, const LookTokens& tokens, const LookColor& text);

}  // namespace look_ink

}  // namespace quellmark
