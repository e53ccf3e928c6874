#include "QuellmarkCore/models/VersionVerdicts.hpp"

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/RemoteRelease.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace quellmark {
namespace {

using Reading = InstalledReading;
using Verdict = VersionVerdicts::Verdict;

InstalledApp verdictApp(std::string shortVersion, std::string build = "",
                        std::function<void(InstalledApp&)> more = {}) {
    InstalledApp a;
    a.id = a.bundleID = "com.example.editor";
    a.name = "Editor";
    a.path = *Url::parse("file:///Applications/Editor.app/");
    a.shortVersion = std::move(shortVersion);
    a.buildVersion = std::move(build);
    if (more) {
        more(a);
    }
    return a;
}

RemoteRelease verdictRelease(std::string version, std::optional<std::string> build = std::nullopt,
                             std::function<void(RemoteRelease&)> more = {}) {
    RemoteRelease r;
    r.latestVersion = std::move(version);
    r.buildVersion = std::move(build);
    if (more) {
        more(r);
    }
    return r;
}

auto verdictCaskApp(std::string token) {
    return [token](InstalledApp& a) {
        a.homebrewToken = token;
        a.homebrewVersion = "1.4.2";
    };
}

std::string describe(const InstalledReading& reading) {
    static const char* const names[] = {
        "partNumber", "dateStamp",   "trailingBuildNumber", "bareNumber", "buildLine",
        "builds",     "bundleBuild", "truncatedBuild",      "marketing",  "unreadable"};
    return names[reading.value.index()];
}

TEST(VersionVerdicts, WorkedExamples) {
    struct Row {
        const char* name;
        InstalledApp app;
        RemoteRelease release;
        UpdateChannel channel;
        std::optional<InstalledReading> reading;  // none: not checked
        Verdict verdict;
    };
    const auto sparkle = UpdateChannel::sparkle;
    const auto homebrew = UpdateChannel::homebrew;
    const auto partNumber = [](InstalledApp& a) { a.partNumber = "12.3.1"; };
    const auto dateCask = [](RemoteRelease& r) { r.homebrewCaskToken = "tool"; };
    const auto installedFromTool = [](InstalledApp& a) {
        a.homebrewToken = "homebrew/cask/Tool";
        a.homebrewVersion = "20231101";
    };
    const Row rows[] = {
        {"marketing versions",
         verdictApp("2.4.1", "2410"),
         verdictRelease("2.5"),
         sparkle,
         Reading{Reading::Marketing{}},
         {true, false}},
        {"marketing, not newer",
         verdictApp("2.5", "2500"),
         verdictRelease("2.5"),
         sparkle,
         Reading{Reading::Marketing{}},
         {false, false}},
        {"bundle build",
         verdictApp("3.0", "1440"),
         verdictRelease("1452", std::nullopt,
                        [](RemoteRelease& r) { r.versionIsBuildNumber = true; }),
         sparkle,
         Reading{Reading::BundleBuild{}},
         {true, false}},
        {"part number",
         verdictApp("2023", "", partNumber),
         verdictRelease("12.4.0"),
         sparkle,
         Reading{Reading::PartNumber{"12.3.1"}},
         {true, false}},
        {"part number of another line",
         verdictApp("2023", "", partNumber),
         verdictRelease("13.0.0"),
         sparkle,
         Reading{Reading::Marketing{}},
         {false, false}},
        {"part number where the short version speaks the line",
         verdictApp("12.1", "", partNumber),
         verdictRelease("12.4.0"),
         sparkle,
         Reading{Reading::Marketing{}},
         {true, false}},
        {"date release over a dated build",
         verdictApp("3.2", "20240101", installedFromTool),
         verdictRelease("20240315", std::nullopt, dateCask),
         homebrew,
         Reading{Reading::DateStampReading{DateStamp::Date{"20240101", true}}},
         {true, false}},
        {"date release over the recorded cask version",
         verdictApp("3.2", "77", installedFromTool),
         verdictRelease("20240315", std::nullopt, dateCask),
         homebrew,
         Reading{Reading::DateStampReading{DateStamp::Date{"20231101", false}}},
         {true, false}},
        {"date release with nothing dated installed",
         verdictApp("3.2", "77"),
         verdictRelease("20240315", std::nullopt, dateCask),
         homebrew,
         Reading{Reading::DateStampReading{DateStamp::Nothing{}}},
         {false, false}},
        {"installed version written as a date",
         verdictApp("2023.5", "20240101", installedFromTool),
         verdictRelease("20240315", std::nullopt, dateCask),
         homebrew,
         Reading{Reading::Marketing{}},
         {true, false}},
        {"date release naming no cask",
         verdictApp("3.2", "20240101"),
         verdictRelease("20240315"),
         sparkle,
         std::nullopt,
         {true, false}},
        {"truncated short version",
         verdictApp("1.2", "1.2.345"),
         verdictRelease("1.2.346"),
         sparkle,
         Reading{Reading::TruncatedBuild{}},
         {true, false}},
        {"trailing build too short to be truncated",
         verdictApp("1.2", "1.2.7"),
         verdictRelease("1.2.346"),
         sparkle,
         Reading{Reading::TrailingBuildNumber{"346", "7"}},
         {true, false}},
        {"trailing build number",
         verdictApp("5.2.1", "52.1.345"),
         verdictRelease("5.2.1.350"),
         sparkle,
         Reading{Reading::TrailingBuildNumber{"350", "345"}},
         {true, false}},
        {"bare number answered by the short version",
         verdictApp("1.2.345"),
         verdictRelease("4567"),
         sparkle,
         Reading{Reading::BareNumber{"345"}},
         {true, false}},
        {"build line",
         verdictApp("1.2", "12.3.4567"),
         verdictRelease("12.3.4568"),
         sparkle,
         Reading{Reading::BuildLine{"12.3.4567"}},
         {true, false}},
        {"only builds comparable",
         verdictApp("unknown", "830"),
         verdictRelease("5.0", "845"),
         sparkle,
         Reading{Reading::Builds{"845"}},
         {true, false}},
        {"unreadable",
         verdictApp("unknown", "830"),
         verdictRelease("5.0"),
         sparkle,
         Reading{Reading::Unreadable{}},
         {true, true}},
        {"unreadable, self-updating",
         verdictApp("unknown", "830"),
         verdictRelease("5.0", std::nullopt, [](RemoteRelease& r) { r.isSelfUpdating = true; }),
         sparkle,
         Reading{Reading::Unreadable{}},
         {false, true}},
        {"names the installed build after -",
         verdictApp("2.1", "345"),
         verdictRelease("2.1-345"),
         sparkle,
         std::nullopt,
         {false, false}},
        {"names the installed build after .",
         verdictApp("2.1", "345"),
         verdictRelease("2.1.345"),
         sparkle,
         std::nullopt,
         {false, false}},
        {"is the installed build",
         verdictApp("2.1", "345"),
         verdictRelease("345"),
         sparkle,
         std::nullopt,
         {false, false}},
        {"packaging revision",
         verdictApp("2.3.1"),
         verdictRelease("2.3.1-1"),
         homebrew,
         std::nullopt,
         {false, false}},
        {"replaces the installed build",
         verdictApp("1.96.0"),
         verdictRelease("1.96.0-insider", std::nullopt,
                        [](RemoteRelease& r) { r.replacesInstalledBuild = true; }),
         UpdateChannel::microsoftAutoUpdate,
         std::nullopt,
         {true, false}},
        {"replacing build behind the installed version",
         verdictApp("1.97.0"),
         verdictRelease("1.96.0-insider", std::nullopt,
                        [](RemoteRelease& r) { r.replacesInstalledBuild = true; }),
         UpdateChannel::microsoftAutoUpdate,
         std::nullopt,
         {false, false}},
        {"placeholder with a cask record",
         verdictApp("0.0.0", "", verdictCaskApp("tool")),
         verdictRelease("1.5.0", std::nullopt, dateCask),
         homebrew,
         std::nullopt,
         {true, false}},
        {"placeholder without a record",
         verdictApp("0.0.0"),
         verdictRelease("1.5.0", std::nullopt, dateCask),
         homebrew,
         std::nullopt,
         {false, true}},
        {"placeholder, release of another source",
         verdictApp("0.0.0", "0", verdictCaskApp("tool")),
         verdictRelease("1.5.0"),
         sparkle,
         std::nullopt,
         {false, true}},
        {"placeholder, older than the record",
         verdictApp("0", "", verdictCaskApp("tool")),
         verdictRelease("1.4.1", std::nullopt, dateCask),
         homebrew,
         std::nullopt,
         {false, false}},
        {"sparkle build behind the installed build",
         verdictApp("2.0", "900"),
         verdictRelease("2.1", "850", [](RemoteRelease& r) { r.buildIsSparkleVersion = true; }),
         sparkle,
         std::nullopt,
         {false, false}},
        {"catalogue's installed reading",
         verdictApp("139.1.81.131", "", [](InstalledApp& a) { a.bundleID = "com.brave.Browser"; }),
         verdictRelease("1.82.1"),
         homebrew,
         Reading{Reading::Marketing{}},
         {true, false}},
        {"catalogue placeholder version",
         verdictApp("1.0", "1400", [](InstalledApp& a) { a.bundleID = "com.roon.roon"; }),
         verdictRelease("2.0", "1500"),
         sparkle,
         Reading{Reading::Builds{"1500"}},
         {true, false}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto reading = VersionVerdicts::installedReading(row.release, row.app, row.channel);
        if (row.reading) {
            EXPECT_EQ(describe(reading), describe(*row.reading));
            EXPECT_EQ(reading, *row.reading);
        }
        const auto verdict = VersionVerdicts::versionVerdict(row.release, row.app, row.channel);
        EXPECT_EQ(verdict.newer, row.verdict.newer);
        EXPECT_EQ(verdict.unknownBaseline, row.verdict.unknownBaseline);
    }
}

TEST(VersionVerdicts, InstalledVersion) {
    const auto demoDownload = [](RemoteRelease& r) {
        r.downloadURL = Url::parse("https://example.com/get/Editor-Demo.dmg");
    };
    EXPECT_EQ(VersionVerdicts::installedVersion(verdictApp("5.2 Demo"),
                                                verdictRelease("5.3", std::nullopt, demoDownload),
                                                UpdateChannel::homebrew),
              "5.2");
    EXPECT_EQ(VersionVerdicts::installedVersion(
                  verdictApp("5.2 Demo"), verdictRelease("5.3 Demo", std::nullopt, demoDownload),
                  UpdateChannel::homebrew),
              "5.2 Demo");
    // Only Homebrew downloads are read for the edition word.
    EXPECT_EQ(VersionVerdicts::installedVersion(verdictApp("5.2 Demo"),
                                                verdictRelease("5.3", std::nullopt, demoDownload),
                                                UpdateChannel::sparkle),
              "5.2 Demo");
    // A version read from the build that is another kind of number than the release's.
    const auto fromBuild = [](InstalledApp& a) { a.versionReadFromBuild = true; };
    EXPECT_EQ(VersionVerdicts::installedVersion(verdictApp("14402", "14402", fromBuild),
                                                verdictRelease("2.1"), UpdateChannel::sparkle),
              "");
    EXPECT_EQ(VersionVerdicts::installedVersion(verdictApp("1.2", "1.2", fromBuild),
                                                verdictRelease("2.1"), UpdateChannel::sparkle),
              "1.2");
    // The community channel reads the short version as it stands.
    const auto brave = [](InstalledApp& a) { a.bundleID = "com.brave.Browser"; };
    EXPECT_EQ(VersionVerdicts::installedVersion(verdictApp("139.1.81", "", brave),
                                                verdictRelease("1.82"), UpdateChannel::community),
              "139.1.81");
}

TEST(VersionVerdicts, ReadingsCompareByCaseAndPayload) {
    EXPECT_EQ(Reading{Reading::DateStampReading{DateStamp::Nothing{}}},
              Reading{Reading::DateStampReading{DateStamp::Nothing{}}});
    const Reading nothing{Reading::DateStampReading{DateStamp::Nothing{}}};
    const Reading emptyDate{Reading::DateStampReading{DateStamp::Date{"", false}}};
    EXPECT_NE(nothing, emptyDate);
    EXPECT_NE(Reading{Reading::PartNumber{"1"}}, Reading{Reading::BareNumber{"1"}});
    EXPECT_NE(Reading{Reading::Builds{"1"}}, Reading{Reading::Builds{"2"}});
}

TEST(VersionVerdicts, SmallRules) {
    EXPECT_TRUE(VersionVerdicts::versionIsNotBehind("1.96.0-Insider", "1.96.0"));
    EXPECT_TRUE(VersionVerdicts::versionIsNotBehind("1.97", "1.96.0-insider"));
    EXPECT_FALSE(VersionVerdicts::versionIsNotBehind("1.95.0-insider", "1.96.0"));
    EXPECT_FALSE(VersionVerdicts::versionIsNotBehind("-insider", "1.0"));

    EXPECT_FALSE(VersionVerdicts::namesInstalledBuild("2.1.345", "2.1", ""));
    EXPECT_FALSE(VersionVerdicts::namesInstalledBuild("2.1.345", "unknown", "345"));
    EXPECT_TRUE(VersionVerdicts::namesInstalledBuild("2.1-345", "2.1", "345"));
    EXPECT_FALSE(VersionVerdicts::namesInstalledBuild("2.1.5", "2.1", "5"));  // one-character tail

    const auto part = [](InstalledApp& a) { a.partNumber = "12.3.1"; };
    EXPECT_EQ(VersionVerdicts::partNumberLine(verdictRelease("12.3.x"),
                                              verdictApp("2023", "", part), "2023"),
              std::nullopt);
    EXPECT_EQ(VersionVerdicts::partNumberLine(verdictRelease("12.4"), verdictApp("2023", "", part),
                                              "2023"),
              std::nullopt);  // counts differ
    EXPECT_EQ(VersionVerdicts::partNumberLine(verdictRelease("12.4.0"),
                                              verdictApp("2023", "", part), "2023"),
              "12.3.1");
}

TEST(VersionVerdicts, StoreReleases) {
    const auto notOffered = [](RemoteRelease& r) {
        r.storeOffer = StoreOfferVerdict::notOfferedHere;
    };
    const auto storeID = [](std::int64_t id) {
        return [id](RemoteRelease& r) { r.storeReleaseID = id; };
    };
    const auto installedID = [](InstalledApp& a) { a.storeReleaseID = 7; };
    struct Row {
        const char* name;
        RemoteRelease release;
        InstalledApp app;
        bool newer;
    };
    const Row rows[] = {
        {"newer", verdictRelease("3.2"), verdictApp("3.1", "5"), true},
        {"this Mac's store confirms the installed build",
         verdictRelease("3.1.5", std::nullopt, notOffered), verdictApp("3.1", "5"), false},
        {"without the store's word", verdictRelease("3.1.5"), verdictApp("3.1", "5"), true},
        {"store page names no Mac",
         verdictRelease("3.1.5", std::nullopt,
                        [](RemoteRelease& r) {
                            r.storeOffer = StoreOfferVerdict::notOfferedHere;
                            r.storePageNamesNoMac = true;
                        }),
         verdictApp("3.1", "5"), true},
        {"same store release", verdictRelease("3.2", std::nullopt, storeID(7)),
         verdictApp("3.1", "5", installedID), false},
        {"other store release", verdictRelease("3.2", std::nullopt, storeID(8)),
         verdictApp("3.1", "5", installedID), true},
        {"not newer", verdictRelease("3.0"), verdictApp("3.1", "5"), false},
        {"installed version unreadable", verdictRelease("3.2"), verdictApp("unknown", "5"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VersionVerdicts::storeReleaseIsNewer(row.release, row.app), row.newer);
    }
}

TEST(VersionVerdicts, StillOffers) {
    const auto replacing = [](RemoteRelease& r) { r.replacesInstalledBuild = true; };
    AvailableUpdate update(verdictApp("1.96.0"), UpdateChannel::microsoftAutoUpdate,
                           verdictRelease("1.96.0-insider", std::nullopt, replacing));
    // Once re-read as that same version the replacement no longer counts.
    EXPECT_FALSE(VersionVerdicts::stillOffers(update, verdictApp("1.96.0")));
    update.release.latestVersion = "1.97.0";
    EXPECT_TRUE(VersionVerdicts::stillOffers(update, verdictApp("1.96.0")));
    EXPECT_FALSE(VersionVerdicts::stillOffers(update, verdictApp("1.97.0")));

    AvailableUpdate store(verdictApp("3.1", "5"), UpdateChannel::appStore, verdictRelease("3.1.5"));
    EXPECT_TRUE(VersionVerdicts::stillOffers(store, verdictApp("3.1", "5")));
    EXPECT_FALSE(VersionVerdicts::stillOffers(store, verdictApp("3.1.5", "6")));
}

}  // namespace
}  // namespace quellmark
