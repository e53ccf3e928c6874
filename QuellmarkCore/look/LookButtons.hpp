#pragma once
// The rules of buttons, section titles, figures and badges in the look: under classic the
// system's own button styles and text as the text styles make it; under Quellmark flat rounded
// faces in the look's colours, spaced capital section titles, steady figures and quiet badges.
// Thread contract: plain values and pure functions; any thread.

#include <optional>

#include "QuellmarkCore/look/CustomLook.hpp"
#include "QuellmarkCore/look/LookChoice.hpp"
#include "QuellmarkCore/look/LookTokens.hpp"

namespace quellmark {

enum class LookButtonKind {
    prominent,   // the main action of a view
    bordered,    // an ordinary action
    rowPrimary,  // the main action inside a list row
    automatic,   // looks like the system's default button (a dialog's default action)
};

namespace look_button {

enum class Fill { vesk, hover };

/// What the system draws under classic.
enum class SystemStyle { borderedProminent, bordered, automatic };
SystemStyle classicStyle(LookButtonKind kind);

/// The face under Quellmark: the coloured one for the main actions and for the button that
/// answers Return, the quiet one for the rest.
Fill fill(LookButtonKind kind, bool isDefaultAction);

struct Face {
    LookRole face;
    LookRole label;
    std::optional<LookRole> border;  // none: clear
    bool operator==(const Face&) const = default;
};
/// A destructive coloured button keeps its label ink; a quiet one speaks in the danger colour.
Face face(Fill fill, bool destructive);

/// Faded while disabled (pressing changes nothing), dimmed while pressed.
double opacity(bool enabled, bool pressed);

inline constexpr double cornerRadius = 6;
inline constexpr double borderWidth = 1;
inline constexpr double labelPadding = 4;

}  // namespace look_button

namespace look_label {

struct SectionLabel {
    bool typewriter = false;
    /// Letter spacing in points.
    double tracking = 0;
    bool uppercase = false;
    /// None: the text keeps its colour.
    std::optional<LookRole> ink;
    bool operator==(const SectionLabel&) const = default;
};
/// `style` is the worn style (the standard one when no custom look is worn).
SectionLabel sectionLabel(AppLook look, const CustomLook::Style& style);

/// Figures keep their width as they change under Quellmark.
bool monospacedDigits(AppLook look);

/// Badges asked to stand out do so only under classic.
bool badgeIncreased(bool increased, AppLook look);

}  // namespace look_label

}  // namespace quellmark
