#pragma once
// The rules of the small pieces beside an application's name: the version line from the
// installed version to the offered one (with an optional detail after a middle dot, and the
// shorter forms a narrow row falls back to), the capsule tag's geometry, and the two colours
// both take: the secondary ink and the link colour.
//
// Thread contract: plain values and pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/look/LookChoice.hpp"
#include "QuellmarkCore/look/LookInk.hpp"

namespace quellmark {

namespace version_transition {

/// One form of the line: which of the optional parts it keeps.
struct Form {
    bool showTrailing = true;
    bool showFrom = true;
    bool operator==(const Form&) const = default;
};

/// The line's texts in one form; an absent part is not drawn (nor its middle dot).
struct Line {
    std::optional<std::string> from;
    std::string to;
    std::optional<std::string> trailing;
    bool operator==(const Line&) const = default;
};

inline constexpr std::string_view separator = "\u00b7";
/// Between the parts of the line, in points.
inline constexpr double spacing = 5;

/// The forms to try, widest first: the full line only; or, when detail may go, the full line,
/// then without the trailing detail, then the arrow and the target version alone (the last one
/// is shown when none fits).
std::vector<Form> forms(bool shedsDetail);

/// The texts of one form: an empty `from` reads "Unknown".
Line line(std::string_view from, std::string_view to, const std::optional<std::string>& trailing,
          Form form);

}  // namespace version_transition

namespace row_tag {

/// The secondary ink: the look's `ink2` under Quellmark, the system's secondary text otherwise.
Ink secondaryInk(AppLook look);
/// The link colour: the look's `link` under Quellmark; none under classic, where the system's
/// accent colour is meant.
std::optional<Ink> linkInk(AppLook look);

/// The capsule's padding around its text, and its fill: the system's secondary colour, faint.
inline constexpr double horizontalPadding = 7;
inline constexpr double verticalPadding = 2;
inline constexpr Ink capsuleFill{InkLevel::secondary, 0.12};
/// A tag set beside a name draws into the row's line height and keeps this room after it.
inline constexpr double inlineVerticalPadding = -2;
inline constexpr double inlineTrailingPadding = 6;

}  // namespace row_tag

}  // namespace quellmark
