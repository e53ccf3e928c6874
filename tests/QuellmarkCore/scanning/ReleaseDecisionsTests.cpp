#include "QuellmarkCore/scanning/resolver/ReleaseDecisions.hpp"

#include "QuellmarkCore/models/InstalledApp.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

using D = ReleaseDecisions;
using C = UpdateChannel;

RemoteRelease decisionRelease(std::string version,
                              std::optional<std::string> build = std::nullopt) {
    RemoteRelease r;
    r.latestVersion = std::move(version);
    r.buildVersion = std::move(build);
    return r;
}

InstalledApp decisionApp(std::string shortVersion, std::string build = "",
                         std::optional<std::string> homebrewToken = std::nullopt,
                         std::optional<std::string> homebrewVersion = std::nullopt) {
    InstalledApp a;
    a.id = a.bundleID = "com.example.editor";
    a.name = "Editor";
    a.path = *Url::parse("file:///Applications/Editor.app/");
    a.shortVersion = std::move(shortVersion);
    a.buildVersion = std::move(build);
    a.homebrewToken = std::move(homebrewToken);
    a.homebrewVersion = std::move(homebrewVersion);
    return a;
}

RankedRelease ranked(C channel, RemoteRelease r = decisionRelease("1.0")) {
    return {channel, std::move(r), std::nullopt};
}

std::vector<C> channels(const std::vector<RankedRelease>& list) {
    std::vector<C> result;
    for (const auto& entry : list) {
        result.push_back(entry.channel);
    }
    return result;
}

TEST(ReleaseDecisions, HeldBackForMacOS) {
    auto r = decisionRelease("3.0");
    EXPECT_EQ(D::heldBackForMacOS(r), std::nullopt);
    r.versionsNeedingNewerMacOS = std::map<std::string, std::string>{{"3.0", "14.0"}};
    EXPECT_EQ(D::heldBackForMacOS(r), std::nullopt);  // no minimum of its own
    r.minSystemVersion = "13.0";
    EXPECT_EQ(D::heldBackForMacOS(r), std::nullopt);  // the two macOS versions differ
    r.minSystemVersion = "14.0";
    const auto refused = D::heldBackForMacOS(r);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->refusal, ReleaseRefusal::needsNewerMacOS);
    EXPECT_EQ(refused->version, "3.0");
    EXPECT_EQ(refused->requiresMacOS, "14.0");
    EXPECT_EQ(refused->appName, std::nullopt);
    r.latestVersion = "3.0.1";
    EXPECT_EQ(D::heldBackForMacOS(r), std::nullopt);
}

TEST(ReleaseDecisions, FloorsFromTheFeeds) {
    const std::vector<D::MacOSFloors> floors = {
        {{"2.0", "12"}, {"unknown", "15"}, {"  ", "15"}, {"beta", "15"}},
        {{"3.0", "13"}, {"3.0.0", "14"}},
    };
    const auto floorFor = [&](RemoteRelease r) -> std::optional<std::string> {
        const auto refused = D::feedFloorRefusal(r, floors);
        return refused ? refused->requiresMacOS : std::nullopt;
    };
    EXPECT_EQ(floorFor(decisionRelease("3.1")), "13");  // of equal versions the first met stays
    EXPECT_EQ(floorFor(decisionRelease("2.5")), "12");
    EXPECT_EQ(floorFor(decisionRelease("2.0")), "12");
    EXPECT_EQ(floorFor(decisionRelease("1.9")), std::nullopt);
    auto buildNumber = decisionRelease("3.1");
    buildNumber.versionIsBuildNumber = true;
    EXPECT_EQ(floorFor(buildNumber), std::nullopt);

    const auto silicon = D::feedArchitectureRefusal(decisionRelease("4.0"), {"unknown", "", "3.5"});
    ASSERT_TRUE(silicon);
    EXPECT_EQ(silicon->refusal, ReleaseRefusal::needsAppleSilicon);
    EXPECT_EQ(silicon->requiresMacOS, std::nullopt);
    EXPECT_EQ(D::feedArchitectureRefusal(decisionRelease("3.4"), {"3.5"}), std::nullopt);
    EXPECT_EQ(D::feedArchitectureRefusal(decisionRelease("unknown"), {"3.5"}), std::nullopt);
}

TEST(ReleaseDecisions, AwaitsHomebrew) {
    const auto installed = decisionApp("1.0", "", "editor", "1.0");
    const auto cask = decisionRelease("1.1");
    const auto feed = ranked(C::sparkle, decisionRelease("1.2"));
    EXPECT_TRUE(D::awaitsHomebrew(feed, cask, installed, false));
    EXPECT_FALSE(
        D::awaitsHomebrew(ranked(C::manual, decisionRelease("1.2")), cask, installed, false));
    EXPECT_FALSE(
        D::awaitsHomebrew(ranked(C::homebrew, decisionRelease("1.2")), cask, installed, false));
    EXPECT_FALSE(D::awaitsHomebrew(feed, cask, decisionApp("1.0"), false));  // not from Homebrew
    EXPECT_FALSE(D::awaitsHomebrew(feed, std::nullopt, installed, false));
    EXPECT_FALSE(
        D::awaitsHomebrew(ranked(C::sparkle, decisionRelease("1.1")), cask, installed, false));

    auto elsewhere = feed;
    elsewhere.release.downloadURL = Url::parse("https://example.com/editor-1.2.zip");
    EXPECT_FALSE(D::awaitsHomebrew(elsewhere, cask, installed, false));
    EXPECT_TRUE(D::awaitsHomebrew(elsewhere, cask, installed, true));

    auto silicon = feed;
    silicon.release.needsAppleSilicon = true;
    EXPECT_FALSE(D::awaitsHomebrew(silicon, cask, installed, false));
    // Nothing to wait for when the candidate does not update the copy.
    EXPECT_FALSE(D::awaitsHomebrew(feed, cask, decisionApp("1.3", "", "editor", "1.3"), false));
}

