#pragma once
// The named colours views take for meaning (warning, success, …), the dot that marks where an
// application's updates come from, the ink of a list row that keeps reading when the row is
// selected, and the two fixed stops of the brand gradient. Each names an `Ink`: a role of the look
// under Quellmark, a system colour or a level of the text hierarchy under classic.
// Thread contract: pure functions; any thread.

#include "QuellmarkCore/look/CustomLook.hpp"
#include "QuellmarkCore/look/LookChoice.hpp"
#include "QuellmarkCore/look/LookColor.hpp"
#include "QuellmarkCore/look/LookInk.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"

namespace quellmark {

struct Palette {
    enum class Member { warning, success, danger, textTertiary, warningSurface, rowStripe };

    static Ink color(Member member, AppLook look);
    static Ink warning(AppLook look) { return color(Member::warning, look); }
    static Ink success(AppLook look) { return color(Member::success, look); }
    static Ink danger(AppLook look) { return color(Member::danger, look); }
    static Ink textTertiary(AppLook look) { return color(Member::textTertiary, look); }
    static Ink warningSurface(AppLook look) { return color(Member::warningSurface, look); }
    static Ink rowStripe(AppLook look) { return color(Member::rowStripe, look); }

    /// The channel's own colour, the same under both looks, unless the worn style draws every dot
    /// in one colour: then the look's link colour, except for the maker's own catalogue.
    static Ink source(UpdateChannel channel, AppLook look, const CustomLook::Style& style);

    /// Off a selection the wanted ink; on one, the selection's colour, except that under classic
    /// plain primary and secondary text stay as they are (the system draws them selected).
    static Ink rowInk(const Ink& ink, AppLook look, bool onSelection, const Ink& selected);

    static constexpr LookColor brandTop{0.36, 0.58, 0.98, 1};
    static constexpr LookColor brandBottom{0.13, 0.36, 0.90, 1};
};

}  // namespace quellmark
