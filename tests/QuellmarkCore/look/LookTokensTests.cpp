#include <gtest/gtest.h>

#include "QuellmarkCore/look/LookTokens.hpp"

namespace quellmark {
namespace {

TEST(LookTokensTests, CompletesFromTheBuiltInTable) {
    const LookColors& dark = LookTokens::builtInColors(LookAppearance::dark);
    ASSERT_EQ(dark.size(), 21u);
    EXPECT_EQ(LookTokens(LookAppearance::dark, false, {}), LookTokens::tokens(LookAppearance::dark));

    const LookColor red{1, 0, 0, 1};
    LookColors twenty = dark;
    twenty.erase(LookRole::ink3);
    twenty[LookRole::ink] = red;
    const LookTokens completed(LookAppearance::dark, false, twenty);
    EXPECT_EQ(completed[LookRole::ink3], dark.at(LookRole::ink3));
    EXPECT_EQ(completed[LookRole::ink], red);  // a given colour always wins

    LookColors all(LookTokens::builtInColors(LookAppearance::light));
    for (auto& [role, color] : all) {
        color = red;
    }
    EXPECT_EQ(LookTokens(LookAppearance::dark, false, all).colors(), all);
}

TEST(LookTokensTests, IncreasedContrastSubstitutesOnRead) {
    const LookTokens plain = LookTokens::tokens(LookAppearance::light);
    const LookTokens strong = plain.increasingContrast(true);
    EXPECT_EQ(strong.colors(), plain.colors());
    EXPECT_NE(plain[LookRole::ink2], plain[LookRole::ink]);
    EXPECT_EQ(strong[LookRole::ink2], strong[LookRole::ink]);
    EXPECT_EQ(strong[LookRole::hairline], strong[LookRole::hairlineStrong]);
    EXPECT_EQ(strong[LookRole::ink3], plain[LookRole::ink3]);
    EXPECT_EQ(strong.increasingContrast(false), plain);
}

TEST(LookContrastTests, Ratio) {
    const LookColor white{1, 1, 1, 1};
    const LookColor black{0, 0, 0, 1};
    const LookColor teal = LookColor::fromHex(0x1FD1C1);
    EXPECT_DOUBLE_EQ(look_contrast::ratio(teal, teal), 1);
    EXPECT_DOUBLE_EQ(look_contrast::ratio(black, white), 21);
    EXPECT_DOUBLE_EQ(look_contrast::ratio(teal, white), look_contrast::ratio(white, teal));
    // A clear ground over no base is black; over a white base it is white.
    EXPECT_DOUBLE_EQ(look_contrast::ratio(white, white.withAlpha(0)), 21);
    EXPECT_DOUBLE_EQ(look_contrast::ratio(black, black.withAlpha(0), white), 21);
    // A half-clear ink sits on the composited ground.
    const double grey = look_contrast::ratio(LookColor{0.5, 0.5, 0.5, 1}, white);
    EXPECT_DOUBLE_EQ(look_contrast::ratio(black.withAlpha(0.5), white), grey);
}

TEST(LookContrastTests, GateOfTheBuiltInTables) {
    for (const LookAppearance appearance : allCases<LookAppearance>()) {
        const auto checks = look_contrast::gate(LookTokens::tokens(appearance));
        ASSERT_EQ(checks.size(), 35u);
        EXPECT_EQ(checks[0].ink, LookRole::ink);
        EXPECT_EQ(checks[0].ground, LookRole::ground);
        EXPECT_EQ(checks[3].ground, LookRole::hover);
        EXPECT_EQ(checks[4].ink, LookRole::ink2);
        EXPECT_EQ(checks[27].ink, LookRole::success);
        EXPECT_EQ(checks[28].ink, LookRole::veskInk);
        EXPECT_EQ(checks[29].ground, LookRole::selection);
        EXPECT_EQ(checks[29].base, LookRole::sidebar);
        EXPECT_EQ(checks[30].ink, LookRole::link);
        EXPECT_EQ(checks[30].minimum, look_contrast::largeText);
        EXPECT_EQ(checks[33].ink, LookRole::bandInk2);
        EXPECT_EQ(checks[34].ground, LookRole::bandBottom);
        for (const auto& check : checks) {
            EXPECT_TRUE(check.passes()) << rawValue(appearance) << " " << rawValue(check.ink)
                                        << " on " << rawValue(check.ground) << " " << check.ratio;
        }
    }
    // The gate reads through the subscript: with increased contrast ink2 is checked as ink.
    const auto strong =
        look_contrast::gate(LookTokens::tokens(LookAppearance::dark).increasingContrast(true));
    EXPECT_EQ(strong[4].ratio, strong[0].ratio);

    const look_contrast::Check atMinimum{LookRole::ink, LookRole::ground, std::nullopt, 4.5, 4.5};
    EXPECT_TRUE(atMinimum.passes());
    EXPECT_FALSE((look_contrast::Check{LookRole::ink, LookRole::ground, std::nullopt, 4.5, 4.4999})
                     .passes());
}

TEST(LookContrastTests, GateFindsAnUnreadableInk) {
    LookColors colors;
    colors[LookRole::danger] = LookTokens::builtInColors(LookAppearance::dark).at(LookRole::ground);
    const auto checks = look_contrast::gate(LookTokens(LookAppearance::dark, false, colors));
    std::vector<LookRole> failing;
    for (const auto& check : checks) {
        if (!check.passes()) {
            failing.push_back(check.ink);
        }
    }
    EXPECT_EQ(failing, std::vector<LookRole>(4, LookRole::danger));
}

}  // namespace
}  // namespace quellmark
