#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "tests/QuellmarkCore/preferences/OfferFixtures.hpp"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

const Date kOfferNow = Date{} + 800'000'000s;

AvailableUpdate offerUpdate(std::string id, std::string installed, std::string offered,
                            UpdateChannel channel = UpdateChannel::sparkle) {
    auto update = testing::updateOf(id, std::move(installed), std::move(offered), channel);
    update.app.buildVersion = "100";
    return update;
}

struct OfferStep {
    const char* name;
    std::function<void(UpdatePreferences&, AvailableUpdate&)> arrange;
    bool offeredApartFromPin;
};

TEST(OfferDecisions, EveryStepHoldsTheUpdateBackAndOnlyThePinIsLeftOutOfTheSecondQuestion) {
    const std::vector<OfferStep> steps{
        {"ignored identifier",
         [](UpdatePreferences& p, AvailableUpdate&) { p.ignoredBundleIDs.insert("app"); }, false},
        {"ignored Finder tag",
         [](UpdatePreferences& p, AvailableUpdate& u) {
             p.ignoredFinderTags = {"Work "};
             u.app.finderTags = {"Red", "work"};
         },
         false},
        {"company-internal build",
         [](UpdatePreferences&, AvailableUpdate& u) { u.app.isCompanyInternal = true; }, false},
        {"development build",
         [](UpdatePreferences&, AvailableUpdate& u) { u.app.isDevelopmentBuild = true; }, false},
        {"exact pin",
         [](UpdatePreferences& p, AvailableUpdate&) {
             p.versionPins["app"] = VersionPin::made("1.0", VersionPin::Scope::exact, {});
         },
         true},
        {"snooze",
         [](UpdatePreferences& p, AvailableUpdate&) { p.snooze("app", kOfferNow + 1s); }, false},
        {"skipped version in the hold",
         [](UpdatePreferences& p, AvailableUpdate&) { p.skip("app", "2.0.0"); }, false},
        {"skipped version without a hold",
         [](UpdatePreferences& p, AvailableUpdate&) { p.skippedVersions["app"] = "2"; }, false},
        {"satisfied release",
         [](UpdatePreferences& p, AvailableUpdate&) { p.markInstalled("app", "2.1"); }, false},
        {"declined Homebrew upgrade",
         [](UpdatePreferences& p, AvailableUpdate& u) {
             u.app.homebrewToken = "app";
             u.app.homebrewVersion = "2.0";
             p.rememberHomebrewDecline(
                 HomebrewUpgradeDecline{"homebrew/cask/App", "2.0", "2.0", "1.0", "100", kOfferNow});
         },
         false},
        {"Homebrew turned off for apps it did not install",
         [](UpdatePreferences& p, AvailableUpdate& u) {
             p.homebrewForAppsItDidNotInstall = false;
             u.channel = UpdateChannel::homebrew;
         },
         false},
        {"community release while crowd versions are hidden",
         [](UpdatePreferences& p, AvailableUpdate& u) {
             p.showCrowdVersions = false;
             u.channel = UpdateChannel::community;
         },
         false},
        {"build-only update while those are skipped",
         [](UpdatePreferences& p, AvailableUpdate& u) {
             p.skipBuildOnlyUpdates = true;
             u.release.latestVersion = "1.0";
             u.release.buildVersion = "101";
         },
         false},
    };
    {
        const UpdatePreferences nothingDecided;
        const auto plain = offerUpdate("app", "1.0", "2.0");
        ASSERT_TRUE(nothingDecided.shouldOffer(plain, kOfferNow));
        ASSERT_TRUE(nothingDecided.offersApartFromPin(plain, kOfferNow));
    }
    for (const OfferStep& step : steps) {
        UpdatePreferences preferences;
        auto update = offerUpdate("app", "1.0", "2.0");
        step.arrange(preferences, update);
        EXPECT_FALSE(preferences.shouldOffer(update, kOfferNow)) << step.name;
        EXPECT_EQ(preferences.offersApartFromPin(update, kOfferNow), step.offeredApartFromPin)
            << step.name;
    }

    // Settings that only narrow other channels leave the rest alone.
    UpdatePreferences narrow;
    narrow.homebrewForAppsItDidNotInstall = false;
    narrow.showCrowdVersions = false;
    narrow.skipBuildOnlyUpdates = true;
    EXPECT_TRUE(narrow.shouldOffer(offerUpdate("app", "1.0", "2.0"), kOfferNow));
    auto installedByHomebrew = offerUpdate("app", "1.0", "2.0", UpdateChannel::homebrew);
    installedByHomebrew.app.homebrewToken = "app";
    EXPECT_TRUE(narrow.shouldOffer(installedByHomebrew, kOfferNow));
}

