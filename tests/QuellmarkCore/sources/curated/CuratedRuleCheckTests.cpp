#include "QuellmarkCore/sources/curated/CuratedFeedError.hpp"
#include "QuellmarkCore/sources/curated/CuratedRule.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "tests/QuellmarkCore/sources/curated/GzipText.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <functional>

namespace quellmark::testing {
namespace {

using Check = CuratedFeed::Check;
using Found = std::optional<std::string>;

constexpr std::int64_t kFetchedGzipLimit = 4'194'304;

bool throwsBadRule(const std::function<void()>& rule) {
    try {
        rule();
    } catch (const CuratedFeedError& error) {
        return error == CuratedFeedError::badRule();
    }
    return false;
}

TEST(CuratedRuleCheckTest, PlainVersionsAndMacOSMajorsAreDigitsAndDots) {
    const std::pair<const char*, Found> plain[] = {
        {"13", "13"},
        {"10.15", "10.15"},
        {" 10.15.7\n", "10.15.7"},
        {"1.2.3.4", {}},
        {"10..15", {}},
        {"10.15.", {}},
        {"v10.15", {}},
        {"10.15 beta", {}},
        {"", {}},
        {"\xD9\xA1\xD9\xA4", {}},  // Arabic-Indic digits are not ASCII digits
    };
    for (const auto& [text, expected] : plain) {
        EXPECT_EQ(CuratedRule::plainVersion(text), expected) << text;
    }
    EXPECT_EQ(CuratedRule::plainVersion(std::nullopt), std::nullopt);

    const std::pair<const char*, Found> majors[] = {
        {"14.2.1", "14"}, {" 15 ", "15"}, {"11.0", "11"}, {"", {}}, {".5", {}}, {"x.5", {}},
    };
    for (const auto& [text, expected] : majors) {
        EXPECT_EQ(CuratedRule::macOSMajor(text), expected) << text;
    }
}

struct EvaluateRow {
    const char* name;
    Check check;
    std::string body;
    Found version;  // absent: the rule throws badRule
};

Check jsonPathCheck(const char* path) {
    return {.type = "json", .path = path};
}
Check patternCheck(const char* pattern) {
    return {.type = "regex", .pattern = pattern};
}

TEST(CuratedRuleCheckTest, EvaluateReadsADottedPathOrTheFirstGroupOne) {
    const std::string answer =
        R"({"release": {"version": " 4.2 ", "build": 42, "ratio": 2.5, "whole": 1.0,
            "stable": true, "tags": ["a"], "none": null}})";
    const EvaluateRow rows[] = {
        {"JsonText", jsonPathCheck("release.version"), answer, " 4.2 "},
        {"JsonDoubleDot", jsonPathCheck("release..version"), answer, " 4.2 "},
        {"JsonOuterDots", jsonPathCheck(".release.version."), answer, " 4.2 "},
        {"JsonInteger", jsonPathCheck("release.build"), answer, "42"},
        {"JsonFraction", jsonPathCheck("release.ratio"), answer, "2.5"},
        {"JsonWholeFraction", jsonPathCheck("release.whole"), answer, "1"},
        {"JsonTrue", jsonPathCheck("release.stable"), answer, "1"},
        {"JsonEmptyPath", jsonPathCheck(""), answer, {}},
        {"JsonOnlyDots", jsonPathCheck(".."), answer, {}},
        {"JsonMissingKey", jsonPathCheck("release.date"), answer, {}},
        {"JsonObject", jsonPathCheck("release"), answer, {}},
        {"JsonArray", jsonPathCheck("release.tags"), answer, {}},
        {"JsonArrayIndex", jsonPathCheck("release.tags.0"), answer, {}},
        {"JsonNull", jsonPathCheck("release.none"), answer, {}},
        {"JsonThroughText", jsonPathCheck("release.version.major"), answer, {}},
        {"JsonTopArray", jsonPathCheck("a"), R"([{"a": "1"}])", {}},
        {"JsonNoPath", {.type = "json", .pattern = "(.*)"}, answer, {}},
        {"RegexGroupOne", patternCheck(R"(Version ([0-9.]+))"), "<p>Version 3.1.4 </p>", "3.1.4"},
        {"RegexUntrimmed", patternCheck(R"(v=([^;]*);)"), "v= 2.0 ;", " 2.0 "},
        {"RegexFirstMatch", patternCheck(R"(v(\d))"), "v1 v2", "1"},
        {"RegexCaseSensitive", patternCheck(R"(version (\d))"), "Version 1", {}},
        {"RegexDotStopsAtLineEnd", patternCheck(R"(a(.+)z)"), "a1\n2z", {}},
        {"RegexNoMatch", patternCheck(R"(Version (\d+))"), "nothing here", {}},
        {"RegexNoGroup", patternCheck(R"(Version \d+)"), "Version 3", {}},
        {"RegexGroupNotTaken", patternCheck(R"(Version (\d+)?x|Version)"), "Version 3", {}},
        {"RegexBroken", patternCheck(R"(Version ((\d+))"), "Version 3", {}},
        {"RegexWindows1252", patternCheck("caf\xC3\xA9 ([0-9.]+) \xE2\x80\x93"), "caf\xE9 7.1 \x96",
         "7.1"},
        {"RegexLatin1", patternCheck("\xC2\x81(\\d)"),
         "\x81"
         "5",
         "5"},
        {"OtherType", {.type = "permacos", .path = "a", .pattern = "(a)"}, "a", {}},
        {"TypeCase", {.type = "JSON", .path = "release.version"}, answer, {}},
    };
    for (const auto& row : rows) {
        if (row.version) {
            EXPECT_EQ(CuratedRule::evaluate(row.check, row.body), *row.version) << row.name;
        } else {
            EXPECT_TRUE(throwsBadRule([&] { CuratedRule::evaluate(row.check, row.body); }))
                << row.name;
        }
    }
}

