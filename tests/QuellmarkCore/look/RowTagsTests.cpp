#include "QuellmarkCore/look/ProgressStrips.hpp"
#include "QuellmarkCore/look/RowTags.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quellmark {
namespace {

TEST(VersionTransitionTest, FormsShedTheDetailFirstThenTheSourceVersion) {
    using version_transition::Form;
    using version_transition::Line;
    EXPECT_EQ(version_transition::forms(false), (std::vector<Form>{{true, true}}));
    const auto forms = version_transition::forms(true);
    ASSERT_EQ(forms.size(), 3U);
    const std::optional<std::string> size = "12 MB";
    EXPECT_EQ(version_transition::line("1.2", "1.3", size, forms[0]), (Line{"1.2", "1.3", "12 MB"}));
    EXPECT_EQ(version_transition::line("1.2", "1.3", size, forms[1]),
              (Line{"1.2", "1.3", std::nullopt}));
    EXPECT_EQ(version_transition::line("1.2", "1.3", size, forms[2]),
              (Line{std::nullopt, "1.3", std::nullopt}));
    // An empty source reads "Unknown"; an empty target stays empty; no detail, no dot.
    EXPECT_EQ(version_transition::line("", "", std::nullopt, forms[0]),
              (Line{"Unknown", "", std::nullopt}));
}

TEST(RowTagTest, InksFollowTheLook) {
    EXPECT_EQ(row_tag::secondaryInk(AppLook::quellmark), Ink{LookRole::ink2});
    EXPECT_EQ(row_tag::secondaryInk(AppLook::classic), Ink{InkLevel::secondary});
    EXPECT_EQ(row_tag::linkInk(AppLook::quellmark), Ink{LookRole::link});
    EXPECT_EQ(row_tag::linkInk(AppLook::classic), std::nullopt);
}

TEST(ProgressStripTest, ShowsTheLookBarOnlyForKnownAmountsUnderQuellmark) {
    using progress_strip::Shown;
    EXPECT_EQ(progress_strip::shown(AppLook::quellmark, std::nullopt),
              (Shown{true, false, LookRole::vesk}));
    EXPECT_EQ(progress_strip::shown(AppLook::quellmark, 0.5), (Shown{false, true, LookRole::vesk}));
    EXPECT_EQ(progress_strip::shown(AppLook::classic, 0.5), (Shown{true, false, std::nullopt}));
    EXPECT_EQ(progress_strip::shown(AppLook::classic, std::nullopt),
              (Shown{true, false, std::nullopt}));
}

TEST(ProgressStripTest, SpokenValueAndFillWidth) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(progress_strip::spokenValue(0.999), "99 percent");
    EXPECT_EQ(progress_strip::spokenValue(0.0), "0 percent");
    EXPECT_EQ(progress_strip::spokenValue(std::nullopt), "Working, size unknown");
    EXPECT_EQ(progress_strip::spokenValue(nan), "Working, size unknown");
    EXPECT_EQ(progress_strip::spokenValue(infinity), "Working, size unknown");
    EXPECT_EQ(progress_strip::spokenValue(1e300), "1000000000000000 percent");

    struct Case {
        double fraction;
        double fill;
    };
    for (const auto& c : std::vector<Case>{
             {0.001, 4}, {0, 0}, {1.7, 170}, {-0.3, 0}, {0.5, 85}, {nan, 0}}) {
        SCOPED_TRACE(c.fraction);
        EXPECT_DOUBLE_EQ(progress_strip::fillWidth(170, c.fraction), c.fill);
    }
}

}  // namespace
}  // namespace quellmark
