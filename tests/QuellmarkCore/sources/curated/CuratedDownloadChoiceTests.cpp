#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/sources/curated/CuratedFeedError.hpp"
#include "QuellmarkCore/sources/curated/CuratedRule.hpp"

namespace quellmark {
namespace {

const Url kChoiceDocumentURL = *Url::parse("https://vendor.example/api/latest.json");
const Url kChoicePageURL = *Url::parse("https://vendor.example/downloads/page.html");

std::optional<Url> choiceUrl(const char* text) {
    return Url::parse(text);
}

CuratedFeed::Entry choiceEntry(CuratedFeed::Check check,
                               std::optional<std::string> download = std::nullopt,
                               std::optional<CuratedFeed::ChipMap> downloads = std::nullopt) {
    return CuratedFeed::Entry({.bundleID = "com.example.tool",
                               .name = "Tool",
                               .check = std::move(check),
                               .download = std::move(download),
                               .downloads = std::move(downloads)});
}

CuratedRule::ChosenDownload chooseFor(const CuratedFeed::Entry& entry, std::string_view document,
                                      std::string_view architecture,
                                      const std::optional<std::string>& page = std::nullopt,
                                      const std::optional<Url>& pageURL = std::nullopt,
                                      const std::optional<std::string>& displayVersion = {},
                                      const std::optional<std::string>& major = {}) {
    return CuratedRule::chosenDownload(entry, "2.1", displayVersion, major, document,
                                       kChoiceDocumentURL, page, pageURL, architecture);
}

TEST(CuratedDownloadChoice, CandidatesInOrderWithIntelRefusals) {
    const char* document = R"({"files": {"arm": "/dl/Tool-arm64.dmg", "intel": "Tool-x86_64.dmg",
                                         "all": "https://cdn.example/Tool-universal-arm64.dmg"}})";
    CuratedFeed::Check byJson{
        .type = "json",
        .path = "version",
        .downloadPath = "files.all",
        .downloadPaths = CuratedFeed::ChipMap{{"arm64", "files.arm"}, {"x86_64", "files.intel"}}};
    struct Case {
        const char* note;
        CuratedFeed::Entry entry;
        std::string architecture;
        CuratedRule::ChosenDownload chosen;
    };
    const std::vector<Case> cases = {
        {"chip path first, relative to the document",
         choiceEntry(byJson),
         "arm64",
         {choiceUrl("https://vendor.example/dl/Tool-arm64.dmg"), false, false}},
        {"intel chip path",
         choiceEntry(byJson),
         "x86_64",
         {choiceUrl("https://vendor.example/api/Tool-x86_64.dmg"), false, false}},
        {"universal is accepted on Intel",
         choiceEntry({.type = "json", .path = "v", .downloadPath = "files.all"}),
         "x86_64",
         {choiceUrl("https://cdn.example/Tool-universal-arm64.dmg"), false, false}},
        {"a refused candidate, then a template",
         choiceEntry({.type = "json",
                      .path = "v",
                      .downloadPaths = CuratedFeed::ChipMap{{"x86_64", "files.arm"}}},
                     "https://vendor.example/Tool-{version}.zip"),
         "x86_64",
         {choiceUrl("https://vendor.example/Tool-2.1.zip"), true, true}},
        {"arm64 alone on Intel: nothing, refused",
         choiceEntry({.type = "json", .path = "v"}, std::nullopt,
                     CuratedFeed::ChipMap{{"arm64", "https://vendor.example/{version}/arm.zip"}}),
         "x86_64",
         {std::nullopt, true, false}},
        {"the all-chip template on Intel",
         choiceEntry({.type = "json", .path = "v"}, "https://vendor.example/{version}/Tool.zip",
                     CuratedFeed::ChipMap{{"arm64", "https://vendor.example/{version}/arm.zip"}}),
         "x86_64",
         {choiceUrl("https://vendor.example/2.1/Tool.zip"), false, true}},
        {"the all-chip template naming Apple silicon is refused",
         choiceEntry({.type = "json", .path = "v"}, "https://vendor.example/Tool-aarch64.zip"),
         "x86_64",
         {std::nullopt, true, false}},
        {"nothing refused on Apple silicon",
         choiceEntry({.type = "json", .path = "v"}, "https://vendor.example/Tool-arm64.zip"),
         "arm64",
         {choiceUrl("https://vendor.example/Tool-arm64.zip"), false, true}},
        {"a display version the check did not find",
         choiceEntry({.type = "json", .path = "v"}, "https://vendor.example/{displayVersion}.zip"),
         "arm64",
         {std::nullopt, false, false}},
        {"a macOS major slot",
         choiceEntry({.type = "json", .path = "v"}, "https://vendor.example/{macOSMajor}/T.zip"),
         "arm64",
         {std::nullopt, false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chooseFor(c.entry, document, c.architecture), c.chosen) << c.note;
    }
    const auto filled =
        chooseFor(choiceEntry({.type = "json", .path = "v"},
                              "https://vendor.example/{macOSMajor}/{displayVersion} b.zip"),
                  document, "arm64", std::nullopt, std::nullopt, "2.1 (5)", "14");
    EXPECT_EQ(filled.url, choiceUrl("https://vendor.example/14/2.1%20(5)%20b.zip"));
}

