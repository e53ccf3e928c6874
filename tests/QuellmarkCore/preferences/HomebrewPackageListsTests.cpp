// The Homebrew packages kept out of the update lists (pins, the Homebrew source, declines), and
// the package lists of package management: the badge's waiting packages, the digest card and the
// scope of an unattended Homebrew phase.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/preferences/HomebrewSettings.hpp"
#include "QuellmarkCore/preferences/HomebrewWithheldPackages.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "tests/QuellmarkCore/preferences/OfferFixtures.hpp"

namespace quellmark {
namespace {

HomebrewPackage listedPackage(HomebrewPackage::Kind kind, std::string name, std::string installed,
                              std::string available) {
    HomebrewPackage package;
    package.kind = kind;
    package.name = name;
    package.fullName = std::move(name);
    package.installedVersions = {std::move(installed)};
    package.availableVersion = std::move(available);
    package.isOutdated = true;
    return package;
}

HomebrewPackage listedCask(std::string name, std::string installed, std::string available) {
    return listedPackage(HomebrewPackage::Kind::cask, std::move(name), std::move(installed),
                         std::move(available));
}

InstalledApp brewedApp(const std::string& token) {
    auto app = testing::appWithID("com.example." + token);
    app.homebrewToken = token;
    return app;
}

// A scan row and a scan with the fields these rules read.
struct ListRow {
    InstalledApp app;
    std::optional<AvailableUpdate> update;
    std::optional<std::vector<SourceReport>> sourceReports;
};

struct ListInventory {
    std::vector<HomebrewPackage> packages;
};

struct ListScan {
    std::vector<ListRow> statuses;
    std::optional<ListInventory> homebrew;
};

std::vector<std::string> idsOf(const std::vector<HomebrewPackage>& packages) {
    std::vector<std::string> ids;
    for (const auto& package : packages) {
        ids.push_back(package.id());
    }
    return ids;
}

TEST(HomebrewWithheld, PinsHoldPackagesBackWithTheirRowLine) {
    using Reasons = HomebrewWithheldPackages::Reasons;
    auto brewPinned = listedCask("editor", "1.0", "1.1");
    brewPinned.isPinned = true;
    const auto owner = brewedApp("editor");
    UpdatePreferences preferences;
    // Pinned in Homebrew only: no pins in the program, nothing withheld here.
    EXPECT_EQ(HomebrewWithheldPackages::pinned({brewPinned}, {owner}, preferences), Reasons{});
    // The owner's pin holds a Homebrew-pinned package even for an offer within the pin.
    preferences.setPin(VersionPin::made("2.0", VersionPin::Scope::exact, "keep"), owner);
    EXPECT_EQ(HomebrewWithheldPackages::pinned({brewPinned}, {owner}, preferences),
              (Reasons{{"cask:editor", "Pinned at 2.0 \u00B7 keep \u00B7 Holding back 1.1"}}));

    struct Case {
        const char* name;
        VersionPin::Scope scope;
        std::string pinned;
        std::string installed;
        std::string offered;
        bool withheld;
    };
    const std::vector<Case> cases = {
        {"same line", VersionPin::Scope::line, "3.1", "3.1", "3.9", false},
        {"next line", VersionPin::Scope::line, "3.1", "3.1", "4.0", true},
        {"offer without a line", VersionPin::Scope::line, "3.1", "3.1", "4", true},
        {"implausible jump", VersionPin::Scope::line, "3.1", "2019.1", "3.5", true},
        {"towards the pin", VersionPin::Scope::exact, "2.5", "2.3", "2.4", false},
        {"up to the pin", VersionPin::Scope::exact, "2.5", "2.3", "2.5,77", false},
        {"past the pin", VersionPin::Scope::exact, "2.5", "2.3", "2.6,1234", true},
        {"at the pin", VersionPin::Scope::exact, "2.5", "2.5", "2.5.1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto package = listedPackage(HomebrewPackage::Kind::formula, "tool", c.installed,
                                           c.offered);
        UpdatePreferences own;
        own.setPin(VersionPin::made(c.pinned, c.scope, std::nullopt), package, nullptr);
        const auto reasons = HomebrewWithheldPackages::pinned({package}, {}, own);
        EXPECT_EQ(reasons.contains("formula:tool"), c.withheld);
    }
    UpdatePreferences exact;
    const auto build = listedPackage(HomebrewPackage::Kind::formula, "tool", "2.3", "2.6,1234");
    exact.setPin(VersionPin::made("2.5", VersionPin::Scope::exact, std::nullopt), build, nullptr);
    EXPECT_EQ(HomebrewWithheldPackages::pinned({build}, {}, exact).at("formula:tool"),
              "Pinned at 2.5 \u00B7 Holding back 2.6");
    auto missing = build;
    missing.appOnDisk = HomebrewPackage::AppOnDisk::missing;
    EXPECT_EQ(HomebrewWithheldPackages::pinned({missing}, {}, exact), Reasons{});
}

TEST(HomebrewWithheld, TheHomebrewSourceAndDeclinesAddTheirSentences) {
    const auto app = brewedApp("viewer");
    SourceReport report;
    report.channel = UpdateChannel::homebrew;
    report.outcome = SourceReport::Outcome::Withheld{"5.0", "Held back by the source."};
    const std::vector<ListRow> rows{{app, std::nullopt, std::vector<SourceReport>{report}}};
    UpdatePreferences preferences;

    EXPECT_TRUE(HomebrewWithheldPackages::reasons({listedCask("viewer", "4.0", "5.1")}, rows,
                                                  preferences)
                    .empty());
    const auto atFive = listedCask("viewer", "4.0", "5.0");
    EXPECT_EQ(HomebrewWithheldPackages::reasons({atFive}, rows, preferences).at("cask:viewer"),
              "Held back by the source.");
    preferences.setPin(VersionPin::made("4.0", VersionPin::Scope::exact, std::nullopt), app);
    EXPECT_EQ(HomebrewWithheldPackages::reasons({atFive}, rows, preferences).at("cask:viewer"),
              "Pinned at 4.0 \u00B7 Holding back 5.0");

    // A decline of this very copy and offer.
    auto judged = brewedApp("player");
    judged.homebrewVersion = "2.0";
    judged.shortVersion = "2.1";
    const auto player = listedCask("player", "2.0", "2.1.0,4512");
    UpdatePreferences declined;
    declined.rememberHomebrewDecline(
        HomebrewUpgradeDecline{"player", "2.0", "2.1.0,4512", "2.1", std::nullopt, Date{}});
    const std::vector<ListRow> playerRows{{judged, std::nullopt, std::nullopt}};
    EXPECT_EQ(HomebrewWithheldPackages::reasons({player}, playerRows, declined).at("cask:player"),
              "Homebrew found this copy current when asked to install 2.1.0, so the lists leave "
              "that release out until the copy or the cask changes.");
    auto newerOffer = player;
    newerOffer.availableVersion = "2.2";
    EXPECT_TRUE(HomebrewWithheldPackages::reasons({newerOffer}, playerRows, declined).empty());
}

TEST(HomebrewPackageManagementLists, WaitingPackagesLeaveOutRowsIgnoredAndWithheld) {
    const auto offered = testing::updateOf("com.example.browser", "1.0", "2.0");
    ListRow browser{brewedApp("browser"), offered, std::nullopt};
    browser.update->app = browser.app;
    const ListRow ignored{brewedApp("ignored"), std::nullopt, std::nullopt};
    ListScan scan{{browser, ignored}, ListInventory{}};
    scan.homebrew->packages = {
        listedCask("browser", "1.0", "2.0"),
        listedPackage(HomebrewPackage::Kind::formula, "wget", "1.0", "1.1"),
        listedCask("ignored", "1.0", "2.0"),
        listedPackage(HomebrewPackage::Kind::formula, "pinned", "1.0", "1.1")};
    UpdatePreferences preferences;
    preferences.ignoredBundleIDs.insert(ignored.app.id);
    preferences.setPin(VersionPin::made("1.0", VersionPin::Scope::exact, std::nullopt),
                       scan.homebrew->packages[3], nullptr);
    const Date now{};

    EXPECT_EQ(idsOf(HomebrewPackageManagement::waitingPackages(scan, preferences, now)),
              std::vector<std::string>{"formula:wget"});
    // Once the browser's offer is skipped, its cask waits on its own.
    preferences.skip(browser.app.bundleID, "2.0");
    EXPECT_EQ(idsOf(HomebrewPackageManagement::waitingPackages(scan, preferences, now)),
              (std::vector<std::string>{"cask:browser", "formula:wget"}));

    HomebrewLibraryModel model;
    model.packages = scan.homebrew->packages;
    EXPECT_EQ(idsOf(HomebrewPackageManagement::cardPackages(model, {*browser.update}, preferences)),
              (std::vector<std::string>{"formula:wget", "cask:ignored", "formula:pinned"}));

    preferences.setSidebarRow(SidebarRow::homebrew, false);
    EXPECT_TRUE(HomebrewPackageManagement::waitingPackages(scan, preferences, now).empty());
    EXPECT_TRUE(HomebrewPackageManagement::cardPackages(model, {}, preferences).empty());
    scan.homebrew.reset();
    EXPECT_TRUE(HomebrewPackageManagement::waitingPackages(scan, UpdatePreferences{}, now).empty());
}

TEST(HomebrewPackageManagementLists, UnattendedScopeWithTheRowHidden) {
    auto browser = testing::updateOf("com.example.browser", "1.0", "2.0");
    browser.app.homebrewToken = "browser";
    auto player = testing::updateOf("com.example.player", "1.0", "2.0");
    player.app.homebrewToken = "player";
    const std::vector<HomebrewPackage> packages{listedCask("browser", "1.0", "2.0"),
                                                listedCask("player", "1.0", "2.0"),
                                                listedCask("loose", "1.0", "2.0")};
    const auto policy = [](const std::string& id) {
        return id == "cask:player" ? HomebrewPackagePolicy::ask : HomebrewPackagePolicy::automatic;
    };
    UpdatePreferences preferences;
    EXPECT_EQ(HomebrewPackageManagement::automaticScope(preferences, {browser, player}, packages,
                                                        false, policy),
              std::set<std::string>{});
    EXPECT_EQ(HomebrewPackageManagement::automaticScope(preferences, {browser, player}, packages,
                                                        true, policy),
              std::nullopt);
    preferences.setSidebarRow(SidebarRow::homebrew, false);
    EXPECT_EQ(HomebrewPackageManagement::automaticScope(preferences, {browser, player}, packages,
                                                        true, policy),
              std::set<std::string>{"cask:browser"});
    EXPECT_EQ(HomebrewPackageManagement::automaticScope(preferences, {browser, player}, packages,
                                                        false, policy),
              std::set<std::string>{});
}

}  // namespace
}  // namespace quellmark