TEST(CuratedRuleCheckTest, AJsonAnswerThatDoesNotParseThrowsTheReadersOwnError) {
    for (const char* body : {"{\"a\": ", "5", "\"text\"", "", "<html></html>"}) {
        EXPECT_THROW(CuratedRule::evaluate(jsonPathCheck("a"), body), JsonDecodeError) << body;
    }
    EXPECT_EQ(CuratedRule::evaluate(jsonPathCheck("a"), "\xEF\xBB\xBF {\"a\": 7} \n"), "7");
}

// A page listing one version per macOS major, in the three shapes that hide a 14.
constexpr const char* kPerMacOSPage = R"(
    <li>macOS 114: 9.9</li>
    <li>macOS 10.14: 1.0</li>
    <li>macOS 140: 8.8</li>
    <li>macOS 14: 5.2 </li>
    <li>macOS 13: 4.0</li>)";

Check perMacOSCheck(const char* pattern = R"(macOS {macOSMajor}: ([^<]*)<)") {
    return {.type = "permacos", .pattern = pattern};
}

TEST(CuratedRuleCheckTest, PerMacOSPagesAreReadForThisMajorAlone) {
    const std::tuple<const char*, Check, const char*, std::string, Found> rows[] = {
        {"ThisMajorPastItsLookalikes", perMacOSCheck(), "14", kPerMacOSPage, "5.2"},
        {"OnlyLookalikes", perMacOSCheck(), "14",
         "<li>macOS 114: 9</li><li>macOS 10.14: 1</li><li>macOS 140: 8</li>", std::nullopt},
        {"OtherMajorsOnly", perMacOSCheck(), "14", "<li>macOS 13: 4</li><li>macOS 15: 6</li>",
         std::nullopt},
        {"LookalikesWithoutAPrefix", perMacOSCheck(R"({macOSMajor}: ([^<]*)<)"), "14",
         "<li>114: 9.9</li><li>10.14: 1.0</li><li>140: 8.8</li><li>14: 5.2</li>", "5.2"},
        {"ThreeDigitMajor", perMacOSCheck(), "114", kPerMacOSPage, "9.9"},
        {"EveryPlaceholderFilled", perMacOSCheck(R"({macOSMajor}\.x: ([0-9.]+) \({macOSMajor}\))"),
         "15", "14.x: 1 (14) 15.x: 2 (14) 15.x: 3 (15)", "3"},
    };
    for (const auto& [name, check, major, body, expected] : rows) {
        EXPECT_EQ(CuratedRule::perMacOSVersion(check, major, body), expected) << name;
    }
}

TEST(CuratedRuleCheckTest, PerMacOSRulesThatNoLongerFitThePageThrow) {
    const std::tuple<const char*, Check, std::string> rows[] = {
        {"NoMajorAtAll", perMacOSCheck(), "<p>Download</p>"},
        {"BlankVersion", perMacOSCheck(R"(macOS {macOSMajor}:\s*([^<0-9]*)<)"),
         "<li>macOS 14: </li>"},
        {"NoPlaceholder", perMacOSCheck(R"(macOS 14: ([^<]*)<)"), kPerMacOSPage},
        {"NoPattern", {.type = "permacos"}, kPerMacOSPage},
        {"OtherType",
         {.type = "regex", .pattern = R"(macOS {macOSMajor}: ([^<]*)<)"},
         kPerMacOSPage},
        {"Broken", perMacOSCheck(R"(macOS {macOSMajor}: (([^<]*)<)"), kPerMacOSPage},
    };
    for (const auto& [name, check, body] : rows) {
        EXPECT_TRUE(throwsBadRule([&] { CuratedRule::perMacOSVersion(check, "14", body); }))
            << name;
    }
}

