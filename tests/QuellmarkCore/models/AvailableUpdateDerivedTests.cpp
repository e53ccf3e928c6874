// The derived answers of an offered update: installability, waiting, holds, majors and the
// version texts shown for the step.
#include "QuellmarkCore/models/AvailableUpdate.hpp"

#include "QuellmarkCore/install/AllowedSources.hpp"
#include "QuellmarkCore/models/VersionJump.hpp"
#include "QuellmarkCore/platform/MachineFacts.hpp"
#include "tests/QuellmarkCore/models/ModelsTesting.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quellmark {
namespace {

using testing::sampleApp;
using Transition = AvailableUpdate::Transition;
using Majors = AvailableUpdate::MajorNumbers;

AvailableUpdate update(std::string shortVersion, std::string build, std::string latest,
                       std::optional<std::string> releaseBuild = std::nullopt,
                       UpdateChannel channel = UpdateChannel::sparkle) {
    InstalledApp app = sampleApp();
    app.shortVersion = std::move(shortVersion);
    app.buildVersion = std::move(build);
    RemoteRelease release;
    release.latestVersion = std::move(latest);
    release.buildVersion = std::move(releaseBuild);
    release.downloadURL = Url::parse("https://example.com/Editor.zip");
    return AvailableUpdate(app, channel, release);
}

const Date kRefusalNow = Date{} + std::chrono::hours(24 * 365 * 30);

RefusedRelease refused(ReleaseRefusal kind) {
    RefusedRelease r;
    r.refusal = kind;
    r.version = "2.0";
    return r;
}

// Runs a check once as an Apple-silicon Mac and once as an Intel Mac.
class AvailableUpdateOnBothMacs : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        MachineFacts::setCurrentForTesting(std::make_shared<FixedMachineFacts>(
            GetParam() ? std::optional<std::int32_t>(1) : std::nullopt,
            OperatingSystemVersion{14, 5, 0}));
    }
    void TearDown() override { MachineFacts::setCurrentForTesting(nullptr); }
    bool appleSilicon() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Macs, AvailableUpdateOnBothMacs, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AppleSilicon" : "Intel"; });

TEST(AvailableUpdate, InstallableOnlyWithAVerifiableDownloadAndNoRefusal) {
    const auto base = update("1.0", "100", "2.0");
    EXPECT_TRUE(base.hasDownload());
    EXPECT_TRUE(base.canInstall());

    auto noDownload = base;
    noDownload.release.downloadURL.reset();
    EXPECT_FALSE(noDownload.hasDownload());
    EXPECT_FALSE(noDownload.canInstall());

    auto unverifiable = base;
    unverifiable.unverifiable = true;
    EXPECT_FALSE(unverifiable.canInstall());

    auto withRefusal = base;
    withRefusal.refusal = refused(ReleaseRefusal::demoEdition);
    EXPECT_FALSE(withRefusal.canInstall());

    // A community release is never installed, whatever address it names.
    auto community = base;
    community.channel = UpdateChannel::community;
    EXPECT_TRUE(community.hasDownload());
    EXPECT_FALSE(community.canInstall());

    // Flags that are not about installing do not matter.
    auto flagged = base;
    flagged.selfUpdatingHint = flagged.unknownBaseline = flagged.isRollback = true;
    EXPECT_TRUE(flagged.canInstall());
}