TEST(ReleaseDecisions, Ordering) {
    const auto fromHomebrew = decisionApp("1.0", "", "editor");
    EXPECT_EQ(channels(D::homebrewFirst(
                  {ranked(C::manual), ranked(C::sparkle), ranked(C::homebrew)}, fromHomebrew)),
              (std::vector<C>{C::manual, C::homebrew, C::sparkle}));
    EXPECT_EQ(channels(D::homebrewFirst({ranked(C::curated), ranked(C::vesk), ranked(C::homebrew)},
                                        fromHomebrew)),
              (std::vector<C>{C::curated, C::vesk, C::homebrew}));
    EXPECT_EQ(
        channels(D::homebrewFirst({ranked(C::manual), ranked(C::sparkle), ranked(C::homebrew)},
                                  decisionApp("1.0"))),
        (std::vector<C>{C::manual, C::sparkle, C::homebrew}));

    auto sparkle = ranked(C::sparkle, decisionRelease("2.0", "200"));
    sparkle.release.buildIsSparkleVersion = true;
    auto beta = ranked(C::curated, decisionRelease("2.0", "210"));
    beta.release.buildIsSparkleVersion = true;
    beta.release.readFromBetaFeed = true;
    EXPECT_EQ(
        channels(D::betaFeedBesideOwnFeed({ranked(C::manual), sparkle, ranked(C::github), beta})),
        (std::vector<C>{C::manual, C::curated, C::sparkle, C::github}));
    auto olderBeta = beta;
    olderBeta.release.buildVersion = "190";
    EXPECT_EQ(channels(D::betaFeedBesideOwnFeed({sparkle, olderBeta})),
              (std::vector<C>{C::sparkle, C::curated}));
    EXPECT_EQ(channels(D::betaFeedBesideOwnFeed({beta, sparkle})),
              (std::vector<C>{C::curated, C::sparkle}));
}

TEST(ReleaseDecisions, HomebrewWouldNotUpgrade) {
    auto cask = decisionRelease("2.0");
    cask.homebrewCaskToken = "editor";
    EXPECT_FALSE(D::homebrewWouldNotUpgrade(cask, decisionApp("1.0", "", "editor", "2.0,150")));
    EXPECT_TRUE(
        D::homebrewWouldNotUpgrade(cask, decisionApp("1.0", "", "homebrew/cask/Editor", "2.0")));
    EXPECT_FALSE(D::homebrewWouldNotUpgrade(cask, decisionApp("1.0", "", "editor", "1.9")));
    EXPECT_FALSE(D::homebrewWouldNotUpgrade(cask, decisionApp("1.0", "", "other", "2.0")));
    cask.buildVersion = " 150 ";
    EXPECT_TRUE(D::homebrewWouldNotUpgrade(cask, decisionApp("1.0", "", "editor", "2.0,150")));
    EXPECT_FALSE(D::homebrewWouldNotUpgrade(cask, decisionApp("1.0", "", "editor", "2.0,140")));
}

TEST(ReleaseDecisions, Builds) {
    auto feed = decisionRelease("2.1", "850");
    feed.buildIsSparkleVersion = true;
    EXPECT_TRUE(D::behindByBuildAlone(feed, decisionApp("2.0", "900")));
    EXPECT_FALSE(D::behindByBuildAlone(feed, decisionApp("2.1", "900")));  // not newer
    EXPECT_FALSE(D::behindByBuildAlone(feed, decisionApp("2.0", "800")));
    feed.buildIsSparkleVersion.reset();
    EXPECT_FALSE(D::behindByBuildAlone(feed, decisionApp("2.0", "900")));

    EXPECT_EQ(D::otherBuild(decisionRelease("2.0", "210"), decisionRelease("2.0", "200")), "200");
    EXPECT_EQ(D::otherBuild(decisionRelease("2.0", "200"), decisionRelease("2.0", "200")),
              std::nullopt);
    EXPECT_EQ(D::otherBuild(decisionRelease("2.0", "200"), decisionRelease("2.1", "210")),
              std::nullopt);
    EXPECT_EQ(D::otherBuild(decisionRelease("2.0", "200"), decisionRelease("2.0", "2.0.210")),
              std::nullopt);
    EXPECT_EQ(D::otherBuild(decisionRelease("2.0"), decisionRelease("2.0", "200")), std::nullopt);

    EXPECT_EQ(D::sightingKey(decisionRelease("2.0", " 210\n")), "2.0\n210");
    EXPECT_EQ(D::sightingKey(decisionRelease("2.0", "  ")), "2.0");
    EXPECT_EQ(D::sightingKey(decisionRelease("2.0")), "2.0");
}

}  // namespace
}  // namespace quellmark
