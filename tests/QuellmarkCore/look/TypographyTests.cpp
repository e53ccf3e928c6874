#include <gtest/gtest.h>

#include <optional>
#include <unordered_set>

#include "QuellmarkCore/look/TextSize.hpp"
#include "QuellmarkCore/look/Typography.hpp"

namespace quellmark {
namespace {

TEST(TextSizeTests, StepsGiveTheirScalesAndUnknownStepsReadAsOne) {
    struct Case {
        int step;
        double scale;
    };
    for (const Case c : {Case{-1, 0.9}, Case{0, 1.0}, Case{1, 1.15}, Case{2, 1.3}, Case{3, 1.5},
                         Case{4, 1.0}, Case{-2, 1.0}}) {
        EXPECT_EQ(text_size::scale(c.step), c.scale) << c.step;
    }
}

TEST(TypographyTests, DisplayIsTheOnlyStyleThatFollowsTheLook) {
    using typography::FontSpec;
    EXPECT_EQ(typography::font(Typo::display(), 1.0, AppLook::quellmark),
              (FontSpec{17, FontWeight::bold, FontDesign::standard}));
    EXPECT_EQ(typography::font(Typo::display(), 1.0, AppLook::classic),
              (FontSpec{17, FontWeight::semibold, FontDesign::standard}));
    const FontSpec scaled = typography::font(Typo::display(), 1.15, AppLook::quellmark);
    EXPECT_DOUBLE_EQ(scaled.pointSize, 17 * 1.15);
    EXPECT_EQ(scaled.weight, FontWeight::bold);
    for (const Typo typo : {Typo::title(), Typo::row(), Typo::body(), Typo::caption(),
                            Typo::mono(), Typo::style(TextStyle::callout)}) {
        EXPECT_EQ(typography::font(typo, 1.3, AppLook::quellmark),
                  typography::font(typo, 1.3, AppLook::classic));
    }
}

TEST(TypographyTests, ScaledFontsTakeTheRampsSizeAndTheStylesOwnWeightAndDesign) {
    struct Case {
        Typo typo;
        double scale;
        double size;
        FontWeight weight;
        FontDesign design;
    };
    const Case cases[] = {
        {Typo::body(), 0.9, 13 * 0.9, FontWeight::regular, FontDesign::standard},
        {Typo::row(), 1.0, 13, FontWeight::medium, FontDesign::standard},
        {Typo::title(), 1.5, 15 * 1.5, FontWeight::semibold, FontDesign::standard},
        {Typo::caption(), 1.15, 11 * 1.15, FontWeight::regular, FontDesign::standard},
        {Typo::mono(), 1.3, 11 * 1.3, FontWeight::regular, FontDesign::monospaced},
        {Typo::style(TextStyle::callout), 1.3, 12 * 1.3, FontWeight::regular, FontDesign::standard},
        // The ramp's weight comes through where the style names none.
        {Typo::style(TextStyle::headline), 1.0, 13, FontWeight::bold, FontDesign::standard},
        {Typo::style(TextStyle::headline, FontWeight::light, FontDesign::serif), 2, 26,
         FontWeight::light, FontDesign::serif},
    };
    for (const Case& c : cases) {
        const auto font = typography::font(c.typo, c.scale, AppLook::quellmark);
        EXPECT_DOUBLE_EQ(font.pointSize, c.size);
        EXPECT_EQ(font.weight, c.weight);
        EXPECT_EQ(font.design, c.design);
    }
}

TEST(TypographyTests, StylesAreEqualByCaseAndPartsAndHashAlike) {
    EXPECT_EQ(Typo::style(TextStyle::body, FontWeight::bold),
              Typo::style(TextStyle::body, FontWeight::bold));
    EXPECT_NE(Typo::style(TextStyle::body, FontWeight::bold), Typo::style(TextStyle::body));
    EXPECT_NE(Typo::style(TextStyle::body, std::nullopt, FontDesign::monospaced),
              Typo::style(TextStyle::body));
    // Same parts, different case.
    EXPECT_NE(Typo::body(), Typo::style(TextStyle::body));
    const std::unordered_set<Typo, TypoHash> set{
        Typo::body(), Typo::body(), Typo::style(TextStyle::body), Typo::mono(),
        Typo::style(TextStyle::body)};
    EXPECT_EQ(set.size(), 3U);
}

}  // namespace
}  // namespace quellmark
