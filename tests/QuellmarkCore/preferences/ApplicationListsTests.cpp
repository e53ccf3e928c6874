#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

RefusedRelease listRefusal(std::optional<std::string> cask) {
    RefusedRelease refusal;
    refusal.refusal = ReleaseRefusal::differentApp;
    refusal.version = "2.0";
    refusal.caskToken = std::move(cask);
    return refusal;
}

TEST(ApplicationLists, RefusalsMarkTheirCasksDisprovedInLowerCase) {
    UpdatePreferences preferences;
    preferences.remember(listRefusal(std::nullopt), "com.Example.App");
    EXPECT_TRUE(preferences.refusedReleases.contains("com.Example.App"));
    EXPECT_TRUE(preferences.disprovedCasks.empty());

    preferences.remember(listRefusal("First"), "com.Example.App");
    preferences.remember(listRefusal("SECOND"), "com.example.app");
    EXPECT_EQ(preferences.casksDisproved("COM.EXAMPLE.APP"),
              (UpdatePreferences::TextSet{"first", "second"}));
    EXPECT_TRUE(preferences.casksDisproved("other").empty());
}

TEST(ApplicationLists, MembershipSwitchesAndSourceSettings) {
    UpdatePreferences preferences;
    preferences.unattendedOptOuts.insert("out");
    EXPECT_FALSE(preferences.allowsUnattendedInstall("out"));
    EXPECT_TRUE(preferences.allowsUnattendedInstall("in"));

    preferences.setAlwaysForceQuits(true, "app");
    preferences.setAlwaysForceQuits(true, "app");
    EXPECT_TRUE(preferences.alwaysForceQuits("app"));
    preferences.setAlwaysForceQuits(false, "app");
    preferences.setAlwaysForceQuits(false, "absent");
    EXPECT_TRUE(preferences.alwaysForceQuitApps.empty());
    preferences.setHiddenFromAdoption(true, "app");
    EXPECT_EQ(preferences.hiddenFromAdoption, (UpdatePreferences::TextSet{"app"}));

    const UpdatePreferences before;
    UpdatePreferences interval = before;
    interval.checkIntervalHours = 6;
    EXPECT_FALSE(UpdatePreferences::sourcesMoved(before, interval));
    for (bool UpdatePreferences::*setting :
         {&UpdatePreferences::homebrewForAppsItDidNotInstall,
          &UpdatePreferences::homebrewAppsOnlyThroughHomebrew,
          &UpdatePreferences::offerBetaVersions, &UpdatePreferences::showCrowdVersions}) {
        UpdatePreferences changed = before;
        changed.*setting = !(changed.*setting);
        EXPECT_TRUE(UpdatePreferences::sourcesMoved(before, changed));
    }
}

TEST(ApplicationLists, AdoptIdentifierMovesDecisionsAndDropsWhatDescribedTheOldCopy) {
    const Date now = Date{} + 900'000'000s;
    UpdatePreferences preferences;
    for (auto* set : {&preferences.ignoredBundleIDs, &preferences.unattendedOptOuts,
                      &preferences.alwaysForceQuitApps, &preferences.routineMajorBumps,
                      &preferences.hiddenFromAdoption}) {
        set->insert("old.id");
    }
    preferences.skip("old.id", "3.0");
    preferences.sourceChannelPreferences["old.id"] = SourceChannelPreference::beta;
    preferences.markInstalled("old.id", "2.0", "7");
    preferences.remember(listRefusal("OldCask"), "Old.ID");
    preferences.remember(listRefusal(std::nullopt), "old.id");
    preferences.knownAttention["old.id"] = KnownAttention{};
    preferences.dismissElsewhere({{"old.id", "2.1"}});
    preferences.versionPins["old.id"] = VersionPin::made("2.0", VersionPin::Scope::exact, {});
    preferences.manualSourceOverrides["old.id"] = ManualSourceOverride{};
    preferences.homebrewDeclines["oldcask"] =
        HomebrewUpgradeDecline{"oldcask", "1", "2", "1", std::nullopt, now};

    const UpdatePreferences unchanged = preferences;
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"", "new.id"}, {"old.id", ""}, {"old.id", "old.id"}, {"absent", "new.id"}}) {
        UpdatePreferences copy = preferences;
        copy.adoptIdentifier(from, to);
        EXPECT_EQ(copy, unchanged) << from << " -> " << to;
    }

    preferences.adoptIdentifier("old.id", "new.id");
    for (const auto* set : {&preferences.ignoredBundleIDs, &preferences.unattendedOptOuts,
                            &preferences.alwaysForceQuitApps, &preferences.routineMajorBumps,
                            &preferences.hiddenFromAdoption}) {
        EXPECT_EQ(*set, (UpdatePreferences::TextSet{"new.id"}));
    }
    EXPECT_EQ(preferences.holds, (UpdatePreferences::TextMap<UpdateHold>{{"new.id", {"3.0", {}}}}));
    EXPECT_EQ(preferences.skippedVersions,
              (UpdatePreferences::TextMap<std::string>{{"new.id", "3.0"}}));
    EXPECT_EQ(preferences.sourceChannelPreferences.at("new.id"), SourceChannelPreference::beta);
    EXPECT_FALSE(preferences.sourceChannelPreferences.contains("old.id"));
    // The old copy's satisfied release, refusal, disproved casks, attention and dismissed
    // version are gone, and nothing of them is carried to the new identifier.
    EXPECT_TRUE(preferences.satisfiedVersions.empty());
    EXPECT_TRUE(preferences.satisfiedBuilds.empty());
    EXPECT_EQ(preferences.refusedReleases.size(), 1u);  // the one stored as "Old.ID" (exact)
    EXPECT_TRUE(preferences.refusedReleases.contains("Old.ID"));
    EXPECT_TRUE(preferences.disprovedCasks.empty());
    EXPECT_TRUE(preferences.knownAttention.empty());
    EXPECT_TRUE(preferences.dismissedElsewhereVersions.empty());
    // Pins, manual sources and Homebrew declines stay where they were.
    EXPECT_TRUE(preferences.versionPins.contains("old.id"));
    EXPECT_TRUE(preferences.manualSourceOverrides.contains("old.id"));
    EXPECT_TRUE(preferences.homebrewDeclines.contains("oldcask"));
    InstalledApp moved;
    moved.id = "new.id";
    EXPECT_TRUE(preferences.ignores(moved));
}

TEST(ApplicationLists, AdoptIdentifierKeepsTheNewIdentifiersOwnHoldAndChannel) {
    UpdatePreferences preferences;
    preferences.skip("old.id", "3.0");
    preferences.skip("new.id", "4.0");
    preferences.skippedVersions["stale"] = "1.0";  // a skip with no hold behind it
    preferences.sourceChannelPreferences["old.id"] = SourceChannelPreference::beta;
    preferences.sourceChannelPreferences["new.id"] = SourceChannelPreference::stable;

    preferences.adoptIdentifier("old.id", "new.id");
    EXPECT_EQ(preferences.holds, (UpdatePreferences::TextMap<UpdateHold>{{"new.id", {"4.0", {}}}}));
    EXPECT_EQ(preferences.skippedVersions,
              (UpdatePreferences::TextMap<std::string>{{"new.id", "4.0"}}));
    EXPECT_EQ(preferences.sourceChannelPreferences,
              (UpdatePreferences::TextMap<SourceChannelPreference>{
                  {"new.id", SourceChannelPreference::stable}}));
}

}  // namespace
}  // namespace quellmark
