#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/models/HomebrewCaskVerdict.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {
namespace {

using nlohmann::json;

TEST(HomebrewCaskVerdictJson, OneKeyOverAnObjectHoldingTheText) {
    struct Case {
        HomebrewCaskVerdict verdict;
        const char* stored;
    };
    const std::vector<Case> cases = {
        {HomebrewCaskVerdict::cask("firefox"), R"({"cask": {"_0": "firefox"}})"},
        {HomebrewCaskVerdict::refused("channel-cask-missing:beta"),
         R"({"refused": {"_0": "channel-cask-missing:beta"}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json(c.verdict), json::parse(c.stored));
        EXPECT_EQ(json::parse(c.stored).get<HomebrewCaskVerdict>(), c.verdict);
    }
    EXPECT_EQ(json::parse(R"({"cask": {"_0": "firefox"}, "note": 1})").get<HomebrewCaskVerdict>(),
              HomebrewCaskVerdict::cask("firefox"));
    EXPECT_NE(HomebrewCaskVerdict::cask("x"), HomebrewCaskVerdict::refused("x"));
}

TEST(HomebrewCaskVerdictJson, AnyOtherShapeFails) {
    for (const char* text : {R"({})", R"({"cask": {"_0": "a"}, "refused": {"_0": "b"}})"}) {
        try {
            (void)json::parse(text).get<HomebrewCaskVerdict>();
            ADD_FAILURE() << text;
        } catch (const JsonDecodeError& error) {
            EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.") << text;
        }
    }
    for (const char* text : {R"({"cask": {}})", R"({"cask": {"_0": 5}})", R"({"cask": "firefox"})",
                             R"("firefox")", R"({"refused": null})"}) {
        EXPECT_THROW((void)json::parse(text).get<HomebrewCaskVerdict>(), JsonDecodeError) << text;
    }
}

TEST(HomebrewCaskVerdictFromMatch, TokenThenRefusalThenNoCandidate) {
    struct Case {
        CaskMatch match;
        HomebrewCaskVerdict verdict;
    };
    const std::vector<Case> cases = {
        // The branch is not stored; a token wins over a refusal.
        {{"firefox@beta", CaskMatchBranch::channelFile, std::nullopt},
         HomebrewCaskVerdict::cask("firefox@beta")},
        {{"tool", std::nullopt, "ambiguous"}, HomebrewCaskVerdict::cask("tool")},
        {{std::nullopt, std::nullopt, "other-generation:tool@5"},
         HomebrewCaskVerdict::refused("other-generation:tool@5")},
        {{}, HomebrewCaskVerdict::refused("no-candidate")},
    };
    for (const auto& c : cases) {
        const HomebrewCaskVerdict verdict(c.match);
        EXPECT_EQ(verdict, c.verdict);
        EXPECT_EQ(json(verdict).get<HomebrewCaskVerdict>(), c.verdict);
    }
    EXPECT_EQ(json(HomebrewCaskVerdict(CaskMatch{"tool", CaskMatchBranch::fileName, {}})),
              json::parse(R"({"cask": {"_0": "tool"}})"));
}

TEST(HomebrewCaskVerdictEvidence, OnlyAMissingChannelCaskOverrulesTheRecord) {
    using Evidence = HomebrewCaskVerdict::Evidence;
    const auto channel = [](std::string text) {
        return Evidence{Evidence::UnpublishedChannel{std::move(text)}};
    };
    struct Case {
        HomebrewCaskVerdict verdict;
        std::optional<Evidence> evidence;
    };
    const std::vector<Case> cases = {
        {HomebrewCaskVerdict::refused("channel-cask-missing:esr"), channel("esr")},
        {HomebrewCaskVerdict::refused("channel-cask-missing:"), channel("")},
        {HomebrewCaskVerdict::refused("channel-cask-missing:a:b"), channel("a:b")},
        {HomebrewCaskVerdict::refused("other-generation:tool@5"), std::nullopt},
        {HomebrewCaskVerdict::refused("channel-cask-missing"), std::nullopt},
        {HomebrewCaskVerdict::refused("x-channel-cask-missing:beta"), std::nullopt},
        {HomebrewCaskVerdict::cask("channel-cask-missing:beta"), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.verdict.evidenceAgainstTheRecord(), c.evidence) << json(c.verdict).dump();
    }
}

}  // namespace
}  // namespace quellmark