TEST(OfferDecisions, HoldsBlockUntilTheSnoozeEndsAndOnlyTheSkippedVersion) {
    struct Case {
        const char* name;
        UpdateHold hold;
        const char* version;
        bool blocks;
    };
    const std::vector<Case> cases{
        {"past snooze, nothing skipped", {std::nullopt, kOfferNow - 1s}, "2.0", false},
        {"snooze ending now", {std::nullopt, kOfferNow}, "2.0", false},
        {"snooze ending a second later", {std::nullopt, kOfferNow + 1s}, "2.0", true},
        {"skipped with trailing zeros", {"2.0.0", std::nullopt}, "2", true},
        {"skipped, newer offered", {"2.0", std::nullopt}, "2.1", false},
        {"past snooze keeps the skip", {"2.0", kOfferNow - 1s}, "2.0", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.hold.blocks(c.version, kOfferNow), c.blocks) << c.name;
    }

    UpdatePreferences preferences;
    preferences.skip("app", "2.0");
    preferences.snooze("app", kOfferNow + 1h);
    EXPECT_EQ(preferences.holds.at("app"), (UpdateHold{"2.0", kOfferNow + 1h}));
    EXPECT_EQ(preferences.skippedVersions.at("app"), "2.0");
    preferences.snooze("other", kOfferNow);
    EXPECT_FALSE(preferences.skippedVersions.contains("other"));
    preferences.clearHold("app");
    EXPECT_FALSE(preferences.holds.contains("app"));
    EXPECT_FALSE(preferences.skippedVersions.contains("app"));
}