TEST(CuratedRuleCheckTest, BetaVersionsMustBeNewerThanTheRelease) {
    const Check check{.type = "regex", .pattern = "(x)", .betaPattern = R"(Beta: ([^<]+)<)"};
    const std::tuple<Check, const char*, const char*, Found> rows[] = {
        {check, "2.0", "Beta: 2.1b1 <", "2.1b1"},
        {check, "2.0", "Beta: 2.0<", std::nullopt},
        {check, "2.1", "Beta: 2.1b1<", std::nullopt},
        {check, "2.0", "Beta: soon<", std::nullopt},
        {check, "unknown", "Beta: 2.1<", std::nullopt},
        {check, "2.0", "no beta", std::nullopt},
        {{.type = "regex", .betaPattern = "Beta: (("}, "2.0", "Beta: 2.1<", std::nullopt},
        {{.type = "json", .betaPattern = R"(Beta: ([^<]+)<)"}, "2.0", "Beta: 2.1<", std::nullopt},
        {{.type = "regex"}, "2.0", "Beta: 2.1<", std::nullopt},
    };
    for (const auto& [beta, ahead, body, expected] : rows) {
        EXPECT_EQ(CuratedRule::betaVersion(beta, ahead, body), expected) << body;
    }
}

TEST(CuratedRuleCheckTest, MinimumOSComesFromThePageElseFromTheEntry) {
    const auto entryOf = [](const char* type, std::optional<std::string> pattern,
                            std::optional<std::string> minimumOS) {
        return CuratedFeed::Entry({.bundleID = "a",
                                   .name = "A",
                                   .check = {.type = type, .minimumOSPattern = pattern},
                                   .minimumOS = minimumOS});
    };
    const char* page = "Requires macOS 13.5 or later";
    const std::tuple<CuratedFeed::Entry, Found> rows[] = {
        {entryOf("regex", R"(macOS ([0-9.]+))", "11"), "13.5"},
        {entryOf("regex", R"(macOS ([0-9.]+) or)", std::nullopt), "13.5"},
        {entryOf("regex", R"(macOS (\w+))", "11"), "13"},
        {entryOf("regex", R"(Requires (\w+))", "11"), "11"},  // "macOS" is no plain version
        {entryOf("regex", R"(Sonoma (\d+))", " 12.1 "), "12.1"},
        {entryOf("regex", "((", "12"), "12"},
        {entryOf("json", R"(macOS ([0-9.]+))", "11"), "11"},
        {entryOf("regex", std::nullopt, "11.x"), std::nullopt},
        {entryOf("regex", R"(Sonoma (\d+))", std::nullopt), std::nullopt},
    };
    for (const auto& [entry, expected] : rows) {
        EXPECT_EQ(CuratedRule::minimumOS(entry, page), expected)
            << entry.check.type << " " << entry.check.minimumOSPattern.value_or("-");
    }
}

TEST(CuratedRuleCheckTest, WebPagesAreRecognisedAsTextPastTheirPreamble) {
    const std::pair<std::string, bool> rows[] = {
        {"\xEF\xBB\xBF\r\n<?xml version=\"1.0\"?>\n<!-- generated -->\n<!DOCTYPE HTML>", true},
        {"<html lang=en>", true},
        {" <!-- a --><!-- b --> <HtMl>", true},
        {"\xA0<html>", true},          // a no-break space in Windows-1252 text is white space
        {"\xE2\x80\xA8<html>", true},  // so is a line separator
        {"<?xml version=\"1.0\"<html>", false},  // the declaration never closes
        {"<!-- <html>", false},
        {"{\"html\": true}", false},
        {"<rss><channel/></rss>", false},
        {"", false},
        {"\xFF\xFE<html>", false},  // no UTF-16 byte-order mark in page text
        {std::string(4090, ' ') + "<!doctype html>", false},  // starts inside, ends past 4096
        {std::string(4000, ' ') + "<html>", true},
    };
    for (const auto& [data, page] : rows) {
        EXPECT_EQ(CuratedRule::isWebPage(data), page) << data.substr(0, 40);
    }
}

