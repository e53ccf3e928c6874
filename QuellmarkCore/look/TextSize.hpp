#pragma once
// The user's text size: a small whole-numbered step, and the scale every look-aware text style
// multiplies its font by.
// Thread contract: constants and a pure function; any thread.

#include <array>
#include <utility>

namespace quellmark::text_size {

/// Step → scale.
inline constexpr std::array<std::pair<int, double>, 5> steps{{
    {-1, 0.9},
    {0, 1.0},
    {1, 1.15},
    {2, 1.3},
    {3, 1.5},
}};

/// The scale where nothing chose one.
inline constexpr double defaultScale = 1.0;

/// The scale of a step; a step that is not in the table reads as the default scale.
constexpr double scale(int step) {
    for (const auto& [known, value] : steps) {
        if (known == step) {
            return value;
        }
    }
    return defaultScale;
}

}  // namespace quellmark::text_size
