#include <gtest/gtest.h>

#include <string>

#include "QuellmarkCore/look/CustomLook.hpp"

namespace quellmark {
namespace {

const char* const customLookRecord = R"({
  "version": %VERSION%,
  "dark": {"seeds": {"ground": "0B2237", "sidebar": "081C2E", "ink": "EAF4F6",
                     "accent": "1FD1C1", "band": "%BAND%"},
           "overrides": {"ink": "FF0000", "bandInk": "FF0000", "nonsense": "FF0000",
                         "link": "12345680", "selection": "1FD1C133", "raised": 7,
                         "hover": "#GG0000", "ink2": "#AABBCC"}},
  "light": {"seeds": {"ground": "F2F7F8", "sidebar": "E4EDF0", "ink": "0B2237",
                      "accent": "1FD1C1", "band": "0E2C42"}},
  "style": {"sectionTitles": "plain", "topBar": "MatchWindow"},
  "extra": [1, 2, 3]
})";

std::string customLookText(std::string version, std::string band = "0E2C42") {
    std::string text = customLookRecord;
    text.replace(text.find("%VERSION%"), 9, version);
    text.replace(text.find("%BAND%"), 6, band);
    return text;
}

std::optional<CustomLook> readCustomLook(const std::string& text) {
    return CustomLook::fromStored(std::string_view(text));
}

TEST(CustomLookTests, ReadsARecordAndSkipsWhatItMayNotHold) {
    const auto look = readCustomLook(customLookText("1"));
    ASSERT_TRUE(look);
    // Seed roles, following roles, unknown words, non-strings and unreadable colours are dropped.
    const LookColors expected{
        {LookRole::ink2, LookColor::fromHex(0xAABBCC)},
        {LookRole::link, LookColor::fromHex(0x123456)},  // opaque: not a translucent role
        {LookRole::selection, LookColor::fromHex(0x1FD1C1, 0x33 / 255.0)},
    };
    EXPECT_EQ(look->dark.overrides(), expected);
    EXPECT_TRUE(look->light.overrides().empty());
    EXPECT_EQ(look->style, (CustomLook::Style{SectionTitles::plain, TopBar::ownColor,
                                              SourceDots::colored}));
    EXPECT_EQ(look->dark.seeds, CustomLook::quellmark().dark.seeds);
    EXPECT_EQ(look->light.seeds, CustomLook::quellmark().light.seeds);
    EXPECT_EQ(look->preset(), std::nullopt);  // it has overrides
}

TEST(CustomLookTests, VersionMustBeTheWholeNumberOne) {
    struct Case {
        const char* version;
        bool reads;
    };
    const Case cases[] = {{"1", true},      {"1.0", true},  {"2", false},     {"0", false},
                          {"-1", false},    {"1.5", false}, {"\"1\"", false}, {"true", false},
                          {"null", false},  {"1e300", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(readCustomLook(customLookText(c.version)).has_value(), c.reads) << c.version;
    }
    std::string missing = customLookText("1");
    missing.replace(missing.find("\"version\""), 10, "\"versio\"");
    EXPECT_FALSE(readCustomLook(missing));
}

TEST(CustomLookTests, OneBadSeedCostsTheWholeRecord) {
    // An alpha pair in a seed is ignored: the seed reads opaque.
    const auto eight = readCustomLook(customLookText("1", "0E2C4280"));
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight->dark.seeds.band(), LookColor::fromHex(0x0E2C42));
    for (const char* band : {"0E2C4", "0E2C42 ", "XYZXYZ", "\" + \""}) {
        EXPECT_FALSE(readCustomLook(customLookText("1", band))) << band;
    }
    std::string noLight = customLookText("1");
    noLight.replace(noLight.find("\"light\""), 7, "\"lite\"");
    EXPECT_FALSE(readCustomLook(noLight));
}

