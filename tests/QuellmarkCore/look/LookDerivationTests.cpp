#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "QuellmarkCore/look/CustomLook.hpp"
#include "QuellmarkCore/look/LookDerivation.hpp"

namespace quellmark {
namespace {

using namespace look_derivation;

std::string hexOf(const LookColors& colors, LookRole role) { return colors.at(role).hexString(); }

TEST(LookDerivationTests, DarknessSplitsAtTheLuminanceWhereWhiteAndBlackReadAlike) {
    EXPECT_TRUE(isDark(LookColor::fromHex(0x0B2237)));
    EXPECT_FALSE(isDark(LookColor::fromHex(0xF2F7F8)));
    // Grey of luminance exactly 0.179 (linear channel 0.179 in all three) is not dark.
    const double c = 1.055 * std::pow(0.179, 1 / 2.4) - 0.055;
    EXPECT_FALSE(isDark({c, c, c, 1}));
    EXPECT_TRUE(isDark({c - 1e-6, c - 1e-6, c - 1e-6, 1}));
}

TEST(LookDerivationTests, StrengthensTextInTwoPercentStepsTowardsTheFarColour) {
    const LookColor grey = LookColor::fromHex(0x777777);
    // 777777 on white reads at 4.48: the first 2 % step towards black reaches 4.63.
    EXPECT_LT(look_contrast::ratio(grey, white), 4.5);
    const LookColor stepped = strengthened(grey, {white}, 4.5);
    EXPECT_EQ(stepped, grey.mixed(black, 0.02));
    EXPECT_NEAR(look_contrast::ratio(stepped, white), 4.63, 0.01);

    EXPECT_EQ(strengthened(black, {white, LookColor::fromHex(0xF2F7F8)}, 4.5), black);
    EXPECT_EQ(strengthened(grey, {}, 4.5), grey);
    // On a dark ground the text moves towards white.
    const LookColor onDark = strengthened(grey, {LookColor::fromHex(0x333333)}, 4.5);
    EXPECT_GT(onDark.red, grey.red);
    // Grounds of opposite darkness defeat every step: the target itself comes back.
    EXPECT_EQ(strengthened(grey, {LookColor::fromHex(0x050505), LookColor::fromHex(0xFAFAFA)}, 4.5),
              white);
}

TEST(LookDerivationTests, QuellmarkPresetWorksOutTheKnownColours) {
    const CustomLook look = CustomLook::quellmark();
    const LookColors dark = derived(look.dark.seeds, look.style.topBar);
    const LookColors light = derived(look.light.seeds, look.style.topBar);
    ASSERT_EQ(dark.size(), 14u);
    ASSERT_EQ(light.size(), 14u);
    const std::vector<std::pair<LookRole, std::string>> darkValues{
        {LookRole::raised, "172D41"},    {LookRole::hover, "182F42"},
        {LookRole::ink2, "A7B5BD"},      {LookRole::ink3, "8696A0"},
        {LookRole::link, "1FD1C1"},      {LookRole::veskInk, "062623"},
        {LookRole::hairline, "A7B5BD29"}, {LookRole::selection, "1FD1C129"},
        {LookRole::bandBottom, "0A1F2E"}, {LookRole::bandGlow, "1FD1C14D"},
    };
    const std::vector<std::pair<LookRole, std::string>> lightValues{
        {LookRole::raised, "FBFDFD"},    {LookRole::hover, "E4EAEC"},
        {LookRole::ink2, "506271"},      {LookRole::ink3, "5E6A74"},
        {LookRole::link, "11756C"},      {LookRole::veskInk, "062623"},
        {LookRole::hairline, "0B22371F"}, {LookRole::selection, "1FD1C133"},
    };
    for (const auto& [role, hex] : darkValues) {
        EXPECT_EQ(hexOf(dark, role), hex) << "dark " << rawValue(role);
    }
    for (const auto& [role, hex] : lightValues) {
        EXPECT_EQ(hexOf(light, role), hex) << "light " << rawValue(role);
    }
    for (const LookRole role : {LookRole::attention, LookRole::danger, LookRole::success}) {
        EXPECT_EQ(dark.at(role), LookTokens::builtInColors(LookAppearance::dark).at(role));
        EXPECT_EQ(light.at(role), LookTokens::builtInColors(LookAppearance::light).at(role));
    }
    EXPECT_EQ(hexOf(dark, LookRole::hairlineStrong), "A7B5BD52");
}

TEST(LookDerivationTests, LightBandShowsTheDarkSidesText) {
    const CustomLook look = CustomLook::quellmark();
    EXPECT_EQ(look.bandAppearance(LookAppearance::light), LookAppearance::dark);
    EXPECT_EQ(look.bandAppearance(LookAppearance::dark), LookAppearance::dark);
    const LookTokens light = look.tokens(LookAppearance::light);
    EXPECT_EQ(light[LookRole::bandTop].hexString(), "0E2C42");
    EXPECT_EQ(light[LookRole::bandInk].hexString(), "EAF4F6");
    EXPECT_EQ(light[LookRole::bandInk2].hexString(), "A7B5BD");
    EXPECT_EQ(light[LookRole::ink].hexString(), "0B2237");  // its own text everywhere else
    EXPECT_EQ(light[LookRole::vesk].hexString(), "1FD1C1");
    EXPECT_EQ(light.colors().size(), 21u);
}

TEST(LookDerivationTests, MatchingTopBarTakesTheRaisedColourUnlessTheBottomIsOverridden) {
    CustomLook look = CustomLook::quellmark();
    look.style.topBar = TopBar::matchWindow;
    look.light.setOverride(LookRole::raised, LookColor::fromHex(0xFFFFFF));
    look.dark.setOverride(LookRole::bandBottom, LookColor::fromHex(0x010203));
    const LookColors light = look.resolved(LookAppearance::light);
    EXPECT_EQ(hexOf(light, LookRole::bandTop), "FFFFFF");
    EXPECT_EQ(hexOf(light, LookRole::bandBottom), "FFFFFF");
    EXPECT_EQ(light.at(LookRole::bandGlow).alpha, 0);
    const LookColors dark = look.resolved(LookAppearance::dark);
    EXPECT_EQ(hexOf(dark, LookRole::bandTop), "172D41");
    EXPECT_EQ(hexOf(dark, LookRole::bandBottom), "010203");
    EXPECT_EQ(dark.size(), 19u);
    // The band belongs to the window: each side keeps its own text on it.
    EXPECT_EQ(look.bandAppearance(LookAppearance::light), LookAppearance::light);
    EXPECT_EQ(look.tokens(LookAppearance::light)[LookRole::bandInk].hexString(), "0B2237");
}

TEST(LookDerivationTests, SurfacesFallBackToTheGroundWhenFarTextWouldNotRead) {
    // A ground just on the dark side, whose 5 % lift would leave white text below 4.5, keeps
    // the ground itself for its raised and hover surfaces.
    const CustomLook::Seeds midDark(LookColor::fromHex(0x747474), LookColor::fromHex(0x747474),
                                    LookColor::fromHex(0xFFFFFF), LookColor::fromHex(0x1FD1C1),
                                    LookColor::fromHex(0x0E2C42));
    ASSERT_TRUE(isDark(midDark.ground()));
    const LookColors colors = derived(midDark, TopBar::ownColor);
    EXPECT_EQ(colors.at(LookRole::raised), midDark.ground());
    EXPECT_EQ(colors.at(LookRole::hover), midDark.ground());
    // A light-coloured ground on the dark side takes the light table and black text.
    const CustomLook::Seeds wrongSide(LookColor::fromHex(0xF2F7F8), LookColor::fromHex(0xE4EDF0),
                                      LookColor::fromHex(0x0B2237), LookColor::fromHex(0x1FD1C1),
                                      LookColor::fromHex(0x0E2C42));
    const LookColors light = derived(wrongSide, TopBar::ownColor);
    EXPECT_EQ(light.at(LookRole::attention),
              LookTokens::builtInColors(LookAppearance::light).at(LookRole::attention));
    EXPECT_NEAR(light.at(LookRole::selection).alpha, 0.2, 1e-12);
}

TEST(LookDerivationTests, OverridesWinAndBrokenComponentsAreClamped) {
    CustomLook look = CustomLook::quellmark();
    look.dark.setOverride(LookRole::link, LookColor::fromHex(0xABCDEF));
    const LookColors dark = look.resolved(LookAppearance::dark);
    EXPECT_EQ(hexOf(dark, LookRole::link), "ABCDEF");
    EXPECT_EQ(hexOf(dark, LookRole::ground), "0B2237");
    for (const auto& [role, color] : dark) {
        for (const double component : {color.red, color.green, color.blue, color.alpha}) {
            EXPECT_TRUE(component >= 0 && component <= 1) << rawValue(role);
        }
    }
}

}  // namespace
}  // namespace quellmark
