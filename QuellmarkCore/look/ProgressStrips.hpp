#pragma once
// The rules of the progress strips shown inside rows and status lines: which bar shows under a
// look (the system's linear bar, or the look's own drawn bar for known amounts under Quellmark),
// the look's bar's fill, and what the strip says to accessibility.
//
// Thread contract: plain values and pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/look/LookChoice.hpp"
#include "QuellmarkCore/look/LookTokens.hpp"

namespace quellmark {

namespace progress_strip {

/// What the strip shows. The system bar keeps its place in the layout even when it is not seen.
struct Shown {
    bool systemBar = true;
    bool lookBar = false;
    /// The system bar's tint; none: the system's accent colour.
    std::optional<LookRole> tint;
    bool operator==(const Shown&) const = default;
};
Shown shown(AppLook look, std::optional<double> fraction);

inline constexpr std::string_view label = "Progress";
/// "Working, size unknown" without a fraction (or with one that is not a number), else
/// "<n> percent" with the fraction in whole percent, truncated toward zero.
std::string spokenValue(std::optional<double> fraction);

/// The look's bar: a 4-point track in `ink2` at 0.18 and a fill in `vesk`.
inline constexpr double barHeight = 4;
inline constexpr double trackOpacity = 0.18;
inline constexpr double minimumFill = 4;
/// The fraction within 0 to 1 (not a number: 0).
double clamped(double fraction);
/// The fill's width in a bar `width` wide: any amount above 0 shows at least `minimumFill`.
double fillWidth(double width, double fraction);

/// The checking strip: the bar between these widths, this far from its word.
inline constexpr double checkingMinimumWidth = 84;
inline constexpr double checkingMaximumWidth = 170;
inline constexpr double checkingSpacing = 7;
std::string checkingText();

}  // namespace progress_strip

}  // namespace quellmark
