#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "QuellmarkCore/look/LookColor.hpp"

namespace quellmark {
namespace {

TEST(LookColorTests, HexStringTable) {
    const LookColor navy = LookColor::fromHex(0x0B2237);
    struct Case {
        const char* text;
        std::optional<LookColor> expected;
    };
    const Case cases[] = {
        {"#0b2237", navy},
        {"0B2237", navy},
        {"0B223780", navy.withAlpha(128 / 255.0)},
        {"#0B223780", navy.withAlpha(128 / 255.0)},
        {"0B2237FF", navy},
        {"0B223", std::nullopt},
        {"#0B22370", std::nullopt},
        {"0B2237 ", std::nullopt},
        {" 0B2237", std::nullopt},
        {"##0B2237", std::nullopt},
        {"0G2237", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"0B22\xC3\xA9", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LookColor::fromHexString(c.text), c.expected) << c.text;
    }
    // Alpha is exactly 1 for six digits and for FF, and FF writes back as six digits.
    EXPECT_EQ(LookColor::fromHexString("0B2237")->alpha, 1.0);
    EXPECT_EQ(LookColor::fromHexString("0b2237ff")->hexString(), "0B2237");
}

TEST(LookColorTests, HexStringWritesBytesHalfAwayFromZero) {
    EXPECT_EQ((LookColor{1, 0.5, 0, 1}).hexString(), "FF8000");
    EXPECT_EQ((LookColor{1, 0.5, 0, 0.5}).hexString(), "FF800080");
    EXPECT_EQ((LookColor{1, 0.5, 0, 0.999}).hexString(), "FF8000");
    EXPECT_EQ((LookColor{1, 0.5, 0, 0.997}).hexString(), "FF8000FE");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ((LookColor{-0.5, 1.7, nan, 1}).hexString(), "00FF00");
    EXPECT_EQ(LookColor::fromHex(0xFFAB1234).hex(), 0xAB1234u);
    EXPECT_EQ(LookColor::fromHex(0x123456).hex(), LookColor::fromHex(0x123456, 0.2).hex());
}

TEST(LookColorTests, BlendsAndLuminance) {
    const LookColor red{1, 0, 0, 1};
    const LookColor base{0.2, 0.4, 0.6, 0.3};
    EXPECT_EQ(red.over(base), red);
    EXPECT_EQ(red.withAlpha(0).over(base), (LookColor{0.2, 0.4, 0.6, 1}));
    EXPECT_EQ(red.mixed(base, 0), red);
    const LookColor whole = red.mixed(base, 1);
    EXPECT_DOUBLE_EQ(whole.red, base.red);
    EXPECT_DOUBLE_EQ(whole.green, base.green);
    EXPECT_DOUBLE_EQ(whole.blue, base.blue);
    EXPECT_DOUBLE_EQ(whole.alpha, base.alpha);
    const LookColor beyond = red.mixed(LookColor{0, 0, 0, 1}, 2);  // t is not clamped
    EXPECT_DOUBLE_EQ(beyond.red, -1);

    EXPECT_DOUBLE_EQ((LookColor{1, 1, 1, 1}).relativeLuminance(), 1);
    EXPECT_DOUBLE_EQ((LookColor{0, 0, 0, 1}).relativeLuminance(), 0);
    EXPECT_DOUBLE_EQ(red.relativeLuminance(), 0.2126);
    // The WCAG 2.0 threshold 0.03928, not the sRGB 0.04045: 0.04 already takes the power curve.
    EXPECT_DOUBLE_EQ((LookColor{0, 0.035, 0, 1}).relativeLuminance(), 0.7152 * 0.035 / 12.92);
    EXPECT_DOUBLE_EQ((LookColor{0, 0.04, 0, 1}).relativeLuminance(),
                     0.7152 * std::pow((0.04 + 0.055) / 1.055, 2.4));
}

TEST(LookColorTests, EqualColoursHashAlikeWhateverTheSignOfZero) {
    EXPECT_EQ((LookColor{0.0, 0.5, 0, 1}), (LookColor{-0.0, 0.5, 0, 1}));
    EXPECT_EQ(LookColorHash{}(LookColor{0.0, 0.5, 0, 1}), LookColorHash{}(LookColor{-0.0, 0.5, 0, 1}));
}

}  // namespace
}  // namespace quellmark
