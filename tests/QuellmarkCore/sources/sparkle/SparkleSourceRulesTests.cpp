// The appcast source's pure rules: download choice, item mapping, home page, held-back channel
// versions, announced upgrades, file names, the https form of feeds, web pages, and history.

#include "QuellmarkCore/downloads/Downloader.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/sources/curated/CuratedRule.hpp"
#include "QuellmarkCore/sources/sparkle/SparkleSource.hpp"
#include "tests/QuellmarkCore/sources/sparkle/AppcastItems.hpp"
#include "tests/QuellmarkCore/sources/sparkle/Printing.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace quellmark::testing {
namespace {

using List = std::vector<std::string>;
constexpr auto rulesStable = SourceChannelPreference::stable;
constexpr auto rulesBeta = SourceChannelPreference::beta;
const Url kRulesFeed = url("https://example.com/appcast.xml");

TEST(SparkleSourceRulesTest, TheDownloadIsChosenForTheArchitecture) {
    const struct {
        const char* name;
        std::vector<AppcastEnclosure> enclosures;
        const char* architecture;
        const char* expected;
    } rows[] = {
        {"the enclosure marked for the processor",
         {file("a.zip", "arm64"), file("b.zip", "x86_64")},
         "x86_64",
         "b.zip"},
        {"a native or universal file name before an unlabelled one",
         {file("Tool.zip"), file("Tool-arm64.zip"), file("Tool-universal.zip")},
         "x86_64",
         "Tool-universal.zip"},
        {"an unlabelled one before one for the other family",
         {file("Tool-arm64.zip"), file("Tool.zip")},
         "x86_64",
         "Tool.zip"},
        {"one for the other family as the last resort",
         {file("Tool-arm64.zip")},
         "x86_64",
         "Tool-arm64.zip"},
        {"never one marked for the other processor", {file("a.zip", "x86_64")}, "arm64", "-"},
        {"never one for another system", {file("a.exe", std::nullopt, "windows")}, "arm64", "-"},
        {"one for macOS named so",
         {file("a.exe", std::nullopt, "windows"), file("a.dmg", std::nullopt, "macos")},
         "arm64",
         "a.dmg"},
    };
    for (const auto& row : rows) {
        const AppcastItem item{.version = "1", .enclosures = row.enclosures};
        EXPECT_EQ(
            fileOf(SparkleSource::remoteRelease(item, row.architecture, std::nullopt, kRulesFeed)),
            row.expected)
            << row.name;
    }
}

TEST(SparkleSourceRulesTest, AnItemMapsOntoARelease) {
    AppcastEnclosure download = file("Tool-2.1.zip");
    download.edSignature = "c2ln";
    download.fileSizeBytes = 1234;
    const Date published = std::chrono::system_clock::from_time_t(1'700'000'000);
    const AppcastItem item{.version = "210",
                           .shortVersionString = "2.1",
                           .enclosures = {download},
                           .minSystemVersion = "12.0",
                           .channel = "legacy",
                           .releaseNotesURL = url("https://example.com/notes/2.1.html"),
                           .descriptionHTML = "<p>Fixes &amp; more</p>",
                           .criticalUpdate = SparkleCriticalUpdate{"2.0"},
                           .publishedAt = published};
    const auto release = SparkleSource::remoteRelease(item, "arm64", std::nullopt, kRulesFeed);
    EXPECT_EQ(release.latestVersion, "2.1");
    EXPECT_EQ(release.buildVersion, "210");
    EXPECT_EQ(release.versionIsBuildNumber, false);
    EXPECT_EQ(release.downloadURL, download.downloadURL);
    EXPECT_EQ(release.edSignature, "c2ln");
    EXPECT_EQ(release.fileSizeBytes, 1234);
    EXPECT_EQ(release.minSystemVersion, "12.0");
    EXPECT_EQ(release.releaseNotesURL, item.releaseNotesURL);
    EXPECT_EQ(release.releaseNotesText, "Fixes & more");
    EXPECT_EQ(release.stability, ReleaseStability::prerelease) << "legacy is not the line";
    EXPECT_EQ(release.buildIsSparkleVersion, true);
    EXPECT_FALSE(release.isSelfUpdating);
    EXPECT_EQ(release.publishedAt, published);
    EXPECT_EQ(release.sourceLatestReleaseDate, published);
    EXPECT_EQ(release.sparkleCriticalUpdate, item.criticalUpdate);
    EXPECT_EQ(release.appcastURL, kRulesFeed);
    EXPECT_EQ(release.homePage, std::nullopt);
    EXPECT_EQ(release.sha512, std::nullopt);

    EXPECT_EQ(SparkleSource::remoteRelease(item, "arm64", "legacy", kRulesFeed).stability,
              ReleaseStability::stable);
    const AppcastItem buildOnly{.version = "77", .channel = "beta"};
    const auto bare = SparkleSource::remoteRelease(buildOnly, "arm64", "legacy", kRulesFeed);
    EXPECT_EQ(bare.latestVersion, "77");
    EXPECT_EQ(bare.versionIsBuildNumber, true);
    EXPECT_EQ(bare.stability, ReleaseStability::prerelease);
    EXPECT_EQ(bare.downloadURL, std::nullopt);
}

TEST(SparkleSourceRulesTest, HomePagesArePagesOverHttps) {
    const std::pair<const char*, bool> rows[] = {
        {"https://example.com/tool", true},
        {"https://EXAMPLE.com/appcast.xml", false},  // the feed itself
        {"http://example.com/tool", false},
        {"https://example.com/other.RSS", false},
        {"https://example.com/feed.atom", false},
        {"https://cdn.example.com/appcast.xml", false},  // another feed file
    };
    for (const auto& [link, kept] : rows) {
        EXPECT_EQ(SparkleSource::homePage(url(link), kRulesFeed).has_value(), kept) << link;
    }
    EXPECT_EQ(SparkleSource::homePage(std::nullopt, kRulesFeed), std::nullopt);
}

TEST(SparkleSourceRulesTest, NewestPublicationNeedsEveryDate) {
    const Date early = std::chrono::system_clock::from_time_t(1'600'000'000);
    const Date late = std::chrono::system_clock::from_time_t(1'700'000'000);
    EXPECT_EQ(SparkleSource::newestPublication(
                  {{.version = "1", .publishedAt = late}, {.version = "2", .publishedAt = early}}),
              late);
    EXPECT_EQ(
        SparkleSource::newestPublication({{.version = "1", .publishedAt = late}, {.version = "2"}}),
        std::nullopt);
    EXPECT_EQ(SparkleSource::newestPublication({}), std::nullopt);
}

TEST(SparkleSourceRulesTest, VersionsOnUnchosenChannels) {
    const std::vector<AppcastItem> betas{
        {.version = "500", .shortVersionString = "5.0", .channel = "beta"},
        {.version = "501", .shortVersionString = "5.0", .channel = "beta"},
        {.version = "400", .shortVersionString = "4.0"},
    };
    EXPECT_EQ(SparkleSource::unchosenChannelVersions(betas, rulesStable, std::nullopt),
              List{"5.0"});
    EXPECT_EQ(SparkleSource::unchosenChannelVersions(betas, rulesBeta, std::nullopt), std::nullopt);
    auto offeredToo = betas;
    offeredToo.push_back({.version = "502", .shortVersionString = "5.0"});
    EXPECT_EQ(SparkleSource::unchosenChannelVersions(offeredToo, rulesStable, std::nullopt),
              std::nullopt)
        << "a version a permitted item also offers is not held back";
}

TEST(SparkleSourceRulesTest, AnnouncedUpgradesAreNewerMajorsThanInstalledAndChosen) {
    const auto informational = [](std::string version, std::string shortVersion) {
        return AppcastItem{.version = std::move(version),
                           .shortVersionString = std::move(shortVersion),
                           .title = "Tool 4",
                           .link = url("https://example.com/tool4"),
                           .informationalUpdateVersions = List{}};
    };
    const AppcastItem chosen{.version = "350", .shortVersionString = "3.5"};
    const auto upgrade = SparkleSource::announcedUpgrade({informational("400", "4.0")}, chosen,
                                                         "14.0", rulesStable, std::nullopt, "3.4");
    ASSERT_TRUE(upgrade.has_value());
    EXPECT_EQ(upgrade->version, "4.0");

    const AppcastItem chosenFour{.version = "350", .shortVersionString = "4.0.1"};
    EXPECT_EQ(SparkleSource::announcedUpgrade({informational("400", "4.0")}, chosenFour, "14.0",
                                              rulesStable, std::nullopt, "3.4"),
              std::nullopt);
    const auto prerelease = informational("400", "4.0 beta 1");
    EXPECT_EQ(SparkleSource::announcedUpgrade({prerelease}, chosen, "14.0", rulesStable,
                                              std::nullopt, "3.4"),
              std::nullopt);
    EXPECT_TRUE(SparkleSource::announcedUpgrade({prerelease}, chosen, "14.0", rulesBeta,
                                                std::nullopt, "3.4"));
    auto needsNewerMacOS = informational("400", "4.0");
    needsNewerMacOS.minSystemVersion = "15.0";
    EXPECT_EQ(SparkleSource::announcedUpgrade({needsNewerMacOS}, chosen, "14.0", rulesStable,
                                              std::nullopt, "3.4"),
              std::nullopt);
}

TEST(SparkleSourceRulesTest, DownloadNamesThatNameTheApplication) {
    InstalledApp app;
    app.name = "Foo Bar";
    const std::pair<const char*, bool> rows[] = {
        {"Foo-Bar-2.1.3-universal.zip", true}, {"Foo%20Bar%202.1.tar.gz", true},
        {"foo_bar_2_1_macOS.TAR.XZ", true},    {"FooBar-2.1.zip", false},
        {"Foo-Bar-Pro-2.1.zip", false},        {"Foo.zip", false},
    };
    for (const auto& [name, named] : rows) {
        RemoteRelease release;
        release.downloadURL = url(std::string("https://example.com/d/") + name);
        EXPECT_EQ(SparkleSource::feedNames(app, release), named) << name;
    }
    EXPECT_FALSE(SparkleSource::feedNames(app, RemoteRelease{})) << "no download";
    EXPECT_EQ(SparkleSource::strippingArchiveExtension(url("https://e.com/A.b-1.0.Tar.Bz2")),
              "A.b-1.0");
}

TEST(SparkleSourceRulesTest, PlainHttpAddressesHaveAnHttpsFormOnlyOnTheDefaultPort) {
    const std::pair<const char*, std::optional<std::string>> rows[] = {
        {"http://example.com/appcast.xml?x=1#f", "https://example.com/appcast.xml?x=1#f"},
        {"HTTP://Example.com/appcast.xml", "https://example.com/appcast.xml"},
        {"http://example.com:80/appcast.xml", "https://example.com/appcast.xml"},
        {"http://example.com:8080/appcast.xml", std::nullopt},
        {"https://example.com/appcast.xml", std::nullopt},
        {"ftp://example.com/appcast.xml", std::nullopt},
    };
    for (const auto& [address, expected] : rows) {
        const auto secure = Downloader::secureVariant(url(address));
        EXPECT_EQ(secure ? std::optional<std::string>(secure->string()) : std::nullopt, expected)
            << address;
    }
}

TEST(SparkleSourceRulesTest, WebPagesAreRecognisedPastTheirPreamble) {
    const std::pair<std::string, bool> rows[] = {
        {"<!DOCTYPE html><html><body>Not found</body></html>", true},
        {"\xEF\xBB\xBF  \n<?xml version=\"1.0\"?><!-- x --><HTML lang=en>", true},
        {"<?xml version=\"1.0\"?><rss version=\"2.0\"></rss>", false},
        {"plain text", false},
        {std::string(5000, ' ') + "<html>", false},  // beyond the part that is read
    };
    for (const auto& [data, page] : rows) {
        EXPECT_EQ(CuratedRule::isWebPage(data), page) << data.substr(0, 40);
    }
}

TEST(SparkleSourceRulesTest, OlderReleasesAreThoseThisMacCouldRunWithoutTheNewest) {
    const Date date = std::chrono::system_clock::from_time_t(1'700'000'000);
    const std::vector<AppcastItem> items{
        {.version = "100",
         .shortVersionString = "1.0",
         .enclosures = {file("a.zip")},
         .publishedAt = date},
        {.version = "300",
         .shortVersionString = "3.0",
         .enclosures = {file("b.zip")},
         .publishedAt = date},
        {.version = "200",
         .shortVersionString = "2.0",
         .enclosures = {file("c.zip")},
         .publishedAt = date},
        {.version = "250",
         .shortVersionString = "2.5",
         .enclosures = {file("d.zip")},
         .publishedAt = date,
         .hardwareRequirements = List{"arm64"}},
        {.version = "260",
         .shortVersionString = "2.6",
         .enclosures = {file("e.zip")},
         .minSystemVersion = "15.0",
         .publishedAt = date},
        {.version = "270",
         .shortVersionString = "2.7b",
         .enclosures = {file("f.zip")},
         .channel = "beta",
         .publishedAt = date},
    };
    const auto versions = [](const std::vector<RemoteRelease>& releases) {
        List result;
        for (const auto& r : releases) {
            result.push_back(r.latestVersion);
        }
        return result;
    };
    const auto history = [&](std::string_view architecture, SourceChannelPreference preference) {
        return SparkleSource::olderReleases(items, architecture, "14.0", preference, std::nullopt,
                                            kRulesFeed);
    };
    EXPECT_EQ(versions(history("x86_64", rulesStable)), (List{"2.0", "1.0"}));
    EXPECT_EQ(versions(history("arm64", rulesStable)), (List{"2.5", "2.0", "1.0"}));
    EXPECT_EQ(versions(history("arm64", rulesBeta)), (List{"2.7b", "2.5", "2.0", "1.0"}));
    EXPECT_EQ(history("x86_64", rulesStable).front().sourceLatestReleaseDate, date);

    auto undated = items;
    undated.push_back({.version = "50", .enclosures = {file("g.zip")}});
    EXPECT_EQ(SparkleSource::olderReleases(undated, "arm64", "14.0", rulesStable, std::nullopt,
                                           kRulesFeed)
                  .front()
                  .sourceLatestReleaseDate,
              std::nullopt);

    const auto equal =
        SparkleSource::olderReleases({{.version = "9", .enclosures = {file("first.zip")}},
                                      {.version = "9", .enclosures = {file("second.zip")}}},
                                     "arm64", "14.0", rulesStable, std::nullopt, kRulesFeed);
    ASSERT_EQ(equal.size(), 1u);
    EXPECT_EQ(fileOf(equal.front()), "second.zip") << "the earlier of equal builds is the latest";
}

}  // namespace
}  // namespace quellmark::testing
