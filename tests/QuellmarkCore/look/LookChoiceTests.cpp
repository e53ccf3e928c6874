#include <gtest/gtest.h>

#include "QuellmarkCore/look/LookChoice.hpp"

namespace quellmark {
namespace {

TEST(AppLookTests, StoredWordsGiveOnlyExactRawValues) {
    EXPECT_EQ(app_look::fromStored(std::nullopt), std::nullopt);
    EXPECT_EQ(app_look::fromStored(std::string()), std::nullopt);
    EXPECT_EQ(app_look::fromStored(std::string("Classic")), std::nullopt);
    EXPECT_EQ(app_look::fromStored(std::string("custom")), std::nullopt);
    EXPECT_EQ(app_look::fromStored(std::string("quellmark")), AppLook::quellmark);
    EXPECT_EQ(app_look::fromStored(std::string("classic")), AppLook::classic);
    EXPECT_EQ(app_look::storageKey, "appLook");
}

TEST(LookChoiceTests, ChoiceOfTheStoredPairAndItsLook) {
    EXPECT_EQ(look_choice::fromStored(AppLook::classic, true), LookChoice::classic);
    EXPECT_EQ(look_choice::fromStored(AppLook::classic, false), LookChoice::classic);
    EXPECT_EQ(look_choice::fromStored(AppLook::quellmark, true), LookChoice::custom);
    EXPECT_EQ(look_choice::fromStored(AppLook::quellmark, false), LookChoice::quellmark);
    for (const LookChoice choice : allCases<LookChoice>()) {
        EXPECT_EQ(look_choice::fromStored(look_choice::look(choice), look_choice::usesCustom(choice)),
                  choice);
    }
    EXPECT_EQ(look_choice::look(LookChoice::custom), AppLook::quellmark);
    EXPECT_EQ(look_choice::displayName(LookChoice::quellmark), "Quellmark");
    EXPECT_EQ(look_choice::summary(LookChoice::classic), app_look::summary(AppLook::classic));
}

TEST(LookChoiceTests, AppearanceNames) {
    EXPECT_EQ(appKitAppearanceName(AppearanceChoice::followSystem), std::nullopt);
    EXPECT_EQ(appKitAppearanceName(AppearanceChoice::light), "NSAppearanceNameAqua");
    EXPECT_EQ(appKitAppearanceName(AppearanceChoice::dark), "NSAppearanceNameDarkAqua");
}

TEST(LookIntroductionTests, SettleTable) {
    using look_introduction::Settlement;
    using look_introduction::Situation;
    struct Case {
        Situation situation;
        Settlement expected;
    };
    const Case cases[] = {
        // A stored look is kept, whoever the user is.
        {{"quellmark", true, false}, {AppLook::quellmark, false, false}},
        {{"classic", false, false}, {AppLook::classic, false, false}},
        // "custom" is no built-in look: it counts as nothing stored.
        {{"custom", true, false}, {AppLook::classic, true, true}},
        {{"custom", false, false}, {AppLook::quellmark, false, false}},
        {{std::nullopt, false, true}, {AppLook::classic, true, true}},
        {{std::nullopt, true, false}, {AppLook::classic, true, true}},
        {{std::nullopt, false, false}, {AppLook::quellmark, false, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(look_introduction::settle(c.situation), c.expected)
            << c.situation.stored.value_or("<none>") << " " << c.situation.returningInstall << " "
            << c.situation.welcomeSuppressed;
    }
}

TEST(LookIntroductionTests, NoticeShownAndEnded) {
    EXPECT_TRUE(look_introduction::showsNotice(true, AppLook::classic));
    EXPECT_FALSE(look_introduction::showsNotice(true, AppLook::quellmark));
    EXPECT_FALSE(look_introduction::showsNotice(false, AppLook::classic));
    EXPECT_TRUE(look_introduction::choosingEndsNotice(true, AppLook::quellmark));
    EXPECT_FALSE(look_introduction::choosingEndsNotice(true, AppLook::classic));
    EXPECT_FALSE(look_introduction::choosingEndsNotice(false, AppLook::quellmark));
}

}  // namespace
}  // namespace quellmark