TEST(CuratedDownloadChoice, ADownloadPageIsTheOnlySourceOfTheCheckAddresses) {
    const char* document = R"({"url": "https://vendor.example/from-document.zip"})";
    const char* page = R"(<a href="/files/Tool-2.1.dmg">Tool 2.1</a>)";
    CuratedFeed::Check check{
        .type = "json",
        .path = "v",
        .downloadPath = "url",
        .downloadPatterns =
            CuratedFeed::ChipMap{{"arm64", R"p(href="([^"]*Tool-{version}\.dmg)")p"}},
        .downloadPage = "https://vendor.example/downloads/{version}"};
    const auto entry = choiceEntry(check, "https://vendor.example/template.zip");
    // The chip pattern, with the version taken literally, over the page.
    EXPECT_EQ(chooseFor(entry, document, "arm64", page, kChoicePageURL).url,
              choiceUrl("https://vendor.example/files/Tool-2.1.dmg"));
    // A page that was not fetched never falls back to the check document.
    EXPECT_EQ(chooseFor(entry, document, "arm64", std::nullopt, kChoicePageURL),
              (CuratedRule::ChosenDownload{choiceUrl("https://vendor.example/template.zip"), false,
                                           true}));
    // A page key the catalogue could not read counts as a page too.
    check.downloadPage.reset();
    check.unreadableKeys = {"downloadPage"};
    EXPECT_EQ(chooseFor(choiceEntry(check), document, "arm64").url, std::nullopt);
    check.unreadableKeys.clear();
    EXPECT_EQ(chooseFor(choiceEntry(check), document, "arm64").url,
              choiceUrl("https://vendor.example/from-document.zip"));

    // A json check's all-chip pattern reads the document itself.
    const CuratedFeed::Check jsonPattern{
        .type = "json", .path = "v", .downloadPattern = R"p("url": "([^"]+)")p"};
    EXPECT_EQ(chooseFor(choiceEntry(jsonPattern), document, "x86_64").url,
              choiceUrl("https://vendor.example/from-document.zip"));
}

TEST(CuratedDownloadChoice, ARegexCheckWhosePatternFindsNoHttpsAddressFails) {
    const auto regexEntry = [](const char* pattern) {
        return choiceEntry({.type = "regex", .pattern = "v([0-9.]+)", .downloadPattern = pattern},
                           "https://vendor.example/template.zip");
    };
    const char* page =
        "v2.1 <a href=\" https://vendor.example/Tool.dmg \">get</a> "
        "<a href=\"http://vendor.example/Old.dmg\">old</a> "
        "<a href=\"HTTPS://vendor.example/Upper.dmg\">upper</a>";
    EXPECT_EQ(
        chooseFor(regexEntry(R"p(href="([^"]*Tool\.dmg[^"]*)")p"), page, "arm64"),
        (CuratedRule::ChosenDownload{choiceUrl("https://vendor.example/Tool.dmg"), false, false}));
    for (const char* pattern : {R"p(href="([^"]*Missing\.dmg)")p", R"p(href="([^"]*Old\.dmg)")p",
                                R"p(href="([^"]*Upper\.dmg)")p", "([", R"(href=)"}) {
        try {
            (void)chooseFor(regexEntry(pattern), page, "arm64");
            ADD_FAILURE() << pattern;
        } catch (const CuratedFeedError& error) {
            EXPECT_EQ(error.kind(), CuratedFeedErrorKind::badRule) << pattern;
        }
    }
    // Any other check never reads the pattern this way.
    EXPECT_EQ(CuratedRule::download({.type = "json", .downloadPattern = "(x)"}, page),
              std::nullopt);
}

TEST(CuratedDownloadChoice, AddressesFoundInDocuments) {
    const Url base = *Url::parse("https://vendor.example/a/b/page.html");
    struct Case {
        const char* text;
        std::optional<Url> url;
    };
    const std::vector<Case> found = {
        {"files/T.dmg", choiceUrl("https://vendor.example/a/b/files/T.dmg")},
        {"/T.dmg", choiceUrl("https://vendor.example/T.dmg")},
        {"//cdn.example/T.dmg", choiceUrl("https://cdn.example/T.dmg")},
        {" \n https://cdn.example/get?a=1&amp;b=2\t", choiceUrl("https://cdn.example/get?a=1&b=2")},
        {"https://cdn.example/My Tool.dmg", choiceUrl("https://cdn.example/My%20Tool.dmg")},
        {"http://cdn.example/T.dmg", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const auto& c : found) {
        EXPECT_EQ(CuratedRule::httpsDownload(c.text, base), c.url) << c.text;
    }

    const char* json = R"({"a": {"b": "https://cdn.example/T.dmg", "n": 5, "l": ["x"]}})";
    EXPECT_EQ(CuratedRule::address("a.b", json, base), choiceUrl("https://cdn.example/T.dmg"));
    EXPECT_EQ(CuratedRule::address("..a..b.", json, base), choiceUrl("https://cdn.example/T.dmg"));
    for (const char* path : {"a.n", "a.l", "a.l.0", "a.c", "", "a"}) {
        EXPECT_EQ(CuratedRule::address(path, json, base), std::nullopt) << path;
    }
    EXPECT_EQ(CuratedRule::address("a.b", "{not json", base), std::nullopt);

    struct Encoding {
        const char* text;
        const char* encoded;
    };
    const std::vector<Encoding> encodings = {
        {"My Tool 100%.dmg", "My%20Tool%20100%25.dmg"},
        {"a%41b%4", "a%41b%254"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"\"<>\\^`{|}[]", "%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D"},
        {"a?b=c&d#e~!$'()*+,;:@/", "a?b=c&d#e~!$'()*+,;:@/"},
        {"\t\x7F", "%09%7F"},
    };
    for (const auto& c : encodings) {
        EXPECT_EQ(CuratedRule::encodingInvalidCharacters(c.text), c.encoded) << c.text;
    }
}

TEST(CuratedDownloadChoice, NamesAppleSiliconAlone) {
    using Map = CuratedFeed::ChipMap;
    struct Case {
        CuratedFeed::Entry entry;
        bool alone;
    };
    const std::vector<Case> cases = {
        {choiceEntry({.type = "json"}, std::nullopt, Map{{"arm64", "https://e.example/a"}}), true},
        {choiceEntry({.type = "json", .downloadPaths = Map{{"arm64", "a"}}}, std::nullopt,
                     Map{{"x86_64", "https://e.example/i"}}),
         false},
        {choiceEntry({.type = "json", .downloadPatterns = Map{{"arm64", "(a)"}}}), true},
        {choiceEntry({.type = "json", .downloadPath = "a", .downloadPaths = Map{{"arm64", "a"}}}),
         false},
        {choiceEntry(
             {.type = "json", .downloadPattern = "(a)", .downloadPaths = Map{{"arm64", "a"}}}),
         false},
        {choiceEntry({.type = "json"}, "https://e.example/all", Map{{"arm64", "https://e/a"}}),
         false},
        {choiceEntry({.type = "json"}), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(CuratedRule::namesAppleSiliconAlone(cases[i].entry), cases[i].alone) << i;
    }
}

}  // namespace
}  // namespace quellmark