TEST(AvailableUpdate, WaitingByChannelStoreOfferAndSettledApps) {
    struct Case {
        UpdateChannel channel;
        std::optional<StoreOfferVerdict> offer;
        bool waiting;
    };
    const std::vector<Case> cases = {
        {UpdateChannel::sparkle, std::nullopt, true},
        {UpdateChannel::appStore, StoreOfferVerdict::offeredHere, true},
        {UpdateChannel::appStore, StoreOfferVerdict::notOfferedHere, false},
        {UpdateChannel::appStore, StoreOfferVerdict::unconfirmed, false},
        {UpdateChannel::appStore, StoreOfferVerdict::notListedYet, false},
        {UpdateChannel::community, std::nullopt, false},
        {UpdateChannel::community, StoreOfferVerdict::offeredHere, false},
    };
    for (const auto& c : cases) {
        auto u = update("1.0", "100", "2.0", std::nullopt, c.channel);
        u.release.storeOffer = c.offer;
        EXPECT_EQ(u.storeOffer(), c.offer);
        EXPECT_EQ(u.countsAsWaiting(), c.waiting) << rawValue(c.channel);
        EXPECT_EQ(u.isWaiting({}), c.waiting) << rawValue(c.channel);
        EXPECT_FALSE(u.isWaiting({u.app.id}));
    }
}

TEST_P(AvailableUpdateOnBothMacs, HeldBackForThisMac) {
    auto u = update("1.0", "100", "2.0");
    EXPECT_FALSE(u.isHeldBackForThisMac());
    for (const auto kind : kAllReleaseRefusals) {
        u.refusal = refused(kind);
        const bool expected = kind == ReleaseRefusal::needsNewerMacOS ||
                              kind == ReleaseRefusal::needsAppleSilicon ||
                              (kind == ReleaseRefusal::wrongArchitecture && !appleSilicon());
        EXPECT_EQ(u.isHeldBackForThisMac(), expected) << rawValue(kind);
    }
}

TEST_P(AvailableUpdateOnBothMacs, RemembersAStoredRefusalOnlyWhileItHolds) {
    // This Mac runs 14.5.0 (see the fixture); nobody restricts it to App Store apps unless a
    // case says so.
    AllowedSources::setSystemReaderForTesting(
        [](std::string_view) { return AllowedSources::Managed{}; });
    const auto with = [](ReleaseRefusal kind, auto change) {
        auto r = refused(kind);
        change(r);
        return r;
    };
    const auto judgedDifferent = [](RefusedRelease& r) { r.identifierJudged = true; };
    const std::string install4j = "com.install4j.1234-5678-9012-3456.12";
    struct Case {
        const char* name;
        std::optional<RefusedRelease> stored;
        bool copyDoesNotRunHere;
        std::string bundleID;
        bool kept;
    } cases[] = {
        {"nothing stored", std::nullopt, false, "com.example.editor", false},
        {"demo edition of the offered version", refused(ReleaseRefusal::demoEdition), false,
         "com.example.editor", true},
        {"refusal of an older version",
         with(ReleaseRefusal::demoEdition, [](auto& r) { r.version = "1.9"; }), false,
         "com.example.editor", false},
        {"needs a macOS newer than 14.5",
         with(ReleaseRefusal::needsNewerMacOS, [](auto& r) { r.requiresMacOS = "15.0"; }), false,
         "com.example.editor", true},
        {"needs a macOS this Mac already runs",
         with(ReleaseRefusal::needsNewerMacOS, [](auto& r) { r.requiresMacOS = "14.5"; }), false,
         "com.example.editor", false},
        {"newer macOS, installed copy does not run here either",
         with(ReleaseRefusal::needsNewerMacOS, [](auto& r) { r.requiresMacOS = "15.0"; }), true,
         "com.example.editor", false},
        {"Apple silicon, installed copy runs", refused(ReleaseRefusal::needsAppleSilicon), false,
         "com.example.editor", true},
        {"Apple silicon, installed copy does not run here",
         refused(ReleaseRefusal::needsAppleSilicon), true, "com.example.editor", false},
        {"wrong architecture protects nothing to drop", refused(ReleaseRefusal::wrongArchitecture),
         true, "com.example.editor", true},
        {"different app", with(ReleaseRefusal::differentApp, judgedDifferent), false,
         "com.example.editor", true},
        {"different app against an install4j app, not judged for it",
         with(ReleaseRefusal::differentApp, judgedDifferent), false, install4j, false},
        {"different app against an install4j app, judged for it",
         with(ReleaseRefusal::differentApp,
              [](auto& r) {
                  r.identifierJudged = true;
                  r.install4jApplicationJudged = true;
              }),
         false, install4j, true},
        {"App Store only on a Mac nobody restricts", refused(ReleaseRefusal::appStoreOnly), false,
         "com.example.editor", false},
    };
    for (const auto& c : cases) {
        auto u = update("1.0", "100", "2.0.0");
        u.app.bundleID = c.bundleID;
        u.installedCopyDoesNotRunHere = c.copyDoesNotRunHere;
        EXPECT_EQ(u.rememberedRefusal(c.stored, kRefusalNow), c.kept ? c.stored : std::nullopt) << c.name;
    }

    AllowedSources::setSystemReaderForTesting([](std::string_view key) {
        return AllowedSources::Managed{true, key == "EnableAssessment"};
    });
    const auto storeOnly = refused(ReleaseRefusal::appStoreOnly);
    EXPECT_EQ(update("1.0", "100", "2.0").rememberedRefusal(storeOnly, kRefusalNow), storeOnly);
    AllowedSources::setSystemReaderForTesting(nullptr);
}

