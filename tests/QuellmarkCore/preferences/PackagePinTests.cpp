// Version pins of Homebrew packages: the keys they are stored under, the pin that governs a
// package (its application's, its own, or Homebrew's), writes that retire the older key, the
// applications that own packages' pins, and the scopes a package's pin menu offers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "tests/QuellmarkCore/preferences/OfferFixtures.hpp"

namespace quellmark {
namespace {

using PinScope = VersionPin::Scope;

HomebrewPackage pinnedPackage(HomebrewPackage::Kind kind, std::string installed,
                              std::string available, bool outdated = true) {
    HomebrewPackage package;
    package.kind = kind;
    package.name = "viewer";
    package.fullName = "acme/tools/viewer";
    if (!installed.empty()) {
        package.installedVersions = {"0.1", std::move(installed)};
    }
    package.availableVersion = std::move(available);
    package.isOutdated = outdated;
    return package;
}

VersionPin exactPin(std::string version) {
    return VersionPin::made(std::move(version), PinScope::exact, std::nullopt);
}

TEST(PackagePins, ReadsTheNameKeyThenTheFullNameKeyThenTheOwnerAndHomebrew) {
    const auto package = pinnedPackage(HomebrewPackage::Kind::cask, "1.5", "2.1");
    EXPECT_EQ(UpdatePreferences::pinKey(package), "cask:viewer");

    UpdatePreferences preferences;
    EXPECT_EQ(preferences.pin(package, nullptr), std::nullopt);
    preferences.versionPins.emplace("cask:acme/tools/viewer", exactPin("1.0"));
    EXPECT_EQ(preferences.ownPin(package)->version, "1.0");
    preferences.versionPins.emplace("cask:viewer", exactPin("2.0"));
    EXPECT_EQ(preferences.ownPin(package)->version, "2.0");
    EXPECT_EQ(preferences.pin(package, nullptr)->version, "2.0");

    // The owning application's pin comes first; one without a pin leaves the package's own.
    const auto owner = testing::appWithID("com.acme.viewer");
    EXPECT_EQ(preferences.pin(package, &owner)->version, "2.0");
    preferences.setPin(exactPin("3.0"), owner);
    EXPECT_EQ(preferences.pin(package, &owner)->version, "3.0");

    // A package pinned in Homebrew alone gets an unstored exact pin at its installed version,
    // which holds whatever is offered.
    auto brewPinned = package;
    brewPinned.isPinned = true;
    const UpdatePreferences none;
    const auto made = none.pin(brewPinned, nullptr);
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, VersionPin::made("1.5", PinScope::exact, "Pinned in Homebrew"));
    EXPECT_EQ(none.pinHolding(brewPinned, nullptr), made);
    brewPinned.installedVersions.clear();
    EXPECT_EQ(none.pin(brewPinned, nullptr)->version, "");
    EXPECT_TRUE(none.versionPins.empty());
}

TEST(PackagePins, HoldingComparesTheInstalledAndTheShownAvailableVersion) {
    UpdatePreferences preferences;
    auto package = pinnedPackage(HomebrewPackage::Kind::cask, "1.5", "2.0,100");
    preferences.setPin(exactPin("2.0"), package, nullptr);
    EXPECT_EQ(preferences.pinHolding(package, nullptr), std::nullopt);  // up to the pin passes
    package.availableVersion = "2.1,200";
    EXPECT_EQ(preferences.pinHolding(package, nullptr), exactPin("2.0"));
    package.availableVersion = "1.8";
    package.installedVersions = {"2.0"};
    EXPECT_EQ(preferences.pinHolding(package, nullptr), exactPin("2.0"));  // at the pin: all held
}

TEST(PackagePins, WritesRetireTheOlderKeys) {
    const auto package = pinnedPackage(HomebrewPackage::Kind::formula, "1.0", "2.0");
    UpdatePreferences preferences;
    preferences.versionPins.emplace("formula:acme/tools/viewer", exactPin("0.9"));
    preferences.setPin(exactPin("1.0"), package, nullptr);
    EXPECT_EQ(preferences.versionPins,
              (UpdatePreferences::TextMap<VersionPin>{{"formula:viewer", exactPin("1.0")}}));
    preferences.versionPins.emplace("formula:acme/tools/viewer", exactPin("0.9"));
    preferences.setPin(std::nullopt, package, nullptr);
    EXPECT_TRUE(preferences.versionPins.empty());

    // With an owner the pin is the application's: its token key goes, its id key takes the pin;
    // clearing it clears the package's own keys as well.
    auto owner = testing::appWithID("com.acme.viewer");
    owner.homebrewToken = "viewer";
    preferences.versionPins = {{"cask:viewer", exactPin("0.5")},
                               {"formula:viewer", exactPin("0.6")},
                               {"formula:acme/tools/viewer", exactPin("0.7")}};
    preferences.setPin(exactPin("1.0"), package, &owner);
    EXPECT_EQ(preferences.versionPins,
              (UpdatePreferences::TextMap<VersionPin>{{"com.acme.viewer", exactPin("1.0")},
                                                      {"formula:viewer", exactPin("0.6")},
                                                      {"formula:acme/tools/viewer", exactPin("0.7")}}));
    preferences.setPin(std::nullopt, package, &owner);
    EXPECT_TRUE(preferences.versionPins.empty());
}

TEST(PackagePins, TheFirstPinnedApplicationOwnsItsCask) {
    HomebrewPackage firefox = pinnedPackage(HomebrewPackage::Kind::cask, "1.0", "2.0");
    firefox.name = "firefox";
    firefox.fullName = "firefox";
    HomebrewPackage suite = firefox;
    suite.name = suite.fullName = "office";
    suite.installsPackage = true;
    suite.appPaths = std::vector<std::string>{"/Applications/word.app"};
    const std::vector<HomebrewPackage> packages{firefox, suite};

    auto first = testing::appWithID("org.mozilla.first");
    first.homebrewToken = "firefox";
    auto second = testing::appWithID("org.mozilla.second");
    second.homebrewToken = "homebrew/cask/firefox";
    auto unpinned = testing::appWithID("org.mozilla.unpinned");
    unpinned.homebrewToken = "firefox";
    const auto word = testing::appWithID("word");

    UpdatePreferences preferences;
    EXPECT_TRUE(preferences.pinOwners(packages, {first, second, word}).empty());
    preferences.setPin(exactPin("1.0"), second);
    preferences.setPin(exactPin("1.0"), first);
    preferences.setPin(exactPin("1.0"), word);
    const auto owners = preferences.pinOwners(packages, {unpinned, second, first, word});
    ASSERT_EQ(owners.size(), 2u);
    EXPECT_EQ(owners.at("cask:firefox").id, "org.mozilla.second");
    EXPECT_EQ(owners.at("cask:office").id, "word");
}

TEST(PackagePins, ScopesOfferedForAPackage) {
    using Kind = HomebrewPackage::Kind;
    struct Case {
        const char* name;
        HomebrewPackage package;
        std::vector<PinScope> scopes;
    };
    auto notOutdated = pinnedPackage(Kind::cask, "3.1", "2024.1", false);
    auto missingApp = pinnedPackage(Kind::cask, "3.1", "2024.1");
    missingApp.appOnDisk = HomebrewPackage::AppOnDisk::missing;
    const std::vector<Case> cases = {
        {"nothing installed", pinnedPackage(Kind::cask, "", "2.0"), {}},
        {"blank installed version", pinnedPackage(Kind::cask, "  ", "2.0"), {}},
        {"formula", pinnedPackage(Kind::formula, "3.1", "3.2"), {PinScope::exact}},
        {"no line label", pinnedPackage(Kind::cask, "10", "11.0"), {PinScope::exact}},
        {"implausible jump", pinnedPackage(Kind::cask, "3.1", "2024.1"), {PinScope::exact}},
        {"offer without a label", pinnedPackage(Kind::cask, "3.1", "4"), {PinScope::exact}},
        {"plain offer with a build", pinnedPackage(Kind::cask, "3.1", "4.0,12"),
         {PinScope::exact, PinScope::line}},
        {"not outdated", notOutdated, {PinScope::exact, PinScope::line}},
        {"offer settled on disk", missingApp, {PinScope::exact, PinScope::line}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VersionPin::scopes(c.package), c.scopes);
    }
}

}  // namespace
}  // namespace quellmark
