#include "QuellmarkCore/schedules/unattended/UnattendedRunSelection.hpp"

#include "tests/QuellmarkCore/schedules/unattended/UnattendedFixtures.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {
using namespace quellmark::testing;
using namespace std::chrono_literals;
using UnattendedRunPolicy::Selection;

std::vector<std::string> selectedIDs(const std::vector<AvailableUpdate>& updates) {
    std::vector<std::string> ids;
    for (const AvailableUpdate& update : updates)
        ids.push_back(update.app.id);
    return ids;
}

using IDs = std::vector<std::string>;

TEST(UnattendedRunSelection, ThePlainSelectionSortsEachOfferByItsExclusion) {
    UpdatePreferences preferences = unattendedPreferences();
    preferences.unattendedOptOuts.insert("optedOut");
    preferences.openPackagesForReview = true;
    const std::vector<AvailableUpdate> offered{
        unattendedOffer("zip"),      homebrewRoutedOffer("cask"),
        unattendedOffer("admin"),    unattendedOffer("review", "1.1", "1.0", "pkg"),
        unattendedOffer("optedOut"), unattendedOffer("self", "2.0"),
        unattendedOffer("later"),
    };
    const auto needsAdministrator = [](const InstalledApp& app) { return app.id == "admin"; };
    const Selection chosen = UnattendedRunPolicy::selection(
        offered, preferences, std::string("self"), {}, needsAdministrator, unattendedNow());
    EXPECT_EQ(selectedIDs(chosen.engine), (IDs{"zip", "later"}));
    EXPECT_EQ(selectedIDs(chosen.homebrew), IDs{"cask"});
    EXPECT_EQ(selectedIDs(chosen.leftForAdministrator), (IDs{"admin", "review"}));
    EXPECT_TRUE(chosen.heldAfterFailure.empty());
    EXPECT_TRUE(chosen.waitingOut.empty());
    ASSERT_TRUE(chosen.quellmark);
    EXPECT_EQ(chosen.quellmark->app.id, "self");

    // Majors left out of Update All: the program's own major update is taken by no list, one
    // whose major numbers cannot be read is.
    preferences.updateAllIncludesMajors = false;
    EXPECT_EQ(UnattendedRunPolicy::selection({unattendedOffer("self", "2.0")}, preferences,
                                             std::string("self"), {}, noAdministratorNeeded,
                                             unattendedNow()),
              Selection::none());
    const auto unreadable = UnattendedRunPolicy::selection(
        {unattendedOffer("self", "build-two", "build-one")}, preferences, std::string("self"), {},
        noAdministratorNeeded, unattendedNow());
    EXPECT_TRUE(unreadable.quellmark);

    // The candidates are the offers nothing excludes; `scheduled` only while installs are on.
    EXPECT_EQ(selectedIDs(UnattendedRunPolicy::candidates(offered, preferences, std::string("self"),
                                                          needsAdministrator, unattendedNow())),
              (IDs{"zip", "cask", "later"}));
    preferences.autoInstallEnabled = false;
    EXPECT_TRUE(UnattendedRunPolicy::scheduled(offered, preferences, std::string("self"),
                                               needsAdministrator, unattendedNow())
                    .empty());
    EXPECT_EQ(selectedIDs(UnattendedRunPolicy::candidates(offered, preferences, std::string("self"),
                                                          needsAdministrator, unattendedNow())),
              (IDs{"zip", "cask", "later"}));
}