TEST(AvailableUpdate, RemembersANewerMacOSRefusalWhenTheRunningVersionIsUnknown) {
    MachineFacts::setCurrentForTesting(std::make_shared<FixedMachineFacts>(1, std::nullopt));
    auto stored = refused(ReleaseRefusal::needsNewerMacOS);
    stored.requiresMacOS = "15.0";
    EXPECT_EQ(update("1.0", "100", "2.0").rememberedRefusal(stored, kRefusalNow), stored);
    MachineFacts::setCurrentForTesting(nullptr);
}

TEST_P(AvailableUpdateOnBothMacs, MajorNumbersAndReview) {
    struct Case {
        const char* label;
        AvailableUpdate u;
        std::optional<Majors> majors;
        bool major;
        bool review;
    };
    auto dated = update("1.0", "20240101", "20240315");
    dated.release.homebrewCaskToken = "editor";
    EXPECT_TRUE(dated.versionIsTheAppsBuildDate());
    EXPECT_FALSE(update("1.0", "20240101", "20240315").versionIsTheAppsBuildDate());
    const std::vector<Case> cases = {
        {"9.4 to 10.0", update("9.4", "94", "10.0"), Majors{9, 10}, true, false},
        {"10.2 to 10.3", update("10.2", "102", "10.3"), Majors{10, 10}, false, false},
        {"falling major", update("3.1", "31", "2.9"), Majors{3, 2}, false, false},
        {"implausible jump", update("5.1", "51", "2023.5"), Majors{5, 2023}, true, true},
        {"date reading", dated, std::nullopt, false, false},
        {"no number", update("beta", "1", "2.0"), std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.u.majorNumbers(), c.majors) << c.label;
        EXPECT_EQ(c.u.isMajorUpgrade(), c.major) << c.label;
        EXPECT_EQ(c.u.isHeldForReview(), c.review) << c.label;
        EXPECT_EQ(c.u.hasImplausibleVersionJump(), c.review) << c.label;
        EXPECT_EQ(VersionJump::isImplausible(c.u), c.review) << c.label;
    }

    // A release that states a build number is never held for review.
    auto buildNumber = update("5.1", "51", "2023.5");
    buildNumber.release.versionIsBuildNumber = true;
    EXPECT_FALSE(buildNumber.isHeldForReview());
}

TEST_P(AvailableUpdateOnBothMacs, VersionTransitionShowsBuildsWhenOnlyTheyDiffer) {
    const auto buildOnly = update("5.1", "1203", "5.1", "1210");
    EXPECT_EQ(buildOnly.comparedInstalledVersion(), std::nullopt);
    EXPECT_EQ(buildOnly.versionTransition(), (Transition{"5.1 (1203)", "5.1 (1210)"}));
    EXPECT_EQ(buildOnly.spokenVersionTransition(),
              (Transition{"5.1 build 1203", "5.1 build 1210"}));

    const auto plain = update("5.0", "500", "5.1", "510");
    EXPECT_EQ(plain.versionTransition(), (Transition{"5.0", "5.1"}));
    EXPECT_EQ(plain.spokenVersionTransition(), (Transition{"5.0", "5.1"}));

    const auto sameBuild = update("5.1", "1210", "5.1", "1210");
    EXPECT_EQ(sameBuild.versionTransition(), (Transition{"5.1", "5.1"}));
}

