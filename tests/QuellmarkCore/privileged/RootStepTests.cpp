// Root step budgets, the wait for a whole batch, and the step line the timer reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuellmarkCore/privileged/PrivilegedSwapWire.hpp"
#include "QuellmarkCore/privileged/RootStep.hpp"

namespace quellmark {
namespace {

TEST(RootStepLineParse, AcceptsOnlyLinesThatStayInTheWorkRoot) {
    struct Case {
        std::string line;
        std::optional<RootStepLine> parsed;
    };
    const std::vector<Case> cases = {
        {"QUELLMARK_STEP com.example.App copy-archive quellmark.AbCd1234",
         RootStepLine{"com.example.App", "copy-archive", "quellmark.AbCd1234"}},
        {"QUELLMARK_STEP My App Beta open-archive w", RootStepLine{"My App Beta", "open-archive", "w"}},
        {"QUELLMARK_STEP com.x not-a-step w", RootStepLine{"com.x", "not-a-step", "w"}},
        {"QUELLMARK_STEP", std::nullopt},
        {"QUELLMARK_STEP ", std::nullopt},
        {"QUELLMARK_STEP copy-archive w", std::nullopt},
        {"QUELLMARK_STEP  copy-archive w", std::nullopt},  // empty bundle id
        {"QUELLMARK_STEP com.x copy-archive ..", std::nullopt},
        {"QUELLMARK_STEP com.x copy-archive .", std::nullopt},
        {"QUELLMARK_STEP com.x copy-archive a/b", std::nullopt},
        {"QUELLMARK_STEP com.x copy-archive ", std::nullopt},
        {"QUELLMARK_STEPX com.x copy-archive w", std::nullopt},
        {"QUELLMARK_OK com.x", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RootStepLine::parse(c.line), c.parsed) << c.line;
    }
    // Two spaces inside the bundle id are kept as an empty field between them.
    EXPECT_EQ(RootStepLine::parse("QUELLMARK_STEP a  b verify-stage w")->bundleID, "a  b");
}

TEST(RootStepBudget, SecondsSentencesAndBatchWait) {
    EXPECT_DOUBLE_EQ(root_step::seconds(RootStep::verifyStage, 500'000'000), 495);
    EXPECT_DOUBLE_EQ(root_step::seconds(RootStep::verifyStage, -7), 360);
    for (const auto step : root_step::allCases) {
        EXPECT_EQ(root_step::fromRawValue(root_step::rawValue(step)), step);
    }
    EXPECT_EQ(root_step::fromRawValue("Copy-Archive"), std::nullopt);

    EXPECT_EQ(root_step::sentence(RootStep::copyArchive, 119),
              "Copying the download as an administrator took longer than 1 minute, so Quellmark "
              "stopped the update");
    EXPECT_EQ(root_step::sentence(RootStep::versionAndJournal, 150),
              "Recording the swap before it happens took longer than 2 minutes, so Quellmark "
              "stopped the update");

    const auto swapOf = [](std::optional<std::int64_t> bytes) {
        PrivilegedSwapWire::Swap swap;
        swap.payloadBytes = bytes;
        return PrivilegedSwapWire::swap(swap);
    };
    const auto packageOf = [](std::optional<std::int64_t> bytes) {
        PrivilegedSwapWire::Package package;
        package.payloadBytes = bytes;
        return PrivilegedSwapWire::pkg(package);
    };
    EXPECT_EQ(root_step::replyWaitSeconds({}), 3600);
    EXPECT_EQ(root_step::replyWaitSeconds({swapOf(2'000'000'000)}), 4680);
    EXPECT_EQ(root_step::replyWaitSeconds({packageOf(std::nullopt)}), 3600);
    EXPECT_EQ(root_step::replyWaitSeconds({swapOf(std::nullopt), swapOf(0), swapOf(-1)}), 5280);
    // A fraction of a second rounds up to the next whole second.
    EXPECT_EQ(root_step::replyWaitSeconds({swapOf(std::nullopt), swapOf(std::nullopt),
                                           swapOf(std::nullopt), packageOf(1)}),
              5520 + 1);
}

}  // namespace
}  // namespace quellmark
