#include "QuellmarkCore/sources/curated/CuratedRule.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <tuple>

namespace quellmark::testing {
namespace {

using Lenient = CuratedRule::Lenient<std::string>;
using LenientMap = CuratedRule::Lenient<CuratedFeed::ChipMap>;

TEST(CuratedRuleReaderTest, HttpsAddressesAreReadStrictlyAfterTrimming) {
    const std::pair<const char*, std::optional<std::string>> rows[] = {
        {"https://example.com/a.json", "https://example.com/a.json"},
        {"  \thttps://example.com/a.json\n", "https://example.com/a.json"},
        {"HTTPS://example.com/a", "https://example.com/a"},
        {"https://example.com/a%20b?q=1#top", "https://example.com/a%20b?q=1#top"},
        {"https://[::1]/a", "https://[::1]/a"},
        {"http://example.com/a", std::nullopt},
        {"ftp://example.com/a", std::nullopt},
        {"https:///a", std::nullopt},               // no host
        {"https:example.com/a", std::nullopt},      // no authority at all
        {"https://example.com/a b", std::nullopt},  // a blank inside is not repaired
        {"https://example.com/{x}", std::nullopt},  // nor a brace
        {"https://example.com/caf\xC3\xA9", std::nullopt},
        {"https://example.com/a%2", std::nullopt},  // a cut escape
        {"https://example.com/a#b#c", std::nullopt},
        {"https://example.com/[a]", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& [text, expected] : rows) {
        const auto url = CuratedRule::httpsAddress(text);
        EXPECT_EQ(url ? std::optional(url->string()) : std::nullopt, expected) << text;
    }
    EXPECT_FALSE(CuratedRule::httpsAddress(std::nullopt));
}

TEST(CuratedRuleReaderTest, TemplatesAreHttpsOnceTheirThreePlaceholdersAreFilled) {
    const std::pair<const char*, bool> rows[] = {
        {"https://example.com/{version}/{displayVersion}/mac{macOSMajor}.dmg", true},
        {"http://example.com/{version}/{displayVersion}/mac{macOSMajor}.dmg", false},
        {"https://example.com/{build}.dmg", false},    // a brace may not stand in an address
        {"https://example.com/{Version}.dmg", false},  // placeholders are case-sensitive
        {"https://{version}.example.com/a.dmg", true},
        {"{version}", false},
    };
    for (const auto& [templateText, https] : rows) {
        EXPECT_EQ(CuratedRule::isHTTPSOnceFilled(templateText), https) << templateText;
    }
}

TEST(CuratedRuleReaderTest, LenientReadersRefuseWrittenValuesTheyCannotUse) {
    const auto object = nlohmann::json::parse(R"({
        "padded": "  a b  ",
        "blank": " \t\n",
        "number": 5,
        "null": null,
        "secure": " https://example.com/feed.xml ",
        "plain": "http://example.com/feed.xml",
        "list": ["https://example.com"]
    })");
    const std::tuple<const char*, Lenient, Lenient> rows[] = {
        // key, lenientString, lenientHTTPS
        {"missing", {}, {}},
        {"null", {}, {}},
        {"padded", {"  a b  ", false}, {std::nullopt, true}},
        {"blank", {std::nullopt, true}, {std::nullopt, true}},
        {"number", {std::nullopt, true}, {std::nullopt, true}},
        {"list", {std::nullopt, true}, {std::nullopt, true}},
        {"secure",
         {" https://example.com/feed.xml ", false},
         {" https://example.com/feed.xml ", false}},
        {"plain", {"http://example.com/feed.xml", false}, {std::nullopt, true}},
    };
    for (const auto& [key, string, https] : rows) {
        EXPECT_EQ(CuratedRule::lenientString(object, key), string) << key;
        EXPECT_EQ(CuratedRule::lenientHTTPS(object, key), https) << key;
    }
    // Not an object at all: nothing is written in it.
    EXPECT_EQ(CuratedRule::lenientString(nlohmann::json::array(), "padded"), Lenient{});
}

TEST(CuratedRuleReaderTest, ChipMapsTakeOnlyChipKeysWithTextThatIsNotBlank) {
    const std::pair<const char*, LenientMap> rows[] = {
        {R"({})", {}},
        {R"({"m": null})", {}},
        {R"({"m": {"arm64": "a.b"}})", {CuratedFeed::ChipMap{{"arm64", "a.b"}}, false}},
        {R"({"m": {"arm64": "a", "x86_64": " b "}})",
         {CuratedFeed::ChipMap{{"arm64", "a"}, {"x86_64", " b "}}, false}},
        {R"({"m": {"universal": "a"}})", {std::nullopt, true}},
        {R"({"m": {"arm64": "a", "universal": "b"}})", {std::nullopt, true}},
        {R"({"m": {}})", {std::nullopt, true}},
        {R"({"m": {"arm64": "a", "x86_64": "  "}})", {std::nullopt, true}},
        {R"({"m": {"arm64": 5}})", {std::nullopt, true}},
        {R"({"m": {"arm64": null}})", {std::nullopt, true}},
        {R"({"m": "arm64"})", {std::nullopt, true}},
    };
    for (const auto& [text, expected] : rows) {
        EXPECT_EQ(CuratedRule::lenientChipMap(nlohmann::json::parse(text), "m"), expected) << text;
    }
    EXPECT_EQ(CuratedRule::chips(), (std::set<std::string, std::less<>>{"arm64", "x86_64"}));
}

TEST(CuratedRuleReaderTest, WholeNumbersAreUnsignedDigitsThatFitSixtyFourBits) {
    const std::pair<const char*, bool> rows[] = {
        {"5", true},
        {" \t5 ", true},
        {"9223372036854775807", true},
        {"9223372036854775808", false},
        {"+5", false},
        {"-5", false},
        {"5.0", false},
        {"", false},
        {"  ", false},
        {"5\n", false},       // line ends are not trimmed
        {"\xD9\xA5", false},  // an Arabic-Indic five is no ASCII digit
    };
    for (const auto& [text, whole] : rows) {
        EXPECT_EQ(CuratedRule::isWholeNumber(text), whole) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace quellmark::testing
