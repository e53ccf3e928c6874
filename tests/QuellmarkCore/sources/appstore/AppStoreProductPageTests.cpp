#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "QuellmarkCore/sources/appstore/AppStoreProductPage.hpp"
#include "tests/support/TestPaths.hpp"

namespace quellmark {
namespace {

using nlohmann::json;
using CompatibilityRow = AppStoreProductPage::Document::Compatibility::Row;

constexpr std::int64_t kPageStoreID = 497799835;

std::string productPageFixture() {
    std::ifstream in(
        std::filesystem::path(QUELLMARK_TEST_FIXTURES) / "appstore/mac-product-page.html",
        std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

Date pageDate(const char* iso) {
    return *dates::parseIso8601(iso);
}

// One Mac entry as the store writes it; tests change what they look at.
json macPageEntry() {
    return json::parse(R"({
        "intent": {"id": "497799835", "platform": "mac", "storefront": "us"},
        "data": {
            "appPlatforms": ["mac"],
            "lockup": {"bundleId": "com.example.Editor"},
            "externalVersionIdentifier": 873265432,
            "shelfMapping": {
                "mostRecentVersion": {"seeAllAction": {"pageData": {"shelves": [
                    {"items": [{"primarySubtitle": "2.4.1", "text": "Fixes.",
                                "secondarySubtitle": "Tue Mar 04 2025 10:15:00 GMT+0000"}]}
                ]}}},
                "information": {"items": [{"items": [
                    {"heading": "Mac", "text": "Requires macOS 13 or later."},
                    {"heading": "iPhone", "text": "Requires iOS 16.0 or later."}
                ]}]}
            }
        }
    })");
}

std::string pageAround(const std::string& jsonText) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
           "<script type=\"application/json\" id=\"serialized-server-data\">" +
           jsonText + "</script></head><body></body></html>";
}

std::string pageWith(const std::function<void(json& entry)>& change) {
    json entry = macPageEntry();
    change(entry);
    return pageAround(json{{"data", json::array({entry})}}.dump());
}

json& pageNewest(json& entry) {
    return entry["data"]["shelfMapping"]["mostRecentVersion"]["seeAllAction"]["pageData"]["shelves"]
                [0]["items"][0];
}

json& pageRows(json& entry) {
    return entry["data"]["shelfMapping"]["information"]["items"][0]["items"];
}

std::optional<AppStoreProductPage::Release> parseMacPage(const std::string& page,
                                                         bool macOnly = false) {
    return AppStoreProductPage::parse(page, "com.example.Editor", kPageStoreID, "US", macOnly);
}

TEST(AppStoreProductPageTest, TheFixturePageGivesItsNewestMacRelease) {
    const std::string page = productPageFixture();

    const auto release =
        AppStoreProductPage::parse(page, "COM.example.editor", kPageStoreID, "us", false);

    ASSERT_TRUE(release);
    EXPECT_EQ(*release, (AppStoreProductPage::Release{
                            .version = "2.4.1",
                            .minimumOS = "12.0",
                            .notes = "Faster saving.\nFixes a crash when printing.",
                            .needsAppleSilicon = true,
                            .releaseID = 873265432,
                            .releasedAt = pageDate("2025-03-04T18:15:00Z"),
                        }));
    // With macOnly the first entry, which names no platform, is the one examined; it is not
    // sold for the Mac, and the later Mac entry is not tried.
    EXPECT_EQ(AppStoreProductPage::parse(page, "com.example.Editor", kPageStoreID, "us", true),
              std::nullopt);
    EXPECT_EQ(AppStoreProductPage::namesMac(page, "com.example.editor", kPageStoreID, "US"), true);
    EXPECT_EQ(AppStoreProductPage::parse(page, "com.example.Other", kPageStoreID, "us", false),
              std::nullopt);
    EXPECT_EQ(AppStoreProductPage::parse(page, "com.example.Editor", kPageStoreID, "gb", false),
              std::nullopt);
}

TEST(AppStoreProductPageTest, OnlyTheFirstQualifyingEntryAndItsFirstVersionCount) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::optional<std::string> version;  // nothing: no answer
    };
    const Case cases[] = {
        {"as served", [](json&) {}, "2.4.1"},
        {"storefront in upper case", [](json& e) { e["intent"]["storefront"] = "US"; }, "2.4.1"},
        {"identifier with a leading zero", [](json& e) { e["intent"]["id"] = "0497799835"; },
         std::nullopt},
        {"another platform", [](json& e) { e["intent"]["platform"] = "Mac"; }, std::nullopt},
        {"bundle identifier in other letter case",
         [](json& e) { e["data"]["lockup"]["bundleId"] = "COM.EXAMPLE.EDITOR"; }, "2.4.1"},
        {"not sold for the Mac",
         [](json& e) {
             e["data"]["appPlatforms"] = {"iphone", "Mac"};
         },
         std::nullopt},
        {"ten-fifteen", [](json& e) { pageNewest(e)["primarySubtitle"] = "10.15"; }, "10.15"},
        {"build number after the version",
         [](json& e) { pageNewest(e)["primarySubtitle"] = "2.4.1 (1234)"; }, std::nullopt},
        {"word after the version", [](json& e) { pageNewest(e)["primarySubtitle"] = "2.4 beta"; },
         std::nullopt},
        {"letter in front", [](json& e) { pageNewest(e)["primarySubtitle"] = "v2.4"; },
         std::nullopt},
        {"trailing dot", [](json& e) { pageNewest(e)["primarySubtitle"] = "2.4."; }, std::nullopt},
        {"empty version", [](json& e) { pageNewest(e)["primarySubtitle"] = ""; }, std::nullopt},
        {"no history shelf",
         [](json& e) {
             e["data"]["shelfMapping"]["mostRecentVersion"]["seeAllAction"]["pageData"]["shelves"] =
                 json::array();
         },
         std::nullopt},
        {"empty first shelf before a full one",
         [](json& e) {
             auto& shelves = e["data"]["shelfMapping"]["mostRecentVersion"]["seeAllAction"]
                              ["pageData"]["shelves"];
             shelves.insert(shelves.begin(), json{{"items", json::array()}});
         },
         std::nullopt},
        {"Mac row in lower case", [](json& e) { pageRows(e)[0]["heading"] = "mac"; }, std::nullopt},
        {"Mac row without text",
         [](json& e) {
             pageRows(e)[0] = json{{"heading", "Mac"}};
         },
         std::nullopt},
        {"minimum version ends the sentence",
         [](json& e) { pageRows(e)[0]["text"] = "Requires macOS 13.5.1."; }, std::nullopt},
        {"no macOS named", [](json& e) { pageRows(e)[0]["text"] = "Requires a Mac."; },
         std::nullopt},
        {"rows that are not objects are skipped",
         [](json& e) { pageRows(e).insert(pageRows(e).begin(), json("Mac")); }, "2.4.1"},
        {"information without rows adds none",
         [](json& e) {
             auto& items = e["data"]["shelfMapping"]["information"]["items"];
             items.insert(items.begin(), json{{"title", "Seller"}});
         },
         "2.4.1"},
        {"a release date that is a number is no date",
         [](json& e) { pageNewest(e)["secondarySubtitle"] = 1741111500; }, "2.4.1"},
        {"notes that are a number spoil the document", [](json& e) { pageNewest(e)["text"] = 5; },
         std::nullopt},
        {"rows that are not a list spoil the document",
         [](json& e) { e["data"]["shelfMapping"]["information"]["items"][0]["items"] = "Mac"; },
         std::nullopt},
        {"a platform list with a number spoils the document",
         [](json& e) { e["data"]["appPlatforms"].push_back(3); }, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto release = parseMacPage(pageWith(c.change));
        EXPECT_EQ(release ? std::optional(release->version) : std::nullopt, c.version) << c.name;
    }
}

TEST(AppStoreProductPageTest, EntriesWithoutPlatformAndLaterMisfitsCount) {
    json withoutPlatform = macPageEntry();
    withoutPlatform["intent"].erase("platform");
    const std::string noPlatform = pageAround(json{{"data", {withoutPlatform}}}.dump());
    EXPECT_EQ(parseMacPage(noPlatform, false), std::nullopt);
    ASSERT_TRUE(parseMacPage(noPlatform, true));
    EXPECT_EQ(AppStoreProductPage::namesMac(noPlatform, "com.example.Editor", kPageStoreID, "us"),
              std::nullopt);

    // One later entry that does not fit makes the whole document unreadable.
    json later = macPageEntry();
    later["intent"].erase("storefront");
    EXPECT_EQ(parseMacPage(pageAround(json{{"data", {macPageEntry(), later}}}.dump())),
              std::nullopt);
}

TEST(AppStoreProductPageTest, MacRowRequirementsAndReleaseNumbers) {
    struct Case {
        const char* text;
        std::optional<std::string> minimumOS;
        bool appleSilicon;
    };
    const Case rows[] = {
        {"Requires macOS 12.0 or later and a Mac with the Apple M1 chip or later.", "12.0", true},
        {"Requires MACOS\n14.2.1 or later and an Apple  M12 chip", "14.2.1", true},
        {"Requires macOS 11 or later. Not for XApple M1 Macs", "11", false},
        {"Requires macOS 11 or later and an Apple M chip", "11", false},
        {"Requires macOS 11 or later and an Apple M10x", "11", true},
    };
    for (const Case& c : rows) {
        const auto release =
            parseMacPage(pageWith([&](json& e) { pageRows(e)[0]["text"] = c.text; }));
        ASSERT_TRUE(release) << c.text;
        EXPECT_EQ(release->minimumOS, c.minimumOS) << c.text;
        EXPECT_EQ(release->needsAppleSilicon, c.appleSilicon) << c.text;
    }

    const std::pair<json, std::optional<std::int64_t>> numbers[] = {
        {42, 42},
        {"+42", 42},
        {"42", 42},
        {1, 1},
        {0, std::nullopt},
        {-7, std::nullopt},
        {"-7", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {1e30, std::nullopt},
        {"99999999999999999999", std::nullopt},
        {true, std::nullopt},
        {json::object(), std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& [value, expected] : numbers) {
        const auto release = parseMacPage(
            pageWith([&](json& e) { e["data"]["externalVersionIdentifier"] = value; }));
        ASSERT_TRUE(release) << value.dump();
        EXPECT_EQ(release->releaseID, expected) << value.dump();
    }
    const auto withoutNumber =
        parseMacPage(pageWith([](json& e) { e["data"].erase("externalVersionIdentifier"); }));
    ASSERT_TRUE(withoutNumber);
    EXPECT_EQ(withoutNumber->releaseID, std::nullopt);
    EXPECT_EQ(withoutNumber->releasedAt, pageDate("2025-03-04T10:15:00Z"));
}

TEST(AppStoreProductPageTest, CompatibilityRowsFromMarkedUpText) {
    // A row without heading and text takes both from its marked-up raw text.
    const auto marked = parseMacPage(pageWith([](json& e) {
        pageRows(e)[0] = json::parse(R"({"heading": 7, "linkableText": {"styledText":
            {"rawText": "** Mac **\nRequires macOS 14.0 or later."}}})");
    }));
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->minimumOS, "14.0");
    // A linkable text that cannot be read leaves the row without a heading, not the page broken.
    const auto unreadable = parseMacPage(pageWith([](json& e) {
        pageRows(e)[0] = json::parse(R"({"linkableText": {"styledText": "Mac"}})");
        pageRows(e).push_back(json::parse(R"({"heading": "Mac", "text": "Requires macOS 15"})"));
    }));
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->minimumOS, "15");

    const std::pair<const char*, std::optional<CompatibilityRow>> cases[] = {
        {"**Mac**\nRequires macOS 12.0 or later.",
         CompatibilityRow{"Mac", "Requires macOS 12.0 or later."}},
        {"Mac\nRequires macOS 12.0", CompatibilityRow{"Mac", "Requires macOS 12.0"}},
        {" \t** Apple Vision **\t\n  kept as it is \n",
         CompatibilityRow{"Apple Vision", "  kept as it is \n"}},
        {"**M**\nx", CompatibilityRow{"M", "x"}},
        {"Mac\n", CompatibilityRow{"Mac", ""}},
        {"Mac\r\nRequires\nmore", CompatibilityRow{"Mac\r\nRequires", "more"}},
        {"Mac", std::nullopt},
        {"**Mac**\r\nRequires macOS 12.0", std::nullopt},
        {"****\nx", std::nullopt},
        {"**\nx", std::nullopt},
        {"** **\nx", std::nullopt},
        {" \nx", std::nullopt},
        {"Ma*c\nx", std::nullopt},
    };
    for (const auto& [raw, expected] : cases) {
        EXPECT_EQ(AppStoreProductPage::Document::Compatibility::markdownRow(raw), expected) << raw;
    }
}

