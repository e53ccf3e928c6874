#include <gtest/gtest.h>

#include "QuellmarkCore/sources/microsoft/MicrosoftChannelFollow.hpp"

namespace quellmark {
namespace {

TEST(MicrosoftChannelFollowTest, DisplayNamesFollowTheChannelIdentifier) {
    const std::vector<std::pair<std::optional<std::string_view>, std::string>> cases = {
        {std::nullopt, "Current Channel"},
        {"production", "Current Channel"},
        {"Current", "Current Channel"},
        {"Custom", "Current Channel"},
        {"insiderslow", "Current Channel (Preview)"},
        {"Preview", "Current Channel (Preview)"},
        {"InsiderFast", "Beta Channel"},
        {"Beta", "Beta Channel"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(MicrosoftChannelFollow::displayName(name), expected) << name.value_or("none");
    }
    EXPECT_EQ(MicrosoftChannelFollow::installSentence("Beta"),
              "Microsoft AutoUpdate installs this build once you choose Beta Channel under Update "
              "Channel in its settings");
}

}  // namespace
}  // namespace quellmark
