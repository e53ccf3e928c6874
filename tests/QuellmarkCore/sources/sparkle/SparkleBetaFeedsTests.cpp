// The vendor test feed, the stable-or-beta choice and the beta catalogue.

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/VendorHosts.hpp"
#include "QuellmarkCore/sources/sparkle/BetaCatalog.hpp"
#include "QuellmarkCore/sources/sparkle/BetaFeedChoice.hpp"
#include "QuellmarkCore/sources/sparkle/ZoRirarTestFeed.hpp"
#include "tests/QuellmarkCore/sources/sparkle/AppcastItems.hpp"
#include "tests/QuellmarkCore/sources/sparkle/Printing.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace quellmark::testing {
namespace {

using namespace std::chrono_literals;
using List = std::vector<std::string>;

std::string vendorHost() {
    return std::string(*vendor_hosts::host("zorirar-updates"));
}

TEST(ZoRirarTestFeedTest, TheTestFeedSitsBesideTheCgiFeed) {
    const std::string host = vendorHost();
    std::string upper = host;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const std::pair<std::string, std::optional<std::string>> rows[] = {
        {"https://" + host + "/cgi-bin/sparkle.cgi?abc",
         "https://" + host + "/cgi-bin/sparkle.cgi?abcT"},
        {"https://www." + upper + "/cgi-bin/sparkle.cgi?AbC9",
         "https://www." + host + "/cgi-bin/sparkle.cgi?AbC9T"},
        {"https://" + host + "/cgi-bin/sparkle.cgi?abcdefghi", std::nullopt},
        {"https://" + host + "/cgi-bin/sparkle.cgi?", std::nullopt},
        {"https://" + host + "/cgi-bin/sparkle.cgi", std::nullopt},
        {"https://" + host + "/cgi-bin/sparkle.cgi?ab-c", std::nullopt},
        {"https://" + host + "/cgi-bin/sparkle.cgi?ab%C3%A9", std::nullopt},
        {"https://" + host + "/cgi-bin/Sparkle.cgi?abc", std::nullopt},
        {"http://" + host + "/cgi-bin/sparkle.cgi?abc", std::nullopt},
        {"https://example.com/cgi-bin/sparkle.cgi?abc", std::nullopt},
    };
    for (const auto& [feed, expected] : rows) {
        const auto address = ZoRirarTestFeed::address(url(feed));
        EXPECT_EQ(address ? std::optional<std::string>(address->string()) : std::nullopt, expected)
            << feed;
    }
}

TEST(ZoRirarTestFeedTest, ReadForBetaPreferenceOrAnInstalledBetaUntilAChannelIsChosen) {
    const auto feed = url("https://" + vendorHost() + "/cgi-bin/sparkle.cgi?abc");
    const auto other = url("https://example.com/appcast.xml");
    InstalledApp release;
    release.shortVersion = "5.1";
    InstalledApp betaBuild;
    betaBuild.shortVersion = "5.1 beta 2";
    const auto stable = SourceChannelPreference::stable;
    const auto beta = SourceChannelPreference::beta;

    EXPECT_TRUE(ZoRirarTestFeed::isRead(release, feed, beta, stable));
    EXPECT_FALSE(ZoRirarTestFeed::isRead(release, other, beta, std::nullopt));
    EXPECT_FALSE(ZoRirarTestFeed::isRead(betaBuild, feed, stable, stable));
    EXPECT_TRUE(ZoRirarTestFeed::isRead(betaBuild, feed, stable, std::nullopt));
    EXPECT_FALSE(ZoRirarTestFeed::isRead(release, feed, stable, std::nullopt));
    EXPECT_FALSE(ZoRirarTestFeed::isRead(betaBuild, std::nullopt, beta, std::nullopt));
    EXPECT_TRUE(ZoRirarTestFeed::isBetaBuild(betaBuild, feed));
    EXPECT_FALSE(ZoRirarTestFeed::isBetaBuild(betaBuild, other));
}

RemoteRelease sparkleRelease(std::string version, std::string build) {
    RemoteRelease release;
    release.latestVersion = std::move(version);
    release.buildVersion = std::move(build);
    release.buildIsSparkleVersion = true;
    return release;
}

TEST(BetaFeedChoiceTest, ANewerRunnableBetaAnswersAndRecordsTheStableItSetAside) {
    const auto stable = sparkleRelease("2.0", "200");
    const auto answer = BetaFeedChoice::answer(stable, sparkleRelease("2.1", "210"));
    EXPECT_EQ(answer->latestVersion, "2.1");
    EXPECT_EQ(answer->stability, ReleaseStability::prerelease);
    EXPECT_EQ(answer->stableSetAside, (AppcastRelease{"2.0", "200"}));

    const auto older = BetaFeedChoice::answer(stable, sparkleRelease("2.1", "190"));
    EXPECT_EQ(older->latestVersion, "2.0") << "the Sparkle build decides";
    EXPECT_EQ(older->stableSetAside, std::nullopt);

    const auto alone = BetaFeedChoice::answer(std::nullopt, sparkleRelease("2.1", "210"));
    EXPECT_EQ(alone->stability, ReleaseStability::prerelease);
    EXPECT_EQ(alone->stableSetAside, std::nullopt);
    EXPECT_EQ(BetaFeedChoice::answer(stable, std::nullopt), stable);
    EXPECT_EQ(BetaFeedChoice::answer(std::nullopt, std::nullopt), std::nullopt);
}

TEST(BetaFeedChoiceTest, AReleaseThatDoesNotRunHereLosesToOneThatDoes) {
    auto needsAppleSilicon = sparkleRelease("3.0", "300");
    needsAppleSilicon.needsAppleSilicon = true;
    const auto stable = sparkleRelease("2.0", "200");
    const auto kept = BetaFeedChoice::answer(stable, needsAppleSilicon);
    EXPECT_EQ(kept->latestVersion, "2.0");
    EXPECT_EQ(kept->versionsNeedingAppleSilicon, List{"3.0"})
        << "the held-back beta is still reported";

    auto heldForMacOS = sparkleRelease("2.0", "200");
    heldForMacOS.minSystemVersion = "15.0";
    heldForMacOS.versionsNeedingNewerMacOS = std::map<std::string, std::string>{{"2.0", "15.0"}};
    EXPECT_EQ(BetaFeedChoice::answer(heldForMacOS, sparkleRelease("1.9", "190"))->latestVersion,
              "1.9")
        << "even an older beta answers when the stable release cannot run here";
}

TEST(BetaFeedChoiceTest, CarryingJoinsDatesAndHeldBackFacts) {
    const Date now = std::chrono::system_clock::from_time_t(1'700'000'000);
    auto answering = sparkleRelease("4.1", "410");
    answering.sourceConfirmedAt = now - 1h;
    answering.sourceLatestReleaseDate = now - 48h;
    auto heldBack = sparkleRelease("4.3", "430");
    heldBack.sourceConfirmedAt = now - 2h;
    heldBack.sourceLatestReleaseDate = now - 24h;
    heldBack.needsAppleSilicon = true;
    heldBack.versionsNeedingNewerMacOS =
        std::map<std::string, std::string>{{"4.2", "15.0"}, {"4.0", "14.0"}};

    const auto joined = BetaFeedChoice::carrying(answering, heldBack, now);
    EXPECT_EQ(joined.sourceConfirmedAt, now - 2h);
    EXPECT_EQ(joined.sourceLatestReleaseDate, now - 24h);
    EXPECT_EQ(joined.versionsNeedingAppleSilicon, List{"4.3"});
    EXPECT_EQ(joined.versionsNeedingNewerMacOS,
              (std::map<std::string, std::string>{{"4.2", "15.0"}}));

    heldBack.sourceConfirmedAt.reset();
    heldBack.sourceLatestReleaseDate.reset();
    const auto partial = BetaFeedChoice::carrying(answering, heldBack, now);
    EXPECT_EQ(partial.sourceConfirmedAt, std::nullopt);
    EXPECT_EQ(partial.sourceLatestReleaseDate, std::nullopt);

    const auto withUpgrade = [](std::string version) {
        RemoteRelease release;
        release.announcedUpgrade = AnnouncedUpgrade{std::move(version), std::nullopt, std::nullopt};
        return release;
    };
    const std::pair<const char*, bool> upgrades[] = {{"4.0", false}, {"4.5", false}, {"5.0", true}};
    for (const auto& [version, kept] : upgrades) {
        EXPECT_EQ(BetaFeedChoice::carrying(answering, withUpgrade(version), now)
                      .announcedUpgrade.has_value(),
                  kept)
            << version;
    }
    auto buildNumber = sparkleRelease("410", "410");
    buildNumber.versionIsBuildNumber = true;
    EXPECT_TRUE(BetaFeedChoice::carrying(buildNumber, withUpgrade("4.0"), now).announcedUpgrade);
}

TEST(BetaCatalogTest, BetasBesideTheInstalledLineNewestFirst) {
    const std::vector<AppcastItem> items{
        {.version = "300", .shortVersionString = "3.0"},
        {.version = "410", .shortVersionString = "4.1", .channel = "legacy"},
        {.version = "510", .shortVersionString = "5.1b1", .channel = " Beta "},
        {.version = "520", .channel = "beta"},
        {.version = "420", .shortVersionString = "4.2", .channel = "legacy"},
    };
    EXPECT_EQ(BetaCatalog::betas(items, "legacy"),
              (std::vector<BetaCatalog::Beta>{{"520", "beta"}, {"5.1b1", "Beta"}}));
    EXPECT_EQ(BetaCatalog::betas(items, std::nullopt),
              (std::vector<BetaCatalog::Beta>{
                  {"520", "beta"}, {"5.1b1", "Beta"}, {"4.2", "legacy"}, {"4.1", "legacy"}}));

    const std::string appcast =
        R"(<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
        <item><sparkle:version>300</sparkle:version><sparkle:shortVersionString>3.0</sparkle:shortVersionString></item>
        <item><sparkle:version>410</sparkle:version><sparkle:shortVersionString>4.1</sparkle:shortVersionString><sparkle:channel>legacy</sparkle:channel></item>
        <item><sparkle:version>510</sparkle:version><sparkle:channel>beta</sparkle:channel></item>
        </channel></rss>)";
    EXPECT_EQ(BetaCatalog::betas(appcast, url("https://example.com/appcast.xml"), "4.0"),
              (std::vector<BetaCatalog::Beta>{{"510", "beta"}}));
    EXPECT_EQ(BetaCatalog::betas(appcast).size(), 2u);
    EXPECT_TRUE(BetaCatalog::betas("not a feed").empty());
}

}  // namespace
}  // namespace quellmark::testing