TEST(AppStoreProductPageTest, NamesMacReadsTheHeadingsOfTheMacEntry) {
    const auto headed = [](std::vector<json> rows) {
        return pageWith([&](json& e) {
            pageRows(e) = rows;
            e["data"]["shelfMapping"].erase("mostRecentVersion");
            e["data"].erase("appPlatforms");
        });
    };
    const auto row = [](const char* heading) {
        return json{{"heading", heading}, {"text", "Requires a recent system."}};
    };
    const std::pair<std::string, std::optional<bool>> cases[] = {
        {headed({row("iPhone"), row("iPad"), row("Mac")}), true},
        {headed({row("iPad"), row("Apple Vision")}), false},
        {headed({row("iPhone"), row("mac")}), false},
        {headed({row("Mac")}), std::nullopt},
        {headed({}), std::nullopt},
        {headed({json{{"text", "Requires iOS 16"}}, json{{"heading", "iPhone"}}}), false},
    };
    for (const auto& [page, expected] : cases) {
        EXPECT_EQ(AppStoreProductPage::namesMac(page, "COM.EXAMPLE.EDITOR", kPageStoreID, "US"),
                  expected);
    }
    // A page without a version history does not answer `parse`.
    EXPECT_EQ(parseMacPage(headed({row("Mac")})), std::nullopt);
    EXPECT_EQ(AppStoreProductPage::namesMac(headed({row("iPhone")}), "com.example.Other",
                                            kPageStoreID, "us"),
              std::nullopt);
}

