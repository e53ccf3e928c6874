#pragma once
// Working out a custom look's other colour roles from the five seeds of a side, moving every text
// colour just far enough towards white or black to read on each surface it sits on.
// Thread contract: pure functions; any thread.

#include <vector>

#include "QuellmarkCore/look/CustomLook.hpp"
#include "QuellmarkCore/look/LookColor.hpp"
#include "QuellmarkCore/look/LookTokens.hpp"

namespace quellmark::look_derivation {

inline constexpr LookColor white{1, 1, 1, 1};
inline constexpr LookColor black{0, 0, 0, 1};

/// Below the luminance where white and black text read equally well.
bool isDark(const LookColor& color);

/// The colour moved towards white (first ground dark) or black in 2 % steps until it reaches
/// `minimum` on every ground; the target itself when no step does, the colour itself when it
/// already reads or there are no grounds.
LookColor strengthened(const LookColor& color, const std::vector<LookColor>& grounds,
                       double minimum);

/// The 14 worked-out roles of one side's seeds.
LookColors derived(const CustomLook::Seeds& seeds, TopBar topBar);

}  // namespace quellmark::look_derivation