TEST_P(AvailableUpdateOnBothMacs, ComparedInstalledVersionFromTheReading) {
    // A release stated as a build number is compared with the installed build.
    auto bundleBuild = update("5.1", " 1203 ", "1210");
    bundleBuild.release.versionIsBuildNumber = true;
    bundleBuild.release.marketingVersion = "   ";
    EXPECT_EQ(bundleBuild.comparedInstalledVersion(), "1203");
    EXPECT_EQ(bundleBuild.versionTransition(), (Transition{"1203", "1210"}));  // raw version
    bundleBuild.release.marketingVersion = " 5.2 ";
    EXPECT_EQ(bundleBuild.versionTransition().to, "5.2");

    // The release adds a trailing number that the installed build supplies.
    const auto trailing = update("4.2.1", "4.2.1.17", "4.2.1.20");
    EXPECT_EQ(trailing.comparedInstalledVersion(), "4.2.1.17");
    EXPECT_EQ(trailing.versionTransition(), (Transition{"4.2.1.17", "4.2.1.20"}));
}

TEST_P(AvailableUpdateOnBothMacs, HistoryVersions) {
    auto installed = update("5.1", "1203", "1210");
    installed.release.versionIsBuildNumber = true;
    EXPECT_EQ(installed.shownHistoryVersions("5.1", "1210"), (Transition{"1203", "1210"}));
    EXPECT_EQ(installed.shownHistoryVersions(" 5.1 ", " 1210 "), (Transition{"1203", "1210"}));
    EXPECT_EQ(installed.shownHistoryVersions("5.1", std::nullopt), std::nullopt);
    EXPECT_EQ(installed.shownHistoryVersions("5.1", "  "), std::nullopt);
    EXPECT_EQ(installed.shownHistoryVersions("", "1210"), std::nullopt);

    // Without a compared installed version there is nothing to record.
    EXPECT_EQ(update("5.0", "500", "5.1").shownHistoryVersions("5.1", "510"), std::nullopt);

    // The installed copy read by a bare number, the landed one by its marketing version.
    const auto bare = update("2.3.1045", "77", "1052");
    ASSERT_EQ(bare.comparedInstalledVersion(), "1045");
    EXPECT_EQ(bare.shownHistoryVersions("5.0", "500"), std::nullopt);
}

TEST(AvailableUpdate, BuildOnlyUpdates) {
    EXPECT_EQ(BuildOnlyUpdate::builds(update("5.1", "1203", "5.1", "1210")),
              (BuildOnlyUpdate::Builds{"1203", "1210"}));
    EXPECT_TRUE(BuildOnlyUpdate::onlyTheBuildChanges(update("5.1", "1203", "5.1", "1210")));
    EXPECT_FALSE(BuildOnlyUpdate::onlyTheBuildChanges(update("5.0", "1203", "5.1", "1210")));
    EXPECT_FALSE(BuildOnlyUpdate::onlyTheBuildChanges(update("5.1", "1210", "5.1", "1210")));

    // No release build: the trailing numbers decide, and equal ones are no build-only update.
    EXPECT_EQ(BuildOnlyUpdate::builds(update("4.2.1", "4.2.1.17", "4.2.1.20")),
              (BuildOnlyUpdate::Builds{"17", "20"}));
    EXPECT_EQ(BuildOnlyUpdate::builds(update("4.2.1", "4.2.1.20", "4.2.1.20")), std::nullopt);
}

}  // namespace
}  // namespace quellmark