TEST(AppStoreProductPageTest, TheEmbeddedDocumentIsFoundWithinBounds) {
    const std::string page = pageWith([](json&) {});
    ASSERT_TRUE(parseMacPage(page));

    std::string largest = page + "<!--";
    largest.append(AppStoreProductPage::kMaxPageBytes - largest.size() - 3, 'x');
    largest += "-->";
    ASSERT_EQ(largest.size(), 8'388'608u);
    EXPECT_TRUE(parseMacPage(largest));
    EXPECT_EQ(parseMacPage(largest + " "), std::nullopt);

    const std::string jsonText = json{{"data", {macPageEntry()}}}.dump();
    const std::pair<const char*, std::string> unreadable[] = {
        {"bytes that are not UTF-8", page + "\xC3\x28"},
        {"no script element", "<html><body>" + jsonText + "</body></html>"},
        {"another id", "<script id=\"serialized-server-data-2\">" + jsonText + "</script>"},
        {"entities are not decoded",
         "<script id=\"serialized-server-data\">{&quot;data&quot;: []}</script>"},
        {"an empty element", "<script id=\"serialized-server-data\"></script>" + page},
        {"not JSON", "<script id=\"serialized-server-data\">window.data = 1</script>" + page},
    };
    for (const auto& [name, bad] : unreadable) {
        EXPECT_EQ(parseMacPage(bad), std::nullopt) << name;
    }
}

TEST(AppStoreProductPageTest, ReleaseDatesCarryTheirOffset) {
    const std::pair<std::optional<std::string>, std::optional<Date>> cases[] = {
        {"Tue Mar 04 2025 10:15:00 GMT-0800 (Pacific Standard Time)",
         pageDate("2025-03-04T18:15:00Z")},
        {"  \tTue Mar 04 2025 10:15:00 GMT-0800 \t(PST)  ", pageDate("2025-03-04T18:15:00Z")},
        {"Wed Jan 01 2025 00:30:00 GMT+0100", pageDate("2024-12-31T23:30:00Z")},
        {"(Pacific Standard Time) Tue Mar 04 2025 10:15:00 GMT-0800", std::nullopt},
        {"Tue Mar 04 2025 10:15:00 GMT-0800\n", std::nullopt},
        {"Tue Mar 04 2025 10:15:00 GMT-0800 tomorrow", std::nullopt},
        {"2025-03-04T10:15:00Z", std::nullopt},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(AppStoreProductPage::releaseDate(text), expected) << text.value_or("(none)");
    }
}

}  // namespace
}  // namespace quellmark
