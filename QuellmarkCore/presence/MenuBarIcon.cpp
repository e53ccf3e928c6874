#include "QuellmarkCore/presence/MenuBarIcon.hpp"

#include "QuellmarkCore/platform/UserDefaults.hpp"

namespace quellmark {

namespace {

MenuBarIconDrawing::Ink inkOfColour(MenuBarIconColour colour) {
    switch (colour) {
        case MenuBarIconColour::matchMenuBar:
            return MenuBarIconDrawing::Ink::template_;
        case MenuBarIconColour::accent:
            return MenuBarIconDrawing::Ink::accent;
        case MenuBarIconColour::quellmarkBlue:
            return MenuBarIconDrawing::Ink::quellmarkBlue;
        case MenuBarIconColour::orange:
            return MenuBarIconDrawing::Ink::orange;
        case MenuBarIconColour::red:
            return MenuBarIconDrawing::Ink::red;
    }
    return MenuBarIconDrawing::Ink::template_;
}

}  // namespace

MenuBarIconDrawing MenuBarIconDrawing::forState(MenuBarIconStyle style, MenuBarIconColour colour,
                                                std::int64_t count) {
    const bool waiting = count > 0;
    MenuBarIconDrawing drawing;
    drawing.ink = waiting ? inkOfColour(colour) : Ink::template_;
    const std::optional<std::string> number =
        waiting ? std::optional<std::string>(std::to_string(count)) : std::nullopt;
    switch (style) {
        case MenuBarIconStyle::logoAndNumber:
            drawing.glyph = Glyph::logo;
            drawing.number = number;
            break;
        case MenuBarIconStyle::logoOnly:
            drawing.glyph = Glyph::logo;
            break;
        case MenuBarIconStyle::arrowAndNumber:
            drawing.glyph = Glyph::arrow;
            drawing.number = number;
            break;
        case MenuBarIconStyle::numberOnly:
            if (waiting) {
                drawing.number = number;
            } else {
                drawing.glyph = Glyph::logo;
            }
            break;
    }
    return drawing;
}

MenuBarOpening menu_bar_opening::current(const UserDefaults& defaults) {
    return defaults.stringValue(storageKey) == "menu" ? MenuBarOpening::menu
                                                      : MenuBarOpening::panel;
}

}  // namespace quellmark
