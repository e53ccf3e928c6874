#pragma once
// What the tick boxes of the Updates list show: a row's box (its spoken label; its help comes from
// `UpdatePicks::helpText`) and a section header's box, which shows the section's state (mixed when
// only some of its updates are ticked) and is disabled when nothing in it can be ticked.
//
// Thread contract: static pure functions; any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "QuellmarkCore/viewmodels/UpdatePicks.hpp"

namespace quellmark {

namespace pick_box {

enum class Check : std::uint8_t { off, mixed, on };

/// Unavailable and none show off, some mixed, all on.
Check shown(UpdatePicks::SectionState state);
/// Enabled unless nothing in the section can be ticked.
bool enabled(UpdatePicks::SectionState state);

/// "Include <name> in Update Selected".
std::string rowSpokenLabel(std::string_view appName);
std::string sectionHelp();
std::string sectionSpokenLabel();

}  // namespace pick_box

}  // namespace quellmark
