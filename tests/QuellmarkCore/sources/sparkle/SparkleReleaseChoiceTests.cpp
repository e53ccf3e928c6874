// Choosing the release of one feed, over processors, macOS versions, channels and builds.

#include "QuellmarkCore/platform/MachineFacts.hpp"
#include "QuellmarkCore/sources/sparkle/SparkleSource.hpp"
#include "QuellmarkCore/sources/SparkleSourceError.hpp"
#include "tests/QuellmarkCore/sources/sparkle/AppcastItems.hpp"
#include "tests/QuellmarkCore/sources/sparkle/Printing.hpp"

#include <gtest/gtest.h>

#include <map>

namespace quellmark::testing {
namespace {

using Map = std::map<std::string, std::string>;
using List = std::vector<std::string>;
constexpr auto stable = SourceChannelPreference::stable;
constexpr auto beta = SourceChannelPreference::beta;
const Url kFeed = url("https://example.com/appcast.xml");

/// Feeds of the table, each written as a vendor would publish it.
AppcastFeed mixedFeed() {
    return feedOf({
        {.version = "400",
         .shortVersionString = "4.0",
         .enclosures = {file("Tool-4.0.zip")},
         .minSystemVersion = "15.0"},
        {.version = "310",
         .shortVersionString = "3.1",
         .enclosures = {file("Tool-3.1.zip")},
         .hardwareRequirements = List{"arm64"}},
        {.version = "300",
         .shortVersionString = "3.0",
         .enclosures = {file("Tool-3.0-arm64.zip", "arm64"), file("Tool-3.0-x86_64.zip", "x86_64")},
         .minSystemVersion = "13.0"},
        {.version = "200",
         .shortVersionString = "2.0",
         .enclosures = {file("Tool-2.0.zip")},
         .maxSystemVersion = "12.7"},
        {.version = "100",
         .shortVersionString = "1.0",
         .enclosures = {file("Tool-1.0.zip")},
         .minSystemVersion = "10.13"},
    });
}

AppcastFeed appleSiliconFeed() {
    return feedOf({
        {.version = "200",
         .shortVersionString = "2.0",
         .enclosures = {file("Tool-2.0.zip", "arm64")}},
        {.version = "100", .shortVersionString = "1.0", .enclosures = {file("Tool-1.0-arm64.zip")}},
    });
}

AppcastFeed intelFeed() {
    return feedOf({{.version = "100",
                    .shortVersionString = "1.0",
                    .enclosures = {file("Tool-1.0.zip", "x86_64")}}});
}

AppcastFeed tooNewFeed() {
    return feedOf({{.version = "500",
                    .shortVersionString = "5.0",
                    .enclosures = {file("Tool-5.0.zip")},
                    .minSystemVersion = "16.0"}});
}

AppcastFeed retiredFeed() {
    return feedOf({{.version = "100",
                    .shortVersionString = "1.0",
                    .enclosures = {file("Tool-1.0.zip")},
                    .maxSystemVersion = "10.15"}});
}

struct Expected {
    std::string version;  // empty: no release
    std::string file = "-";
    Map needsMacOS = {};
    List needsAppleSilicon = {};
    bool needsAppleSiliconItself = false;
    bool throwsNoCompatibleItems = false;
};

struct MachineFactsOverride {
    MachineFactsOverride(bool appleSilicon, const std::string& os) {
        MachineFacts::setCurrentForTesting(std::make_shared<FixedMachineFacts>(
            appleSilicon ? std::optional<std::int32_t>(1) : std::nullopt,
            parseOperatingSystemVersion(os)));
    }
    ~MachineFactsOverride() { MachineFacts::setCurrentForTesting(nullptr); }
};

TEST(SparkleReleaseChoiceTest, FeedsOverProcessorsAndMacOSVersions) {
    const struct {
        const char* feedName;
        AppcastFeed (*feed)();
        bool appleSilicon;
        const char* os;
        Expected expected;
    } rows[] = {
        {"mixed", mixedFeed, true, "15.1", {"4.0", "Tool-4.0.zip"}},
        {"mixed", mixedFeed, false, "15.1", {"4.0", "Tool-4.0.zip"}},
        {"mixed", mixedFeed, true, "14.2", {"3.1", "Tool-3.1.zip", {{"4.0", "15.0"}}}},
        {"mixed",
         mixedFeed,
         false,
         "14.2",
         {"3.0", "Tool-3.0-x86_64.zip", {{"4.0", "15.0"}}, {"3.1"}}},
        {"mixed", mixedFeed, true, "12.6", {"3.1", "Tool-3.1.zip", {{"4.0", "15.0"}}}},
        {"mixed",
         mixedFeed,
         false,
         "12.6",
         {"2.0", "Tool-2.0.zip", {{"3.0", "13.0"}, {"4.0", "15.0"}}, {"3.1"}}},
        {"apple silicon only", appleSiliconFeed, true, "14.0", {"2.0", "Tool-2.0.zip"}},
        {"apple silicon only",
         appleSiliconFeed,
         false,
         "14.0",
         {.version = "2.0", .needsAppleSiliconItself = true}},
        {"intel only", intelFeed, false, "14.0", {"1.0", "Tool-1.0.zip"}},
        {"intel only", intelFeed, true, "14.0", {.throwsNoCompatibleItems = true}},
        {"too new", tooNewFeed, true, "15.1", {"5.0", "Tool-5.0.zip", {{"5.0", "16.0"}}}},
        {"too new", tooNewFeed, false, "16.0", {"5.0", "Tool-5.0.zip"}},
        {"retired", retiredFeed, true, "14.0", {.throwsNoCompatibleItems = true}},
        {"retired", retiredFeed, false, "10.14.6", {"1.0", "Tool-1.0.zip"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.feedName) + " on " + (row.appleSilicon ? "arm64" : "x86_64") +
                     " macOS " + row.os);
        const MachineFactsOverride facts(row.appleSilicon, row.os);
        const auto machine = SparkleSource::Machine::current();
        const auto choose = [&] {
            return SparkleSource::chooseRelease(row.feed(), kFeed, stable, std::nullopt,
                                                std::nullopt, machine.architecture,
                                                machine.osVersion);
        };
        if (row.expected.throwsNoCompatibleItems) {
            EXPECT_THROW(choose(), SparkleSourceError);
            continue;
        }
        const auto release = choose();
        ASSERT_TRUE(release.has_value());
        EXPECT_EQ(release->latestVersion, row.expected.version);
        EXPECT_EQ(fileOf(*release), row.expected.file);
        EXPECT_EQ(release->versionsNeedingNewerMacOS.value_or(Map{}), row.expected.needsMacOS);
        EXPECT_EQ(release->versionsNeedingAppleSilicon.value_or(List{}),
                  row.expected.needsAppleSilicon);
        EXPECT_EQ(release->needsAppleSilicon.value_or(false), row.expected.needsAppleSiliconItself);
        EXPECT_EQ(release->appcastURL, kFeed);
        EXPECT_EQ(release->buildIsSparkleVersion, true);
    }
}

std::optional<RemoteRelease> choose(const std::vector<AppcastItem>& items,
                                    SourceChannelPreference preference = stable,
                                    std::string_view architecture = "arm64",
                                    std::optional<std::string> installedVersion = std::nullopt,
                                    std::optional<std::string> installedBuild = std::nullopt) {
    return SparkleSource::chooseRelease(feedOf(items), kFeed, preference, installedVersion,
                                        installedBuild, architecture, "14.0");
}

TEST(SparkleReleaseChoiceTest, ChannelsFollowThePreferenceAndTheInstalledLine) {
    const std::vector<AppcastItem> betas{
        {.version = "210",
         .shortVersionString = "2.1b1",
         .enclosures = {file("a.zip")},
         .channel = "beta"},
        {.version = "220",
         .shortVersionString = "2.2b1",
         .enclosures = {file("b.zip")},
         .channel = "beta"},
    };
    try {
        choose(betas);
        ADD_FAILURE() << "a feed of betas only offers nothing under the stable preference";
    } catch (const SparkleSourceError& error) {
        EXPECT_EQ(error.kind(), SparkleSourceErrorKind::noCompatibleItems);
        EXPECT_STREQ(error.what(), "the feed had nothing this Mac can run");
    }
    EXPECT_EQ(choose(betas, beta)->latestVersion, "2.2b1");
    EXPECT_EQ(choose(betas, beta)->stability, ReleaseStability::prerelease);

    // " Stable\n" is the default channel; a legacy line is followed only by its own copies.
    const std::vector<AppcastItem> lines{
        {.version = "500",
         .shortVersionString = "5.0",
         .enclosures = {file("c.zip")},
         .channel = " Stable\n"},
        {.version = "420",
         .shortVersionString = "4.2",
         .enclosures = {file("d.zip")},
         .channel = "legacy"},
        {.version = "600",
         .shortVersionString = "6.0b1",
         .enclosures = {file("e.zip")},
         .channel = "beta"},
    };
    const auto plain = choose(lines);
    EXPECT_EQ(plain->latestVersion, "5.0");
    EXPECT_EQ(plain->stability, ReleaseStability::stable);
    EXPECT_EQ(plain->unchosenChannelVersions, (List{"4.2", "6.0b1"}));

    // A copy newer than every default-line item, whose major only "legacy" carries, follows that
    // line; an older copy does not.
    const std::vector<AppcastItem> legacyOnly{
        {.version = "300", .shortVersionString = "3.0", .enclosures = {file("f.zip")}},
        {.version = "420",
         .shortVersionString = "4.2",
         .enclosures = {file("g.zip")},
         .channel = "legacy"},
    };
    const auto onLine = choose(legacyOnly, stable, "arm64", "4.1");
    EXPECT_EQ(onLine->latestVersion, "4.2");
    EXPECT_EQ(onLine->stability, ReleaseStability::stable);
    EXPECT_EQ(onLine->unchosenChannelVersions, std::nullopt);
    EXPECT_EQ(choose(legacyOnly, stable, "arm64", "2.9")->latestVersion, "3.0");
}

TEST(SparkleReleaseChoiceTest, TheNewestBuildWinsAndTheEarliestAmongEquals) {
    const auto chosen = choose({
        {.version = "90", .shortVersionString = "9.9", .enclosures = {file("old-build.zip")}},
        {.version = "120", .shortVersionString = "1.2", .enclosures = {file("first.zip")}},
        {.version = "120", .shortVersionString = "1.2", .enclosures = {file("second.zip")}},
    });
    EXPECT_EQ(fileOf(*chosen), "first.zip")
        << "the build decides, not the display version; equal builds keep feed order";
}

TEST(SparkleReleaseChoiceTest, InformationalItemsAnnounceButAreNeverChosen) {
    const std::vector<AppcastItem> items{
        {.version = "900",
         .shortVersionString = "9.0",
         .title = "Tool 9",
         .link = url("https://example.com/tool9"),
         .informationalUpdateVersions = List{}},
        {.version = "350", .shortVersionString = "3.5", .enclosures = {file("Tool-3.5.zip")}},
    };
    const auto release = choose(items, stable, "arm64", "3.4", "340");
    EXPECT_EQ(release->latestVersion, "3.5");
    ASSERT_TRUE(release->announcedUpgrade.has_value());
    EXPECT_EQ(release->announcedUpgrade->version, "9.0");
    EXPECT_EQ(release->announcedUpgrade->page, url("https://example.com/tool9"));

    EXPECT_EQ(choose({items[0]}), std::nullopt) << "informational items only: no answer";
    EXPECT_EQ(choose({}), std::nullopt) << "an empty feed: no answer";
}

TEST(SparkleReleaseChoiceTest, DownloadsForOtherSystemsOrProcessorsAreNotOffered) {
    const struct {
        const char* name;
        std::vector<AppcastItem> items;
        const char* architecture;
        std::optional<std::string> expected;  // nullopt: noCompatibleItems
        bool needsAppleSilicon = false;
    } rows[] = {
        {"only a Windows download",
         {{.version = "1", .enclosures = {file("Tool.exe", std::nullopt, "windows")}}},
         "arm64",
         std::nullopt},
        {"an Intel build on Apple silicon",
         {{.version = "1", .enclosures = {file("Tool.zip", "x86_64")}}},
         "arm64",
         std::nullopt},
        {"Apple-silicon file names on Intel",
         {{.version = "1", .enclosures = {file("Tool-arm64.zip"), file("Tool-apple-silicon.dmg")}}},
         "x86_64",
         "Tool-arm64.zip",
         true},
        {"an Apple-silicon file name passed over for a universal one on Intel",
         {{.version = "1", .enclosures = {file("Tool-arm64.zip"), file("Tool-universal.zip")}}},
         "x86_64",
         "Tool-universal.zip"},
        {"no download at all", {{.version = "1"}}, "arm64", std::nullopt},
        {"no download at all on Intel", {{.version = "1"}}, "x86_64", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.expected) {
            EXPECT_THROW(choose(row.items, stable, row.architecture), SparkleSourceError);
            continue;
        }
        const auto release = choose(row.items, stable, row.architecture);
        ASSERT_TRUE(release.has_value());
        EXPECT_EQ(fileOf(*release), *row.expected);
        EXPECT_EQ(release->needsAppleSilicon.value_or(false), row.needsAppleSilicon);
    }
}

TEST(SparkleReleaseChoiceTest, HeldBackLaterVersionsAreRecordedOnlyWhenTheyCouldOtherwiseRun) {
    const auto release = choose(
        {
            {.version = "100", .shortVersionString = "1.0", .enclosures = {file("a.zip")}},
            // needs macOS 15 but is an Intel build: no entry on Apple silicon
            {.version = "300",
             .shortVersionString = "3.0",
             .enclosures = {file("b.zip", "x86_64")},
             .minSystemVersion = "15.0"},
            // a beta under the stable preference: no entry
            {.version = "310",
             .shortVersionString = "3.1b",
             .enclosures = {file("c.zip")},
             .minSystemVersion = "15.0",
             .channel = "beta"},
            // the later of two items with one display version replaces the earlier entry
            {.version = "200",
             .shortVersionString = "2.0",
             .enclosures = {file("d.zip")},
             .minSystemVersion = "14.5"},
            {.version = "201",
             .shortVersionString = "2.0",
             .enclosures = {file("e.zip")},
             .minSystemVersion = "14.6"},
        },
        stable, "arm64");
    EXPECT_EQ(release->latestVersion, "1.0");
    EXPECT_EQ(release->versionsNeedingNewerMacOS, (Map{{"2.0", "14.6"}}));

    EXPECT_EQ(
        choose({{.version = "500", .enclosures = {file("f.zip")}, .minSystemVersion = "15.0"}}),
        std::nullopt)
        << "an item that needs a newer macOS but has no display version gives no answer";
}

}  // namespace
}  // namespace quellmark::testing
