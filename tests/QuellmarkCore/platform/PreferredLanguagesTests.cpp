#include "QuellmarkCore/platform/PreferredLanguages.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

using List = std::vector<std::string>;

TEST(PreferredLanguagesTest, TheLocaleEnvironmentGivesTagsMostPreferredFirst) {
    using preferred_languages::fromEnvironment;
    EXPECT_EQ(fromEnvironment("de_CH:fr::de_CH", "", "", "en_US.UTF-8"), (List{"de-CH", "fr"}))
        << "LANGUAGE wins, empty and repeated entries dropped";
    EXPECT_EQ(fromEnvironment("", "pt_BR.UTF-8@latin", "de_DE", "en_US"), List{"pt-BR"});
    EXPECT_EQ(fromEnvironment("", "", "de_DE.UTF-8", "en_US"), List{"de-DE"});
    EXPECT_EQ(fromEnvironment("", "", "", "C.UTF-8"), List{"en"});
    EXPECT_EQ(fromEnvironment("", "", "", ""), List{"en"});
}

}  // namespace
}  // namespace quellmark
