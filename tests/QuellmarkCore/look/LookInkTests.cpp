#include <gtest/gtest.h>

#include "QuellmarkCore/look/LookInk.hpp"
#include "QuellmarkCore/look/Palette.hpp"

namespace quellmark {
namespace {

const LookTokens inkDark = LookTokens::tokens(LookAppearance::dark);

TEST(LookInkTests, HierarchyTakesTheLooksInksOffASelectionOnly) {
    struct Case {
        AppLook look;
        bool onSelection;
        InkLevel level;
        Ink expected;
    };
    const Case cases[] = {
        {AppLook::quellmark, false, InkLevel::primary, Ink{LookRole::ink}},
        {AppLook::quellmark, false, InkLevel::secondary, Ink{LookRole::ink2}},
        {AppLook::quellmark, false, InkLevel::tertiary, Ink{LookRole::ink3}},
        {AppLook::quellmark, false, InkLevel::quaternary, Ink{InkLevel::quaternary}},
        {AppLook::quellmark, true, InkLevel::secondary, Ink{InkLevel::secondary}},
        {AppLook::classic, false, InkLevel::secondary, Ink{InkLevel::secondary}},
        {AppLook::classic, true, InkLevel::primary, Ink{InkLevel::primary}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(look_ink::inked(Ink{c.level}, c.look, c.onSelection, inkDark), c.expected);
        const auto only = look_ink::onlyInk(c.look, c.onSelection, c.level);
        const Ink* role = &c.expected;
        if (std::holds_alternative<LookRole>(role->value)) {
            EXPECT_EQ(only, std::get<LookRole>(role->value));
        } else {
            EXPECT_EQ(only, std::nullopt);
        }
    }
}

TEST(LookInkTests, LookColoursTurnIntoSelectionLevelsOnASelectedRow) {
    for (const LookRole role : {LookRole::ink, LookRole::link, LookRole::attention,
                                LookRole::danger, LookRole::success}) {
        EXPECT_EQ(look_ink::selectionLevel(inkDark[role], inkDark), InkLevel::primary);
        EXPECT_EQ(look_ink::inked(Ink{role}, AppLook::quellmark, true, inkDark),
                  Ink{InkLevel::primary});
    }
    EXPECT_EQ(look_ink::inked(Ink{inkDark[LookRole::ink2]}, AppLook::quellmark, true, inkDark),
              Ink{InkLevel::secondary});
    EXPECT_EQ(look_ink::inked(Ink{LookRole::ink3, 0.5}, AppLook::quellmark, true, inkDark),
              (Ink{InkLevel::secondary, 0.5}));
    // A system red is no colour of the look and stays red; so does everything off a selection
    // or under classic.
    EXPECT_EQ(look_ink::inked(Ink{SystemColor::red}, AppLook::quellmark, true, inkDark),
              Ink{SystemColor::red});
    EXPECT_EQ(look_ink::inked(Ink{LookRole::danger}, AppLook::quellmark, false, inkDark),
              Ink{LookRole::danger});
    EXPECT_EQ(look_ink::inked(Ink{LookRole::danger}, AppLook::classic, true, inkDark),
              Ink{LookRole::danger});
    EXPECT_EQ(look_ink::selectionLevel(LookColor::fromHex(0x123456), inkDark), std::nullopt);
}

TEST(LookInkTests, ResolvedColoursApplyLevelAndInkOpacity) {
    const LookColor text = LookColor::fromHex(0x202020);
    EXPECT_EQ(look_ink::resolved(Ink{InkLevel::primary}, inkDark, text), text);
    EXPECT_DOUBLE_EQ(look_ink::resolved(Ink{InkLevel::secondary, 0.5}, inkDark, text).alpha,
                     look_ink::levelOpacity[1] * 0.5);
    EXPECT_EQ(look_ink::resolved(Ink{LookRole::vesk}, inkDark, text), inkDark[LookRole::vesk]);
    EXPECT_EQ(look_ink::resolved(Ink{SystemColor::pink}, inkDark, text),
              system_color::value(SystemColor::pink, LookAppearance::dark));
    EXPECT_NE(system_color::value(SystemColor::pink, LookAppearance::dark),
              system_color::value(SystemColor::pink, LookAppearance::light));
}

TEST(PaletteTests, SemanticColoursFollowTheLook) {
    using M = Palette::Member;
    struct Case {
        M member;
        Ink quellmark;
        Ink classic;
    };
    const Case cases[] = {
        {M::warning, Ink{LookRole::attention}, Ink{SystemColor::orange}},
        {M::success, Ink{LookRole::success}, Ink{SystemColor::green}},
        {M::danger, Ink{LookRole::danger}, Ink{SystemColor::red}},
        {M::textTertiary, Ink{LookRole::ink3}, Ink{InkLevel::tertiary}},
        {M::warningSurface, Ink{LookRole::attention, 0.12}, Ink{SystemColor::orange, 0.12}},
        {M::rowStripe, Ink{LookRole::ink, 0.04}, Ink{InkLevel::primary, 0.04}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Palette::color(c.member, AppLook::quellmark), c.quellmark);
        EXPECT_EQ(Palette::color(c.member, AppLook::classic), c.classic);
    }
}

TEST(PaletteTests, OneColourDotsUseTheLinkExceptForTheCatalogue) {
    CustomLook::Style oneColor;
    oneColor.sourceDots = SourceDots::oneColor;
    const CustomLook::Style colored;
    EXPECT_EQ(Palette::source(UpdateChannel::vesk, AppLook::quellmark, oneColor),
              Ink{SystemColor::pink});
    for (const UpdateChannel channel : kAllUpdateChannels) {
        const Ink own = Palette::source(channel, AppLook::classic, oneColor);
        EXPECT_EQ(Palette::source(channel, AppLook::quellmark, colored), own);
        if (channel != UpdateChannel::vesk) {
            EXPECT_EQ(Palette::source(channel, AppLook::quellmark, oneColor), Ink{LookRole::link});
        }
    }
    EXPECT_EQ(Palette::source(UpdateChannel::homebrew, AppLook::classic, colored),
              Ink{SystemColor::yellow});
    EXPECT_EQ(Palette::source(UpdateChannel::uncovered, AppLook::classic, colored),
              Ink{InkLevel::secondary});
}

TEST(PaletteTests, RowInkKeepsPlainTextUnderClassicAndTakesTheSelectionUnderQuellmark) {
    const Ink white{LookColor::fromHex(0xFFFFFF)};
    const Ink secondary{InkLevel::secondary};
    EXPECT_EQ(Palette::rowInk(secondary, AppLook::classic, true, white), secondary);
    EXPECT_EQ(Palette::rowInk(secondary, AppLook::quellmark, true, white), white);
    EXPECT_EQ(Palette::rowInk(Ink{SystemColor::red}, AppLook::classic, true, white), white);
    EXPECT_EQ(Palette::rowInk(Ink{InkLevel::tertiary}, AppLook::classic, true, white), white);
    for (const AppLook look : {AppLook::classic, AppLook::quellmark}) {
        EXPECT_EQ(Palette::rowInk(secondary, look, false, white), secondary);
    }
}

}  // namespace
}  // namespace quellmark
