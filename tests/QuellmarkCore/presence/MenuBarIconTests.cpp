// The menu-bar icon's drawing from the stored style and colour and the count, and its opening.
#include "QuellmarkCore/presence/MenuBarIcon.hpp"

#include <gtest/gtest.h>

#include "QuellmarkCore/platform/UserDefaults.hpp"

namespace quellmark {

// Failure messages name the drawing.
void PrintTo(const MenuBarIconDrawing& d, std::ostream* os) {
    *os << "glyph " << (d.glyph ? static_cast<int>(*d.glyph) : -1) << " number "
        << d.number.value_or("none") << " ink " << static_cast<int>(d.ink);
}

namespace {

using Glyph = MenuBarIconDrawing::Glyph;
using Ink = MenuBarIconDrawing::Ink;
using Style = MenuBarIconStyle;
using Colour = MenuBarIconColour;

TEST(MenuBarIconTests, DrawingByStyleColourAndCount) {
    struct Case {
        Style style;
        Colour colour;
        std::int64_t count;
        MenuBarIconDrawing expected;
    } cases[] = {
        {Style::logoAndNumber, Colour::accent, 2, {Glyph::logo, "2", Ink::accent}},
        {Style::logoAndNumber, Colour::accent, 0, {Glyph::logo, std::nullopt, Ink::template_}},
        {Style::logoOnly, Colour::orange, 3, {Glyph::logo, std::nullopt, Ink::orange}},
        {Style::logoOnly, Colour::orange, 0, {Glyph::logo, std::nullopt, Ink::template_}},
        {Style::arrowAndNumber, Colour::quellmarkBlue, 7, {Glyph::arrow, "7", Ink::quellmarkBlue}},
        {Style::arrowAndNumber, Colour::red, 0, {Glyph::arrow, std::nullopt, Ink::template_}},
        {Style::numberOnly, Colour::matchMenuBar, 1000, {std::nullopt, "1000", Ink::template_}},
        // Nothing waiting: the logo, never an empty item; a colour only while updates wait.
        {Style::numberOnly, Colour::red, 0, {Glyph::logo, std::nullopt, Ink::template_}},
        {Style::numberOnly, Colour::red, -1, {Glyph::logo, std::nullopt, Ink::template_}},
        {Style::numberOnly, Colour::red, 4, {std::nullopt, "4", Ink::red}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MenuBarIconDrawing::forState(c.style, c.colour, c.count), c.expected)
            << rawValue(c.style) << " " << rawValue(c.colour) << " " << c.count;
    }
}

TEST(MenuBarIconTests, OpeningIsTheMenuOnlyForTheExactWord) {
    auto defaults = UserDefaults::inMemory();
    EXPECT_EQ(menu_bar_opening::current(*defaults), MenuBarOpening::panel);
    for (const auto& [stored, expected] :
         {std::pair{"menu", MenuBarOpening::menu}, std::pair{"Menu", MenuBarOpening::panel},
          std::pair{"panel", MenuBarOpening::panel}, std::pair{"", MenuBarOpening::panel}}) {
        defaults->setString(menu_bar_opening::storageKey, stored);
        EXPECT_EQ(menu_bar_opening::current(*defaults), expected) << stored;
    }
    defaults->setBool(menu_bar_opening::storageKey, true);
    EXPECT_EQ(menu_bar_opening::current(*defaults), MenuBarOpening::panel);
}

}  // namespace
}  // namespace quellmark