TEST(CustomLookTests, RefusesBadDataAndLongerThanTheLimit) {
    EXPECT_FALSE(CustomLook::fromStored(std::nullopt));
    EXPECT_FALSE(readCustomLook(""));
    EXPECT_FALSE(readCustomLook("[]"));
    EXPECT_FALSE(readCustomLook("{\"version\": 1"));
    EXPECT_FALSE(readCustomLook("null"));

    // Pad the object with white space to exactly the limit: still read; one byte more is not.
    std::string text = customLookText("1");
    const auto closing = text.rfind('}');
    ASSERT_LT(text.size(), CustomLook::maximumStoredSize);
    text.insert(closing, CustomLook::maximumStoredSize - text.size(), ' ');
    ASSERT_EQ(text.size(), 16384u);
    EXPECT_TRUE(readCustomLook(text));
    text.insert(closing, 1, ' ');
    EXPECT_FALSE(readCustomLook(text));
}

TEST(CustomLookTests, WritesSortedCompactJsonThatReadsBackEqual) {
    CustomLook look = CustomLook::presetLook(CustomLook::Preset::dusk);
    look.style = {SectionTitles::plain, TopBar::matchWindow, SourceDots::oneColor};
    look.light.setOverride(LookRole::hairline, LookColor{0.3, 0.2, 0.1, 0.33});
    look.dark.setOverride(LookRole::danger, LookColor{0.91, 0.1, 0.1, 0.5});
    const std::string stored = look.stored();
    EXPECT_EQ(stored.find(' '), std::string::npos);
    EXPECT_EQ(stored.rfind("{\"dark\":{\"overrides\":{\"danger\":\"E81A1A\"},\"seeds\":{\"accent\":", 0),
              0u);
    EXPECT_NE(stored.find("\"hairline\":\"4D331A54\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"version\":1}"), std::string::npos) << stored;
    EXPECT_EQ(readCustomLook(stored), look);

    for (const auto preset : allCases<CustomLook::Preset>()) {
        const CustomLook presetLook = CustomLook::presetLook(preset);
        EXPECT_EQ(readCustomLook(presetLook.stored()), presetLook);
        EXPECT_NE(presetLook.stored().find("\"overrides\":{}"), std::string::npos);
        EXPECT_EQ(presetLook.preset(), preset);
    }
}

TEST(CustomLookTests, SeedsAndOverridesKeepTheirInvariants) {
    CustomLook look = CustomLook::quellmark();
    look.dark.seeds.setGround(LookColor{0.1, 0.2, 0.3, 0.5});
    EXPECT_EQ(look.dark.seeds.ground(), (LookColor{26 / 255.0, 51 / 255.0, 77 / 255.0, 1}));

    look.light.setOverrides({{LookRole::vesk, LookColor{1, 0, 0, 1}},
                             {LookRole::bandInk2, LookColor{1, 0, 0, 1}},
                             {LookRole::bandGlow, LookColor{1, 0, 0, 0.3}},
                             {LookRole::attention, LookColor{1, 0, 0, 0.3}}});
    const LookColors expected{{LookRole::bandGlow, LookColor{1, 0, 0, 77 / 255.0}},
                              {LookRole::attention, LookColor{1, 0, 0, 1}}};
    EXPECT_EQ(look.light.overrides(), expected);

    // The preset ignores style but not overrides.
    CustomLook sand = CustomLook::presetLook(CustomLook::Preset::sand);
    sand.style = {SectionTitles::plain, TopBar::matchWindow, SourceDots::oneColor};
    EXPECT_EQ(sand.preset(), CustomLook::Preset::sand);
    sand[LookAppearance::light].setOverride(LookRole::link, LookColor{0, 0, 0, 1});
    EXPECT_EQ(sand.preset(), std::nullopt);
    sand[LookAppearance::light].removeOverride(LookRole::link);
    EXPECT_EQ(sand.preset(), CustomLook::Preset::sand);
    EXPECT_EQ(look.preset(), std::nullopt);  // its dark ground is no preset's
}

}  // namespace
}  // namespace quellmark
