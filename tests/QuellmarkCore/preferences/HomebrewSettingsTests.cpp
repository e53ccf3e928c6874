#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/preferences/HomebrewSettings.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "tests/QuellmarkCore/preferences/OfferFixtures.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;

AvailableUpdate brewUpdate(UpdateChannel channel, bool installedByHomebrew) {
    auto update = testing::updateOf("com.example.brewed", "1.0", "2.0", channel);
    update.release.downloadURL.reset();
    if (installedByHomebrew) {
        update.app.homebrewToken = "brewed";
    }
    return update;
}

SourceReport brewReport(UpdateChannel channel, SourceReport::Outcome outcome) {
    SourceReport report;
    report.channel = channel;
    report.outcome = std::move(outcome);
    return report;
}

enum class BrewRowKind { upToDate, uncovered };

struct BrewRow {
    InstalledApp app;
    BrewRowKind kind = BrewRowKind::uncovered;
    std::optional<AvailableUpdate> update;
    std::optional<int> managedBy;
    std::optional<std::vector<SourceReport>> sourceReports;
};

struct BrewScan {
    std::vector<BrewRow> statuses;
};

using Outcome = SourceReport::Outcome;

TEST(HomebrewSettings, HomebrewOffersNeedTheSettingOrHomebrewsOwnInstall) {
    for (bool allowed : {false, true}) {
        EXPECT_TRUE(HomebrewForOtherApps::mayOffer(brewUpdate(UpdateChannel::homebrew, true), allowed));
        EXPECT_EQ(HomebrewForOtherApps::mayOffer(brewUpdate(UpdateChannel::homebrew, false), allowed),
                  allowed);
        EXPECT_TRUE(HomebrewForOtherApps::mayOffer(brewUpdate(UpdateChannel::sparkle, false), allowed));
    }
}

TEST(HomebrewSettings, OnlyHomebrewHasAndHeldOutReadTheReports) {
    const InstalledApp app = brewUpdate(UpdateChannel::homebrew, false).app;
    auto row = [&](std::vector<SourceReport> reports) {
        return BrewRow{app, BrewRowKind::uncovered, std::nullopt, 1, std::move(reports)};
    };
    const auto brewOff = brewReport(UpdateChannel::homebrew, Outcome::TurnedOff{"2.0"});
    const auto brewOffBlank = brewReport(UpdateChannel::homebrew, Outcome::TurnedOff{""});
    const auto failed = brewReport(UpdateChannel::sparkle, Outcome::Failed{"timeout"});
    const auto noEntry = brewReport(UpdateChannel::curated, Outcome::NoEntry{});
    const auto github = brewReport(UpdateChannel::github, Outcome::Version{"2.0"});

    EXPECT_TRUE(HomebrewForOtherApps::onlyHomebrewHas(row({failed, brewOff, noEntry})));
    EXPECT_FALSE(HomebrewForOtherApps::onlyHomebrewHas(row({failed, noEntry})));
    EXPECT_FALSE(HomebrewForOtherApps::onlyHomebrewHas(row({brewOff, github})));
    EXPECT_FALSE(HomebrewForOtherApps::onlyHomebrewHas(row({brewOffBlank})));
    auto installed = row({brewOff});
    installed.app.homebrewToken = "brewed";
    EXPECT_FALSE(HomebrewForOtherApps::onlyHomebrewHas(installed));
    auto unmanaged = row({brewOff});
    unmanaged.managedBy.reset();
    EXPECT_FALSE(HomebrewForOtherApps::onlyHomebrewHas(unmanaged));

    EXPECT_TRUE(HomebrewForOtherApps::heldOut(row({brewOff})));
    EXPECT_FALSE(HomebrewForOtherApps::heldOut(row({brewOffBlank})));
    EXPECT_FALSE(HomebrewForOtherApps::heldOut(BrewRow{app, BrewRowKind::uncovered, std::nullopt, 1, std::nullopt}));

    BrewScan scan{{row({brewOff}), row({github}), row({brewOff})}};
    scan.statuses[2].app.id = "ignored";
    EXPECT_EQ(HomebrewForOtherApps::onlyHomebrewCount(scan, UpdatePreferences::TextSet{"ignored"}), 1);

    EXPECT_EQ(HomebrewForOtherApps::uncoveredRowLine(row({brewOff})),
              "1.0 \u00B7 Homebrew has this app, turned off in Settings");
    auto upToDate = row({brewOff});
    upToDate.kind = BrewRowKind::upToDate;
    EXPECT_EQ(HomebrewForOtherApps::uncoveredRowLine(upToDate), std::nullopt);
}