TEST(OfferDecisions, SatisfiedReleasesCoverOlderAndSameBuildsOnly) {
    auto offer = [](std::string installed, std::string installedBuild, std::string offered,
                    std::optional<std::string> build) {
        auto update = offerUpdate("app", std::move(installed), std::move(offered));
        update.app.buildVersion = std::move(installedBuild);
        update.release.buildVersion = std::move(build);
        return update;
    };
    struct Case {
        const char* name;
        SatisfiedRelease satisfied;
        AvailableUpdate update;
        bool holds;
    };
    const std::vector<Case> cases{
        {"older release", {"2.1", std::nullopt}, offer("1.0", "1", "2.0", {}), true},
        {"newer release", {"2.1", std::nullopt}, offer("1.0", "1", "2.2", {}), false},
        {"same release, no builds", {"2.1", std::nullopt}, offer("1.0", "1", "2.1", {}), true},
        {"installed build stands in: newer build offered",
         {"2.1", std::nullopt}, offer("2.1", "500", "2.1", "501"), false},
        {"installed build stands in: same build offered",
         {"2.1", std::nullopt}, offer("2.1", "500", "2.1", " 500\n"), true},
        {"own build covers an older one", {"2.1", "600"}, offer("2.1", "500", "2.1", "550"), true},
        {"own build lets a newer one through",
         {"2.1", "600"}, offer("2.1", "500", "2.1", "601"), false},
        {"installed elsewhere, no build to compare",
         {"2.1", std::nullopt}, offer("1.0", "500", "2.1", "900"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.satisfied.holds(c.update), c.holds) << c.name;
    }

    RemoteRelease release;
    release.latestVersion = "2.1.0";
    EXPECT_EQ((SatisfiedRelease{"2.1", "345"}.label(release)), "2.1 (345)");
    release.latestVersion = "2.2";
    EXPECT_EQ((SatisfiedRelease{"2.1", "345"}.label(release)), "2.1");
    EXPECT_EQ((SatisfiedRelease{"2.1", std::nullopt}.label(release)), "2.1");
}

TEST(OfferDecisions, SatisfiedRecordsKeepTheBuildOnlyForTheSameVersionText) {
    UpdatePreferences preferences;
    preferences.markInstalled("app", "2.0", " 77 \n");
    EXPECT_EQ(preferences.satisfiedRelease("app"), (SatisfiedRelease{"2.0", "77"}));
    EXPECT_EQ(preferences.satisfiedBuilds.at("app"), (SatisfiedRelease{"2.0", "77"}));

    // A build of only blanks is no build, and drops the older one.
    preferences.markInstalled("app", "2.0", "   ");
    EXPECT_FALSE(preferences.satisfiedBuilds.contains("app"));
    EXPECT_EQ(preferences.satisfiedRelease("app"), (SatisfiedRelease{"2.0", std::nullopt}));

    // Versions that compare the same are still different records.
    preferences.satisfiedBuilds["app"] = SatisfiedRelease{"2.0.0", "77"};
    EXPECT_EQ(preferences.satisfiedRelease("app"), (SatisfiedRelease{"2.0", std::nullopt}));

    preferences.offerAgain("app");
    EXPECT_EQ(preferences.satisfiedRelease("app"), std::nullopt);
    EXPECT_TRUE(preferences.satisfiedBuilds.empty());
    EXPECT_TRUE(preferences.shouldOffer(offerUpdate("app", "1.0", "2.0"), kOfferNow));
}

TEST(OfferDecisions, AfterInstallRemembersOnlyAReleaseTheBundleDoesNotShow) {
    auto update = offerUpdate("app", "1.0", "2.0");
    update.release.buildVersion = " 200 ";
    InstalledApp unchanged = update.app;
    EXPECT_EQ(SatisfiedRelease::afterInstall(update, unchanged), (SatisfiedRelease{"2.0", "200"}));

    InstalledApp moved = update.app;
    moved.shortVersion = "2.0";
    EXPECT_EQ(SatisfiedRelease::afterInstall(update, moved), std::nullopt);

    auto rollback = update;
    rollback.isRollback = true;
    EXPECT_EQ(SatisfiedRelease::afterInstall(rollback, unchanged), std::nullopt);
}

TEST(OfferDecisions, DeclinesAreFoundByCaskKeyWhileTheyCoverTheCopyAndTheOffer) {
    UpdatePreferences preferences;
    preferences.rememberHomebrewDecline(
        HomebrewUpgradeDecline{"homebrew/cask/Editor", "2.0,9", "2.0,9", "1.0", "100", kOfferNow});
    EXPECT_TRUE(preferences.homebrewDeclines.contains("editor"));

    auto update = offerUpdate("app", "1.0", "2.0");
    update.app.homebrewToken = "EDITOR";
    update.app.homebrewVersion = "2.0,9";
    EXPECT_TRUE(preferences.homebrewDecline(update));
    EXPECT_FALSE(preferences.shouldOffer(update, kOfferNow));

    // The cask's own offer: the exact text, or an older cask version.
    update.release.homebrewCaskToken = "homebrew/cask/editor";
    update.release.buildVersion = "9";
    EXPECT_TRUE(preferences.homebrewDecline(update));
    update.release.buildVersion = "10";
    EXPECT_FALSE(preferences.homebrewDecline(update));

    auto newer = offerUpdate("app", "1.0", "2.1");
    newer.app.homebrewToken = "editor";
    newer.app.homebrewVersion = "2.0,9";
    EXPECT_FALSE(preferences.homebrewDecline(newer));

    // Another copy on disk than the one Homebrew judged.
    auto otherCopy = update;
    otherCopy.release.homebrewCaskToken.reset();
    otherCopy.release.buildVersion.reset();
    otherCopy.app.buildVersion = "101";
    EXPECT_FALSE(preferences.homebrewDecline(otherCopy));
    otherCopy.app.homebrewToken.reset();
    EXPECT_FALSE(preferences.homebrewDecline(otherCopy));
}

TEST(OfferDecisions, DismissedVersionsAreAddedOrReplaced) {
    UpdatePreferences preferences;
    preferences.dismissElsewhere({{"a", "1"}, {"b", "2"}});
    preferences.dismissElsewhere({{"a", "3"}});
    EXPECT_EQ(preferences.dismissedElsewhereVersions,
              (UpdatePreferences::TextMap<std::string>{{"a", "3"}, {"b", "2"}}));
}

struct PinnedRow {
    InstalledApp app;
    std::optional<AvailableUpdate> update;
};

TEST(OfferDecisions, PinnedUpdatesAreTheOffersOnlyAPinHoldsInNameOrder) {
    UpdatePreferences preferences;
    const auto pin = VersionPin::made("1.0", VersionPin::Scope::exact, "tested");
    auto row = [](std::string id, std::string name) {
        auto update = offerUpdate(id, "1.0", "2.0");
        update.app.finderName = std::move(name);
        return PinnedRow{update.app, update};
    };
    std::vector<PinnedRow> rows{row("z", "Zebra 10"), row("y", "Zebra 9"), row("x", "Alpha"),
                                row("w", "Skipped"), row("v", "Unpinned")};
    rows.push_back(PinnedRow{rows[0].app, std::nullopt});
    for (const char* id : {"z", "y", "x", "w"}) {
        preferences.versionPins[id] = pin;
    }
    preferences.skip("w", "2.0");

    const auto pinned = preferences.pinnedUpdates(rows, kOfferNow);
    std::vector<std::string> ids;
    for (const auto& item : pinned) {
        ids.push_back(item.id());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"x", "y", "z"}));
    ASSERT_FALSE(pinned.empty());
    EXPECT_EQ(pinned[0].pin, pin);
    EXPECT_EQ(pinned[0].line(), "Pinned at 1.0 \u00B7 tested \u00B7 Holding back 2.0");
}

}  // namespace
}  // namespace quellmark
