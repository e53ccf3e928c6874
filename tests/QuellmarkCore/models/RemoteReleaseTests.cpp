#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "tests/QuellmarkCore/models/ModelsTesting.hpp"

namespace quellmark {
namespace {

using nlohmann::json;
using testing::decoded;
using testing::parseJson;

RemoteRelease fullRelease() {
    RemoteRelease r;
    r.latestVersion = "4210";
    r.downloadURL = Url::parse("https://example.com/Editor.zip");
    r.sha256 = "ab";
    r.sha512 = "cd";
    r.edSignature = "sig";
    r.releaseNotesURL = Url::parse("https://example.com/notes");
    r.fileSizeBytes = 5'000'000'000;
    r.minSystemVersion = "13.0";
    r.isSelfUpdating = true;
    r.buildVersion = "4210";
    r.releaseNotesText = "Fixes.";
    r.versionIsBuildNumber = true;
    r.storeID = 42;
    r.stability = ReleaseStability::unstated;
    r.homebrewCaskToken = "editor";
    r.homebrewMatchedOnName = false;
    r.versionIsTheInstallers = true;
    r.unchosenChannelVersions = std::vector<std::string>{"4.3b1"};
    r.heldToStableLine = true;
    r.versionsNeedingNewerMacOS = std::map<std::string, std::string>{{"4.3", "14.0"}};
    r.homePage = Url::parse("https://example.com/");
    r.needsAppleSilicon = false;
    r.versionsNeedingAppleSilicon = std::vector<std::string>{};
    r.storeReleasedAt = dates::fromSecondsSinceReferenceDate(736'000'000.5);
    r.storeRecordIsIOSApp = false;
    r.storeOffer = StoreOfferVerdict::notListedYet;
    r.storePageNamesNoMac = true;
    r.storeLookupGap = StoreLookupGap::macPageUnreadable;
    r.storeReleaseID = 7;
    r.isOwnUpdatersRelease = true;
    r.replacesInstalledBuild = false;
    r.marketingVersion = "4.2.1";
    r.readForMacOSMajor = "14";
    r.namesBetaFeed = true;
    r.readFromBetaFeed = false;
    r.manualPage = Url::parse("https://example.com/download");
    r.microsoftChannelToChoose = "Preview";
    r.buildIsSparkleVersion = true;
    r.sourceLatestReleaseDate = dates::fromSecondsSinceReferenceDate(1);
    r.publishedAt = dates::fromSecondsSinceReferenceDate(-100);
    r.sourceConfirmedAt = dates::fromSecondsSinceReferenceDate(736'000'100);
    r.appcastURL = Url::parse("https://example.com/appcast.xml");
    return r;
}

TEST(RemoteReleaseJson, OnlyTheTwoRequiredKeysDecodeAndAreAllThatIsWritten) {
    const auto release =
        decoded<RemoteRelease>(parseJson(R"({"latestVersion": "2.0", "isSelfUpdating": false})"));
    RemoteRelease expected;
    expected.latestVersion = "2.0";
    EXPECT_EQ(release, expected);
    EXPECT_EQ(json(release), parseJson(R"({"latestVersion": "2.0", "isSelfUpdating": false})"));
}

TEST(RemoteReleaseJson, EveryFieldSurvivesARoundTripInItsStoredForm) {
    const auto release = fullRelease();
    EXPECT_EQ(testing::roundTripped(release), release);
    const json written = release;
    EXPECT_EQ(written["stability"], "unstated");
    EXPECT_EQ(written["storeOffer"], "notListedYet");
    EXPECT_EQ(written["publishedAt"], -100.0);
    EXPECT_EQ(written["versionsNeedingNewerMacOS"], parseJson(R"({"4.3": "14.0"})"));
    EXPECT_EQ(written["homebrewMatchedOnName"], false);  // a present false is written
}

TEST(RemoteReleaseJson, ReadingIsStrictForEveryKey) {
    struct Case {
        const char* what;
        const char* key;
        json value;
        bool remove = false;
    };
    const std::vector<Case> cases = {
        {"missing self-updating flag", "isSelfUpdating", nullptr, true},
        {"null self-updating flag", "isSelfUpdating", nullptr},
        {"missing version", "latestVersion", nullptr, true},
        {"number for the version", "latestVersion", 2},
        {"stability outside its values", "stability", "beta"},
        {"lookup gap in other letter case", "storeLookupGap", "MacPageUnreadable"},
        {"offer verdict that is not a text", "storeOffer", 1},
        {"size as a text", "fileSizeBytes", "12"},
        {"fractional store id", "storeID", 1.5},
        {"map given as a list", "versionsNeedingNewerMacOS", json::array({"4.3", "14.0"})},
        {"map of numbers", "versionsNeedingNewerMacOS", parseJson(R"({"4.3": 14})")},
        {"list of numbers", "unchosenChannelVersions", json::array({1})},
        {"date as a text", "publishedAt", "2024-05-01T12:00:00Z"},
        {"Boolean as a text", "needsAppleSilicon", "false"},
        {"URL that is not one", "manualPage", "download page"},
    };
    for (const auto& c : cases) {
        json j = fullRelease();
        if (c.remove) {
            j.erase(c.key);
        } else {
            j[c.key] = c.value;
        }
        EXPECT_THROW(decoded<RemoteRelease>(j), JsonDecodeError) << c.what;
    }

    // Null is missing, and an offer verdict this program does not know reads as unconfirmed.
    json j = fullRelease();
    j["stability"] = nullptr;
    j["storeOffer"] = "offeredSomewhereNew";
    const auto release = decoded<RemoteRelease>(j);
    EXPECT_FALSE(release.stability.has_value());
    EXPECT_EQ(release.storeOffer, StoreOfferVerdict::unconfirmed);
}

TEST(RemoteRelease, ShownVersionPrefersATrimmedMarketingVersionForBuildNumbers) {
    struct Case {
        std::optional<bool> isBuildNumber;
        std::optional<std::string> marketing;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {true, " 5.2 ", "5.2"},       {true, "\u00A05.2\t", "5.2"}, {true, "   ", "4210"},
        {true, std::nullopt, "4210"}, {false, "5.2", "4210"},       {std::nullopt, "5.2", "4210"},
        {true, "5.2\n", "5.2\n"},  // line breaks are not trimmed
    };
    for (const auto& c : cases) {
        RemoteRelease r;
        r.latestVersion = "4210";
        r.versionIsBuildNumber = c.isBuildNumber;
        r.marketingVersion = c.marketing;
        EXPECT_EQ(r.shownVersion(), c.expected) << c.marketing.value_or("-");
    }
}

TEST(RemoteRelease, PagesAndBetaReading) {
    RemoteRelease r;
    EXPECT_EQ(r.pageForBrowser(), std::nullopt);
    EXPECT_EQ(r.releasePage(), std::nullopt);
    r.manualPage = Url::parse("https://example.com/manual");
    EXPECT_EQ(r.pageForBrowser(), r.manualPage);
    r.releaseNotesURL = Url::parse("https://example.com/notes");
    EXPECT_EQ(r.pageForBrowser(), r.releaseNotesURL);
    EXPECT_EQ(r.releasePage(), r.releaseNotesURL);
    r.downloadURL = Url::parse("https://example.com/app.zip");
    EXPECT_EQ(r.pageForBrowser(), r.downloadURL);
    EXPECT_EQ(r.releasePage(), r.releaseNotesURL);

    EXPECT_FALSE(r.readsAsBeta());
    for (const auto stability : kAllReleaseStabilities) {
        r.stability = stability;
        EXPECT_EQ(r.readsAsBeta(), stability == ReleaseStability::prerelease);
    }
}

}  // namespace
}  // namespace quellmark
