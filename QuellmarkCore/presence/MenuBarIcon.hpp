#pragma once
// The menu-bar item: how it is drawn from the two stored choices (style and colour) and the count
// of waiting updates, and whether it opens a panel or a plain menu. The count comes from
// `DockBadge::menuBarNumber`; the application renders the drawing.
// Thread contract: plain values and pure functions; `menu_bar_opening::current` reads the
// defaults, which is safe from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/preferences/PreferenceChoices.hpp"
#include "QuellmarkCore/preferences/StringEnum.hpp"

namespace quellmark {

class UserDefaults;

struct MenuBarIconDrawing {
    enum class Glyph { logo, arrow };
    /// `template_` is drawn as a template image the system tints like other menu-bar items.
    enum class Ink { template_, accent, quellmarkBlue, orange, red };

    std::optional<Glyph> glyph;         // absent draws no glyph
    std::optional<std::string> number;  // the count beside the glyph; absent draws none
    Ink ink = Ink::template_;

    /// The drawing for the current state. The icon is coloured only while updates are waiting,
    /// and never left empty: a number-only icon with nothing waiting shows the logo.
    static MenuBarIconDrawing forState(MenuBarIconStyle style, MenuBarIconColour colour,
                                       std::int64_t count);

    friend bool operator==(const MenuBarIconDrawing&, const MenuBarIconDrawing&) = default;
};

/// Whether the menu-bar item opens a panel window or a standard menu; it also picks which of the
/// two menu-bar scenes is inserted.
enum class MenuBarOpening { panel, menu };
template <>
struct StringEnumNames<MenuBarOpening> {
    static constexpr std::array<std::string_view, 2> names{"panel", "menu"};
};

namespace menu_bar_opening {
inline constexpr std::string_view storageKey = "menuBarOpens";
/// `menu` only for the exact text "menu"; nothing stored or any other text is `panel`.
MenuBarOpening current(const UserDefaults& defaults);
}  // namespace menu_bar_opening

}  // namespace quellmark
