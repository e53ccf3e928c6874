#pragma once
// The 21 colour roles of a look, one side's assignment of colours to them (with the built-in
// Quellmark tables), the top band's drawing constants and the contrast gate every side must pass.
// Thread contract: plain values and pure functions; any thread.

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "QuellmarkCore/look/LookColor.hpp"
#include "QuellmarkCore/preferences/StringEnum.hpp"

namespace quellmark {

enum class LookAppearance { dark, light };
template <>
struct StringEnumNames<LookAppearance> {
    static constexpr std::array<std::string_view, 2> names{"dark", "light"};
};

enum class LookRole {
    ground,
    sidebar,
    raised,
    hover,
    ink,
    ink2,
    ink3,
    vesk,
    veskInk,
    link,
    attention,
    danger,
    success,
    hairline,
    hairlineStrong,
    selection,
    bandTop,
    bandBottom,
    bandGlow,
    bandInk,
    bandInk2,
};
template <>
struct StringEnumNames<LookRole> {
    static constexpr std::array<std::string_view, 21> names{
        "ground",    "sidebar",  "raised",  "hover",          "ink",       "ink2",
        "ink3",      "vesk",     "veskInk", "link",           "attention", "danger",
        "success",   "hairline", "hairlineStrong", "selection", "bandTop",  "bandBottom",
        "bandGlow",  "bandInk",  "bandInk2"};
};

namespace look_role {
/// The surfaces text sits on.
inline constexpr std::array<LookRole, 4> grounds{LookRole::ground, LookRole::sidebar,
                                                 LookRole::raised, LookRole::hover};
/// The text colours that must read on every ground.
inline constexpr std::array<LookRole, 7> textInks{LookRole::ink,     LookRole::ink2,
                                                  LookRole::ink3,    LookRole::link,
                                                  LookRole::attention, LookRole::danger,
                                                  LookRole::success};
}  // namespace look_role

using LookColors = std::map<LookRole, LookColor>;

/// One side's colours, always all 21 roles.
class LookTokens {
public:
    /// A map without exactly 21 entries is completed from the built-in table of the appearance;
    /// a given colour always wins.
    LookTokens(LookAppearance appearance, bool increasedContrast, LookColors colors);

    /// The built-in Quellmark table of an appearance.
    static LookTokens tokens(LookAppearance appearance, bool increasedContrast = false);
    static const LookColors& builtInColors(LookAppearance appearance);

    LookAppearance appearance() const { return appearance_; }
    bool increasedContrast() const { return increasedContrast_; }
    const LookColors& colors() const { return colors_; }

    /// With increased contrast, ink2 reads as ink and hairline as hairlineStrong.
    LookColor operator[](LookRole role) const;
    LookTokens increasingContrast(bool on) const;

    bool operator==(const LookTokens&) const = default;

private:
    LookAppearance appearance_;
    bool increasedContrast_;
    LookColors colors_;
};

namespace look_band {
inline constexpr double angleDegrees = 168;
inline constexpr double bottomStop = 1.3;
inline constexpr double glowWidth = 460;
inline constexpr double glowHeight = 360;
inline constexpr double glowTrailingOverhang = 120;
inline constexpr double glowTopOverhang = 140;
inline constexpr double glowFade = 0.68;
}  // namespace look_band

namespace look_contrast {

/// The minimum ratio for text.
inline constexpr double text = 4.5;
/// The minimum the gate applies to links on the selected row.
inline constexpr double largeText = 3.0;

struct Check {
    LookRole ink;
    LookRole ground;
    std::optional<LookRole> base;
    double minimum;
    double ratio;

    bool passes() const { return minimum <= ratio; }
    bool operator==(const Check&) const = default;
};

/// The contrast ratio of an ink on a ground; a translucent ground is composited over the base
/// (black when none), a translucent ink over the composited ground.
double ratio(const LookColor& ink, const LookColor& ground,
             const std::optional<LookColor>& base = std::nullopt);

/// The 35 ink-on-ground checks every side of a look must pass, read through the tokens'
/// subscript.
std::vector<Check> gate(const LookTokens& tokens);

}  // namespace look_contrast

}  // namespace quellmark
