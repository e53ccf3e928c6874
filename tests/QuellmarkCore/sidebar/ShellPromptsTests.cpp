#include "QuellmarkCore/sidebar/ShellPrompts.hpp"

#include <gtest/gtest.h>

#include "QuellmarkCore/models/IdentifierChange.hpp"

namespace quellmark {
namespace {

TEST(ShellPrompts, CoverageConfirmationCountsAndAddsTheLeftOutNote) {
    EXPECT_EQ(shell_prompts::coverageTitle(3), "Request coverage for 3 apps?");
    EXPECT_EQ(shell_prompts::coverageTitle(1), "Request coverage for 1 app?");
    const std::string plain = shell_prompts::coverageMessage(std::nullopt);
    EXPECT_TRUE(plain.starts_with("A request goes to the developer's queue"));
    EXPECT_TRUE(plain.ends_with("or the apps Quellmark already covers."));
    EXPECT_EQ(shell_prompts::coverageMessage(std::string("Two are left out.")),
              plain + " Two are left out.");
    EXPECT_EQ(shell_prompts::coverageMessage(std::string()), plain);
}

TEST(ShellPrompts, DeveloperChangeNamesTheTeamsOnlyWhenKnown) {
    const std::string warning =
        "\n\nDevelopers do change signing teams, and this is also what a tampered download "
        "looks like. Install only if you expected it.";
    EXPECT_EQ(shell_prompts::identityMessage("Alpha", shell_prompts::TeamSwitch{"OLD1", "NEW2"}),
              "Alpha on your Mac is signed by team OLD1, and the new build is signed by NEW2." +
                  warning);
    EXPECT_EQ(shell_prompts::identityMessage("Alpha", std::nullopt),
              "The new build of Alpha is signed by a different developer than the copy on your "
              "Mac." + warning);
}

TEST(ShellPrompts, IdentifierReviewHasAMessageOnlyWhileTheEngineWaits) {
    EXPECT_FALSE(shell_prompts::identifierMessage("Alpha", std::nullopt));
    EXPECT_EQ(shell_prompts::identifierMessage(
                  "Alpha", shell_prompts::IdentifierDecision{"com.a", "com.b", "TEAM"}),
              IdentifierChange::reviewBody("Alpha", "com.a", "com.b", "TEAM"));
}

}  // namespace
}  // namespace quellmark
