#include <gtest/gtest.h>

#include <cmath>

#include "QuellmarkCore/look/LookButtons.hpp"
#include "QuellmarkCore/look/LookSurfaces.hpp"

namespace quellmark {
namespace {

TEST(LookSurfacesTests, GradientRunsAlongTheBandsAngle) {
    const auto points = look_surface::gradientPoints(800, 120);
    EXPECT_NEAR(points.start.x, 0.46313, 1e-5);
    EXPECT_NEAR(points.start.y, -0.65628, 1e-5);
    EXPECT_NEAR(points.end.x, 0.55899, 1e-5);
    EXPECT_NEAR(points.end.y, 2.35005, 1e-5);
    for (const auto& [w, h] : {std::pair{0.0, 120.0}, std::pair{800.0, 0.0},
                               std::pair{-1.0, 5.0}, std::pair{std::nan(""), 5.0}}) {
        const auto flat = look_surface::gradientPoints(w, h);
        EXPECT_EQ(flat.start, (look_surface::UnitPoint{0.5, 0}));
        EXPECT_EQ(flat.end, (look_surface::UnitPoint{0.5, 1}));
    }
}

TEST(LookSurfacesTests, GlowSitsPastTheTopTrailingCorner) {
    const auto glow = look_surface::glow();
    EXPECT_DOUBLE_EQ(glow.centreFromTrailing, 110);
    EXPECT_DOUBLE_EQ(glow.centreFromTop, 40);
    EXPECT_DOUBLE_EQ(glow.width, 460);
    EXPECT_DOUBLE_EQ(glow.height, 360);
    EXPECT_NEAR(glow.radius, 325.2691193458119, 1e-9);
}

TEST(LookSurfacesTests, SurfacesStepAsideUnderClassic) {
    EXPECT_EQ(look_surface::fill(AppLook::quellmark, LookRole::sidebar), LookRole::sidebar);
    EXPECT_EQ(look_surface::fill(AppLook::classic, LookRole::sidebar), std::nullopt);
    EXPECT_EQ(look_surface::cardBorder(AppLook::quellmark), LookRole::hairline);
    EXPECT_EQ(look_surface::cardBorder(AppLook::classic), std::nullopt);
    EXPECT_EQ(look_surface::bandOpacity(AppLook::classic), 0);
    EXPECT_TRUE(look_surface::hidesToolbarBackground(AppLook::quellmark));
    EXPECT_FALSE(look_surface::hidesToolbarBackground(AppLook::classic));
}

TEST(LookSurfacesTests, BandContentTakesTheBandsSideUnderQuellmarkOnly) {
    const LookDrawn::Value builtIn(1, std::nullopt);
    EXPECT_EQ(look_surface::bandContentSide(AppLook::quellmark, LookAppearance::light, builtIn),
              LookAppearance::dark);
    EXPECT_EQ(look_surface::bandContentSide(AppLook::classic, LookAppearance::light, builtIn),
              LookAppearance::light);
    LookDrawn::Value lightBand = builtIn;
    lightBand.bandOnDark = LookAppearance::light;
    lightBand.bandOnLight = LookAppearance::light;
    for (const auto window : {LookAppearance::dark, LookAppearance::light}) {
        EXPECT_EQ(look_surface::bandContentSide(AppLook::quellmark, window, lightBand),
                  LookAppearance::light);
    }
}

TEST(LookButtonsTests, FacesFollowKindDefaultActionAndRole) {
    using look_button::Face;
    using look_button::Fill;
    EXPECT_EQ(look_button::fill(LookButtonKind::prominent, false), Fill::vesk);
    EXPECT_EQ(look_button::fill(LookButtonKind::rowPrimary, false), Fill::vesk);
    EXPECT_EQ(look_button::fill(LookButtonKind::automatic, true), Fill::vesk);
    EXPECT_EQ(look_button::fill(LookButtonKind::automatic, false), Fill::hover);
    EXPECT_EQ(look_button::fill(LookButtonKind::bordered, false), Fill::hover);
    EXPECT_EQ(look_button::face(Fill::vesk, false),
              (Face{LookRole::vesk, LookRole::veskInk, std::nullopt}));
    EXPECT_EQ(look_button::face(Fill::vesk, true), look_button::face(Fill::vesk, false));
    EXPECT_EQ(look_button::face(Fill::hover, false),
              (Face{LookRole::hover, LookRole::ink, LookRole::hairline}));
    EXPECT_EQ(look_button::face(Fill::hover, true),
              (Face{LookRole::hover, LookRole::danger, LookRole::hairline}));
    EXPECT_EQ(look_button::classicStyle(LookButtonKind::rowPrimary),
              look_button::SystemStyle::bordered);
    EXPECT_EQ(look_button::classicStyle(LookButtonKind::prominent),
              look_button::SystemStyle::borderedProminent);
    EXPECT_EQ(look_button::opacity(false, true), 0.45);
    EXPECT_EQ(look_button::opacity(false, false), 0.45);
    EXPECT_EQ(look_button::opacity(true, true), 0.78);
    EXPECT_EQ(look_button::opacity(true, false), 1);
}

TEST(LookButtonsTests, LabelsFollowTheLookAndItsStyle) {
    using look_label::SectionLabel;
    CustomLook::Style plain;
    plain.sectionTitles = SectionTitles::plain;
    const CustomLook::Style standard;
    EXPECT_EQ(look_label::sectionLabel(AppLook::quellmark, standard),
              (SectionLabel{true, 0.8, true, LookRole::ink3}));
    EXPECT_EQ(look_label::sectionLabel(AppLook::quellmark, plain),
              (SectionLabel{false, 0.5, true, LookRole::ink3}));
    EXPECT_EQ(look_label::sectionLabel(AppLook::classic, standard), SectionLabel{});
    EXPECT_FALSE(look_label::badgeIncreased(true, AppLook::quellmark));
    EXPECT_TRUE(look_label::badgeIncreased(true, AppLook::classic));
    EXPECT_FALSE(look_label::badgeIncreased(false, AppLook::classic));
    EXPECT_TRUE(look_label::monospacedDigits(AppLook::quellmark));
    EXPECT_FALSE(look_label::monospacedDigits(AppLook::classic));
}

}  // namespace
}  // namespace quellmark

#include "QuellmarkCore/look/LookSymbols.hpp"

namespace quellmark {
namespace {

TEST(LookSymbolsTests, PagesSymbolsMapToThemeIconsWithStandInsForWarnings) {
    const auto warning = look_symbol::source("exclamationmark.triangle.fill");
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->themeName, "dialog-warning");
    EXPECT_EQ(warning->standard, StandardSymbol::warning);
    EXPECT_EQ(look_symbol::source("iphone")->themeName, "phone");
    EXPECT_EQ(look_symbol::source("chevron.right")->standard, StandardSymbol::forward);
    EXPECT_EQ(look_symbol::source("no.such.symbol"), std::nullopt);
    EXPECT_EQ(look_symbol::source(""), std::nullopt);
}

}  // namespace
}  // namespace quellmark