TEST(CuratedRuleCheckTest, GzipBodiesInflateUpToTheirLimit) {
    const std::string text = "release 1.2.3";
    EXPECT_EQ(CuratedRule::inflatedGzip(gzipOf(text), 1024), text);
    EXPECT_EQ(CuratedRule::inflatedGzip(gzipOf(text) + "trailing bytes", 1024), text);
    EXPECT_EQ(CuratedRule::inflatedGzip(gzipOf(text), static_cast<std::int64_t>(text.size())),
              text);
    EXPECT_TRUE(throwsBadRule([&] {
        CuratedRule::inflatedGzip(gzipOf(text), static_cast<std::int64_t>(text.size()) - 1);
    }));

    // What a fetched check allows: exactly 4 MiB, never a byte more.
    const std::string fourMiB(static_cast<std::size_t>(kFetchedGzipLimit), 'a');
    EXPECT_EQ(CuratedRule::inflatedGzip(gzipOf(fourMiB), kFetchedGzipLimit).size(), fourMiB.size());
    EXPECT_TRUE(throwsBadRule(
        [&] { CuratedRule::inflatedGzip(gzipOf(fourMiB + "a"), kFetchedGzipLimit); }));

    const std::string gzip = gzipOf(text);
    const std::pair<const char*, std::string> broken[] = {
        {"Empty", ""},
        {"ZlibFraming", zlibOf(text)},
        {"CutShort", gzip.substr(0, gzip.size() - 6)},
        {"HeaderOnly", gzip.substr(0, 10)},
        {"DamagedCrc", gzip.substr(0, gzip.size() - 8) + std::string(8, '\xFF')},
        {"NotCompressed", text},
    };
    for (const auto& [name, data] : broken) {
        EXPECT_TRUE(throwsBadRule([&] { CuratedRule::inflatedGzip(data, 1024); })) << name;
    }
}

TEST(CuratedRuleCheckTest, GzipInputsOfFourGibibytesOrMoreAreRefused) {
    // Reserved, never touched beyond the first page: the length alone must refuse it. Cut to 32
    // bits, it would read as the small valid member at its start.
    const std::string member = gzipOf("1.0");
    const std::size_t length = (std::size_t{1} << 32) + member.size();
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    std::memcpy(mapped, member.data(), member.size());
    const std::string_view huge(static_cast<const char*>(mapped), length);
    EXPECT_TRUE(throwsBadRule([&] { CuratedRule::inflatedGzip(huge, 1024); }));
    EXPECT_EQ(CuratedRule::inflatedGzip(huge.substr(0, member.size()), 1024), "1.0");
    ::munmap(mapped, length);
}

using Aus = CuratedRule::AUSUpdate;

TEST(CuratedRuleCheckTest, AusAnswersGiveTheirFirstUpdate) {
    const std::pair<const char*, std::optional<Aus>> rows[] = {
        {R"(<?xml version="1.0"?><updates><update type="minor" appVersion=" 128.0.1 "
             displayVersion="128.0.1 ESR" buildID="20240801123456"/></updates>)",
         Aus{"128.0.1", "20240801123456", "128.0.1 ESR"}},
        {R"(<updates><update appVersion="2.0" buildID="2024080112345" displayVersion=" "/>
            <update appVersion="3.0"/></updates>)",
         Aus{"2.0", std::nullopt, std::nullopt}},
        {R"(<updates><patch><update appVersion="9"/></patch><update appVersion="4.0"/></updates>)",
         Aus{"4.0", std::nullopt, std::nullopt}},
        {R"(<updates><update appVersion="1&amp;2"/></updates>)", Aus{"1&2", {}, {}}},
        // Stopped at the first update: what follows it is never read.
        {R"(<updates><update appVersion="5"/></updates><broken)", Aus{"5", {}, {}}},
        {R"(<updates></updates>)", std::nullopt},
        {"<updates>\n</updates>\n", std::nullopt},
        {R"(<updates><patch><update appVersion="9"/></patch></updates>)", std::nullopt},
    };
    for (const auto& [xml, expected] : rows) {
        EXPECT_EQ(CuratedRule::ausUpdate(xml), expected) << xml;
    }
}

TEST(CuratedRuleCheckTest, AnswersThatAreNoAusUpdateListThrow) {
    for (
        const char* xml : {
            R"(<updates><update type="minor"/></updates>)",
            R"(<updates><update appVersion="  "/></updates>)",
            R"(<list><update appVersion="1.0"/></list>)",
            R"(<a:updates xmlns:a="urn:x"><update appVersion="1.0"/></a:updates>)",
            R"(<updates><patch/>)",
            R"(<!DOCTYPE updates [<!ENTITY v "1.0">]><updates><update appVersion="&v;"/></updates>)",
            R"({"appVersion": "1.0"})",
            "",
        }) {
        EXPECT_TRUE(throwsBadRule([&] { CuratedRule::ausUpdate(xml); })) << xml;
    }
}

TEST(CuratedRuleCheckTest, PageTextFallsBackFromUtf8ToWindows1252ToLatin1) {
    const std::pair<std::string, std::string> rows[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"\x81\xE9", "\xC2\x81\xC3\xA9"},  // 0x81 is not Windows-1252
    };
    for (const auto& [bytes, text] : rows) {
        EXPECT_EQ(CuratedRule::pageText(bytes), text);
    }
}

}  // namespace
}  // namespace quellmark::testing
