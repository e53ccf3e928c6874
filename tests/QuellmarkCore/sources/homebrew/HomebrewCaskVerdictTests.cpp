#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

}  // namespace
}  // namespace quellmark