TEST(UnattendedRunSelection, AScheduledRunHoldsAFailedVersionForSixtyOneThousandTwoHundredSeconds) {
    const Date failedAt = unattendedNow();
    UpdatePreferences preferences = unattendedPreferences();
    preferences.automaticRunFailures["editor"] = AutomaticRunFailure{"1.1", std::nullopt, failedAt};
    const std::vector<AvailableUpdate> offered{unattendedOffer("editor"), unattendedOffer("other")};
    const auto scheduled = [&](std::optional<UnattendedRunOrigin> origin, Date now) {
        return UnattendedRunPolicy::scheduledSelection(offered, preferences, std::nullopt, {},
                                                       origin, nullptr, now, noAdministratorNeeded);
    };
    const Selection justInside = scheduled(UnattendedRunOrigin::scheduler, failedAt + 61'199s);
    EXPECT_EQ(selectedIDs(justInside.heldAfterFailure), IDs{"editor"});
    EXPECT_EQ(selectedIDs(justInside.engine), IDs{"other"});
    const Selection atTheEnd = scheduled(UnattendedRunOrigin::scheduler, failedAt + 61'200s);
    EXPECT_TRUE(atTheEnd.heldAfterFailure.empty());
    EXPECT_EQ(selectedIDs(atTheEnd.engine), (IDs{"editor", "other"}));
    // A run the person asked for, or one of no origin, holds nothing.
    for (const auto origin : {std::optional<UnattendedRunOrigin>(UnattendedRunOrigin::personAsked),
                              std::optional<UnattendedRunOrigin>()}) {
        const Selection taken = scheduled(origin, failedAt + 1h);
        EXPECT_TRUE(taken.heldAfterFailure.empty());
        EXPECT_EQ(selectedIDs(taken.engine), (IDs{"editor", "other"}));
    }
    // Switched off: nothing at all.
    preferences.autoInstallEnabled = false;
    EXPECT_EQ(scheduled(UnattendedRunOrigin::scheduler, failedAt + 1h), Selection::none());
}

TEST(UnattendedRunSelection, AScheduledRunWaitsOutTheCooldownAndNeverTakesTheProgramItself) {
    const Date now = unattendedNow();
    UpdatePreferences preferences = unattendedPreferences();
    preferences.automaticInstallCooldownDays = 3;
    const AvailableUpdate fresh = unattendedOffer("fresh");
    const AvailableUpdate old = unattendedOffer("old");
    const AvailableUpdate freshCask = homebrewRoutedOffer("freshCask");
    const AvailableUpdate self = unattendedOffer("self");
    const auto clock = cooldownClockSeen(
        {{fresh, now - 24h}, {old, now - 96h}, {freshCask, now}, {self, now - 96h}});
    const std::vector<AvailableUpdate> offered{freshCask, fresh, old, self};
    const Selection taken = UnattendedRunPolicy::scheduledSelection(
        offered, preferences, std::string("self"), {}, UnattendedRunOrigin::scheduler, &clock, now,
        noAdministratorNeeded);
    EXPECT_EQ(selectedIDs(taken.engine), IDs{"old"});
    EXPECT_TRUE(taken.homebrew.empty());
    // The engine's waiting updates first, then Homebrew's.
    EXPECT_EQ(selectedIDs(taken.waitingOut), (IDs{"fresh", "freshCask"}));
    EXPECT_FALSE(taken.quellmark);
    // The plain selection of the same offers would take the program's own update.
    EXPECT_TRUE(UnattendedRunPolicy::selection(offered, preferences, std::string("self"), {},
                                               noAdministratorNeeded, now)
                    .quellmark);
    // No cooldown chosen: nothing waits.
    preferences.automaticInstallCooldownDays = 0;
    EXPECT_TRUE(UnattendedRunPolicy::scheduledSelection(offered, preferences, std::string("self"),
                                                        {}, UnattendedRunOrigin::scheduler, &clock,
                                                        now, noAdministratorNeeded)
                    .waitingOut.empty());
}

TEST(UnattendedRunSelection, HeldUpdatesKeepTheirPlaceOnlyInTheEngineAndAdministratorLists) {
    const Date now = unattendedNow();
    UpdatePreferences preferences = unattendedPreferences();
    for (const char* id : {"engine", "admin", "cask"}) {
        preferences.automaticRunFailures[id] = AutomaticRunFailure{"1.1", std::nullopt, now - 1h};
    }
    const std::vector<AvailableUpdate> offered{homebrewRoutedOffer("cask"),
                                               unattendedOffer("admin"), unattendedOffer("engine")};
    const Selection taken = UnattendedRunPolicy::scheduledSelection(
        offered, preferences, std::nullopt, {}, UnattendedRunOrigin::retry, nullptr, now,
        [](const InstalledApp& app) { return app.id == "admin"; });
    // The held engine updates, then the held ones left for an administrator; the held Homebrew
    // update appears in no list.
    EXPECT_EQ(selectedIDs(taken.heldAfterFailure), (IDs{"engine", "admin"}));
    EXPECT_TRUE(taken.engine.empty());
    EXPECT_TRUE(taken.homebrew.empty());
    EXPECT_TRUE(taken.leftForAdministrator.empty());
}

TEST(UnattendedRunSelection, LeftForYouIsWhatNeitherTheRunNorAnAutomaticHomebrewPackageTakes) {
    const UpdatePreferences preferences = unattendedPreferences();
    const std::vector<HomebrewPackage> packages{unattendedCask("auto"), unattendedCask("asked")};
    Selection selection;
    selection.engine = {unattendedOffer("engine")};
    selection.leftForAdministrator = {unattendedOffer("admin")};
    selection.heldAfterFailure = {unattendedOffer("held")};
    selection.waitingOut = {unattendedOffer("waiting")};
    selection.homebrew = {homebrewRoutedOffer("auto"), homebrewRoutedOffer("asked"),
                          homebrewRoutedOffer("unlisted")};
    const std::vector<AvailableUpdate> waiting{
        unattendedOffer("engine"),       unattendedOffer("admin"),    unattendedOffer("held"),
        unattendedOffer("waiting"),      homebrewRoutedOffer("auto"), homebrewRoutedOffer("asked"),
        homebrewRoutedOffer("unlisted"), unattendedOffer("excluded"), unattendedOffer("self")};
    const auto policy = [](const std::string& id) {
        return id == "cask:auto" ? HomebrewPackagePolicy::automatic : HomebrewPackagePolicy::ask;
    };
    EXPECT_EQ(selectedIDs(UnattendedRunPolicy::leftForYou(
                  waiting, selection, preferences, std::string("self"), packages, true, policy)),
              (IDs{"asked", "unlisted", "excluded"}));
    // Without Homebrew even the automatic package is left for the person.
    EXPECT_EQ(selectedIDs(UnattendedRunPolicy::leftForYou(
                  waiting, selection, preferences, std::string("self"), packages, false, policy)),
              (IDs{"auto", "asked", "unlisted", "excluded"}));
    UpdatePreferences off = preferences;
    off.autoInstallEnabled = false;
    EXPECT_TRUE(UnattendedRunPolicy::leftForYou(waiting, selection, off, std::nullopt, packages,
                                                true, policy)
                    .empty());
    EXPECT_EQ(UnattendedRunPolicy::waitingOnPerson(2, 3), 5);
}

}  // namespace
}  // namespace quellmark