TEST(HomebrewSettings, CostLinesAndSourceDetails) {
    for (bool enabled : {false, true}) {
        EXPECT_EQ(HomebrewForOtherApps::costLine(0, enabled),
                  "In the last check, no app had Homebrew as its only source.");
    }
    EXPECT_EQ(HomebrewForOtherApps::costLine(3, true),
              "In the last check, 3 apps had no source but Homebrew. Turned off, they would move "
              "to Uncovered.");
    EXPECT_EQ(HomebrewForOtherApps::costLine(1, false),
              "In the last check, 1 app had no source but Homebrew, so they are under Uncovered.");
    EXPECT_EQ(HomebrewForOtherApps::sourceDetail("4.2"),
              "Publishes 4.2, not used: Homebrew is turned off in Settings for apps it didn't "
              "install");
    EXPECT_EQ(HomebrewForOtherApps::sourceDetail(""),
              "Turned off in Settings for apps Homebrew didn't install");
}

TEST(HomebrewSettings, HiddenHomebrewRowTurnsPackageManagementAndTheMenuBarSwitchOff) {
    UpdatePreferences preferences;
    preferences.menuBarCountsHomebrewPackages = true;
    EXPECT_TRUE(HomebrewPackageManagement::isOn(preferences));
    EXPECT_TRUE(HomebrewPackageManagement::offersHiding(false, preferences));
    EXPECT_FALSE(HomebrewPackageManagement::offersHiding(true, preferences));
    const MenuBarPackagesSwitch noItem(false, preferences);
    EXPECT_TRUE(!noItem.isEnabled && noItem.isOn && !noItem.packagesLeftToYou);
    const MenuBarPackagesSwitch on(true, preferences);
    EXPECT_TRUE(on.isEnabled && on.isOn && !on.packagesLeftToYou);

    preferences.setSidebarRow(SidebarRow::homebrew, false);
    EXPECT_FALSE(HomebrewPackageManagement::isOn(preferences));
    EXPECT_FALSE(HomebrewPackageManagement::offersHiding(false, preferences));
    const MenuBarPackagesSwitch off(true, preferences);
    EXPECT_TRUE(!off.isEnabled && !off.isOn && off.packagesLeftToYou);
}

TEST(HomebrewSettings, SettlingNeverSwitchesTheRelayOn) {
    for (bool ranBefore : {false, true}) {
        testing::TempDir dir;
        const fs::path location = dir / "preferences.json";
        auto defaults = UserDefaults::inMemory();
        EXPECT_TRUE(HomebrewPasswordRelay::settle(location, *defaults, ranBefore));
        EXPECT_TRUE(defaults->boolValue(HomebrewPasswordRelay::settledKey));
        EXPECT_FALSE(UpdatePreferences::load(location).homebrewPasswordRelay);
        EXPECT_FALSE(fs::exists(location)) << "settling writes no preferences";
        EXPECT_TRUE(HomebrewPasswordRelay::offersSwitch(false, false));
    }

    // A returning person's damaged file: not settled, nothing written, tried again later.
    testing::TempDir dir;
    const fs::path location = dir / "preferences.json";
    writeFileAtomically(location, "{ not json");
    auto defaults = UserDefaults::inMemory();
    EXPECT_FALSE(HomebrewPasswordRelay::settle(location, *defaults, true));
    EXPECT_FALSE(defaults->contains(HomebrewPasswordRelay::settledKey));
    std::ifstream in(location);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{ not json");

    // Once settled the file is not read again.
    defaults->setBool(HomebrewPasswordRelay::settledKey, true);
    EXPECT_TRUE(HomebrewPasswordRelay::settle(location, *defaults, true));
}

TEST(HomebrewSettings, TheRelayStoreRecordsTheAnswerInTheFile) {
    testing::TempDir dir;
    const fs::path location = dir / "preferences.json";
    const auto store = HomebrewPasswordRelayStore::preferences(location);
    EXPECT_FALSE(store.isOn());
    EXPECT_FALSE(store.offerAnswered());

    store.answer(false);
    EXPECT_TRUE(store.offerAnswered());
    EXPECT_FALSE(store.isOn());
    EXPECT_FALSE(HomebrewPasswordRelay::offersSwitch(store.isOn(), store.offerAnswered()));

    store.answer(true);
    EXPECT_TRUE(store.isOn());
    // A later no does not take a yes back.
    store.answer(false);
    EXPECT_TRUE(store.isOn());

    writeFileAtomically(location, "[]");
    EXPECT_THROW(store.answer(true), StorageFault);
    EXPECT_FALSE(store.isOn());

    EXPECT_TRUE(HomebrewPasswordRelay::stoppedForTheSwitch(
        HomebrewPrivilegeFailure::Kind::passwordUnavailable, false));
    EXPECT_FALSE(HomebrewPasswordRelay::stoppedForTheSwitch(
        HomebrewPrivilegeFailure::Kind::passwordUnavailable, true));
    EXPECT_FALSE(HomebrewPasswordRelay::stoppedForTheSwitch(
        HomebrewPrivilegeFailure::Kind::passwordCancelled, false));
}

}  // namespace
}  // namespace quellmark
