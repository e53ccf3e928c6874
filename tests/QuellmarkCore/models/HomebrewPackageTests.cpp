// The Homebrew package record's JSON form (a stored format), its identity and the verdicts read
// from the copy on disk.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/models/HomebrewPackage.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "tests/QuellmarkCore/models/ModelsTesting.hpp"

namespace quellmark {
namespace {

HomebrewPackage packageRecordSample(HomebrewPackage::Kind kind) {
    HomebrewPackage package;
    package.kind = kind;
    package.name = "viewer";
    package.fullName = "acme/tools/viewer";
    package.tap = "acme/tools";
    package.installedVersions = {"1.0", "1.2"};
    package.availableVersion = "1.3,400";
    package.isOutdated = true;
    package.installedOnRequest = true;
    if (kind == HomebrewPackage::Kind::formula) {
        package.appPaths = std::vector<std::string>{};
    } else {
        package.appOnDisk = HomebrewPackage::AppOnDisk::unlocated;
        package.appPaths = std::vector<std::string>{"/Applications/Viewer.app"};
        package.downloadURL = "https://example.com/viewer.dmg";
        package.sha256 = "abc";
        package.installsPackage = false;
        package.needsAdministrator = true;
        package.hasService = false;
    }
    return package;
}

TEST(HomebrewPackageRecord, EncodesPresentFieldsOnlyAndReadsItsOwnForm) {
    const auto formula = packageRecordSample(HomebrewPackage::Kind::formula);
    const nlohmann::json written = formula;
    for (const char* absent : {"appOnDisk", "manualInstaller", "downloadURL", "sha256",
                               "installsPackage", "needsAdministrator", "bottleAvailable"}) {
        EXPECT_FALSE(written.contains(absent)) << absent;
    }
    EXPECT_EQ(written.at("appPaths"), nlohmann::json::array());
    EXPECT_EQ(written.at("kind"), "formula");
    EXPECT_EQ(testing::roundTripped(formula), formula);

    const auto cask = packageRecordSample(HomebrewPackage::Kind::cask);
    EXPECT_EQ(nlohmann::json(cask).at("appOnDisk"), "unlocated");
    EXPECT_EQ(testing::roundTripped(cask), cask);

    // Unknown keys are ignored; a null optional reads as absent.
    nlohmann::json extra = cask;
    extra["somethingNew"] = 3;
    extra["currentOnDisk"] = nullptr;
    EXPECT_EQ(extra.get<HomebrewPackage>(), cask);
}

TEST(HomebrewPackageRecord, RefusesMissingRequiredKeysAndUnknownRawValues) {
    const nlohmann::json good = packageRecordSample(HomebrewPackage::Kind::cask);
    struct Case {
        const char* name;
        const char* key;
        std::optional<nlohmann::json> value;  // none: the key is removed
    };
    const std::vector<Case> cases = {
        {"outdated missing", "isOutdated", std::nullopt},
        {"tap missing", "tap", std::nullopt},
        {"kind in another letter case", "kind", "Cask"},
        {"unknown application state", "appOnDisk", "gone"},
        {"flag as a number", "needsAdministrator", 1},
        {"versions not texts", "installedVersions", nlohmann::json::array({1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto broken = good;
        if (c.value) {
            broken[c.key] = *c.value;
        } else {
            broken.erase(c.key);
        }
        EXPECT_THROW(broken.get<HomebrewPackage>(), JsonDecodeError);
    }
    auto withoutOptional = good;
    withoutOptional.erase("currentOnDisk");
    EXPECT_EQ(withoutOptional.get<HomebrewPackage>().currentOnDisk, std::nullopt);
}

TEST(HomebrewPackageRecord, IdentityNamesAndVersions) {
    const auto cask = packageRecordSample(HomebrewPackage::Kind::cask);
    EXPECT_EQ(cask.id(), "cask:acme/tools/viewer");
    EXPECT_EQ(packageRecordSample(HomebrewPackage::Kind::formula).id(), "formula:acme/tools/viewer");
    EXPECT_EQ(cask.displayAvailableVersion(), "1.3");
    EXPECT_EQ(cask.currentVersion(), "1.2");
    EXPECT_EQ(HomebrewPackage{}.currentVersion(), "");

    EXPECT_EQ(HomebrewPackage::appName("/Applications/Foo.app"), "Foo");
    EXPECT_EQ(HomebrewPackage::appName("/Applications/Foo.app/"), "Foo");
    EXPECT_EQ(HomebrewPackage::appName("/Applications/Foo"), "Foo");
    EXPECT_EQ(HomebrewPackage::appName("/Applications/.app"), std::nullopt);
}

TEST(HomebrewPackageRecord, NeedsUpdateOnlyWhenNothingOnDiskSettlesTheOffer) {
    const auto outdated = packageRecordSample(HomebrewPackage::Kind::cask);
    EXPECT_TRUE(outdated.needsUpdate());
    struct Case {
        const char* name;
        void (*change)(HomebrewPackage&);
    };
    const std::vector<Case> cases = {
        {"not outdated", [](HomebrewPackage& p) { p.isOutdated = false; }},
        {"current on disk", [](HomebrewPackage& p) { p.currentOnDisk = "1.3"; }},
        {"application missing",
         [](HomebrewPackage& p) { p.appOnDisk = HomebrewPackage::AppOnDisk::missing; }},
        {"other channel", [](HomebrewPackage& p) { p.otherChannelOnDisk = "beta"; }},
        {"other application", [](HomebrewPackage& p) { p.otherAppOnDisk = "Other"; }},
        {"manual installer", [](HomebrewPackage& p) { p.manualInstaller = "Setup"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto package = outdated;
        c.change(package);
        EXPECT_FALSE(package.needsUpdate());
    }
}

TEST(HomebrewPackageRecord, CanUpdateUnlessPinnedDisabledOrOfferingNothingNewer) {
    const auto outdated = packageRecordSample(HomebrewPackage::Kind::cask);
    EXPECT_TRUE(outdated.canUpdate());
    struct Case {
        const char* name;
        void (*change)(HomebrewPackage&);
        bool olderOffer;
        bool canUpdate;
    };
    const std::vector<Case> cases = {
        {"pinned", [](HomebrewPackage& p) { p.isPinned = true; }, false, false},
        {"disabled", [](HomebrewPackage& p) { p.isDisabled = true; }, false, false},
        {"no update needed", [](HomebrewPackage& p) { p.isOutdated = false; }, false, false},
        {"offers the newest recorded version",
         [](HomebrewPackage& p) { p.availableVersion = "1.2"; }, true, false},
        {"offers an older version", [](HomebrewPackage& p) { p.availableVersion = "1.1"; }, true,
         false},
        // The newest is found whatever the order of the records.
        {"newest recorded first",
         [](HomebrewPackage& p) { p.installedVersions = {"1.4", "1.0"}; }, true, false},
        {"a newer build of the same version",
         [](HomebrewPackage& p) {
             p.installedVersions = {"1.3,300"};
             p.availableVersion = "1.3,400";
         },
         false, true},
        {"the same build", [](HomebrewPackage& p) { p.installedVersions = {"1.3,400"}; }, true,
         false},
        {"only meaningless records",
         [](HomebrewPackage& p) { p.installedVersions = {"unknown", " ", "latest"}; }, false,
         true},
        {"an offer without a number", [](HomebrewPackage& p) { p.availableVersion = "latest"; },
         false, true},
        {"a formula never offers something older",
         [](HomebrewPackage& p) {
             p.kind = HomebrewPackage::Kind::formula;
             p.availableVersion = "1.0";
         },
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto package = outdated;
        c.change(package);
        EXPECT_EQ(package.offersSomethingOlder(), c.olderOffer);
        EXPECT_EQ(package.canUpdate(), c.canUpdate);
    }
}

TEST(HomebrewPackageVerdicts, WhatOnDiskLeavesAnUpdateNeededOrALeftover) {
    auto unlocated = packageRecordSample(HomebrewPackage::Kind::cask);
    EXPECT_TRUE(unlocated.needsUpdate());
    EXPECT_FALSE(unlocated.isLeftoverRecord());
    auto missing = unlocated;
    missing.appOnDisk = HomebrewPackage::AppOnDisk::missing;
    EXPECT_FALSE(missing.needsUpdate());
    EXPECT_TRUE(missing.isLeftoverRecord());
    auto formula = packageRecordSample(HomebrewPackage::Kind::formula);
    formula.appOnDisk = HomebrewPackage::AppOnDisk::missing;
    EXPECT_FALSE(formula.isLeftoverRecord());

    auto pinned = packageRecordSample(HomebrewPackage::Kind::formula);
    pinned.isPinned = true;
    EXPECT_TRUE(pinned.needsUpdate());
    EXPECT_FALSE(pinned.canUpdate());

    // Recorded 1.2 and 1.10: the newest is 1.10 by the version order, and an equal offer counts
    // as nothing newer.
    auto cask = unlocated;
    cask.installedVersions = {"1.2", "1.10"};
    cask.availableVersion = "1.10";
    EXPECT_TRUE(cask.offersSomethingOlder());
    cask.availableVersion = "1.11";
    EXPECT_FALSE(cask.offersSomethingOlder());
    cask.installedVersions = {" 1.10\t", "1.2"};
    cask.availableVersion = "1.10";
    EXPECT_TRUE(cask.offersSomethingOlder());
}

TEST(HomebrewPackageVerdicts, ShownVersionTapListingAndName) {
    struct Shown {
        const char* available;
        const char* shown;
    };
    for (const auto& c : std::vector<Shown>{{"4.2,1234", "4.2"},
                                            {",1234", "1234"},
                                            {",,7,8", "7"},
                                            {"", ""},
                                            {",,", ",,"},
                                            {"3.0", "3.0"}}) {
        auto package = packageRecordSample(HomebrewPackage::Kind::cask);
        package.availableVersion = c.available;
        EXPECT_EQ(package.displayAvailableVersion(), c.shown) << c.available;
    }

    struct Tap {
        const char* tap;
        bool isTap;
    };
    for (const auto& c : std::vector<Tap>{{"homebrew/core", false},
                                          {"homebrew/cask", false},
                                          {"", false},
                                          {"Homebrew/core", true},
                                          {"acme/tools", true}}) {
        auto package = packageRecordSample(HomebrewPackage::Kind::formula);
        package.tap = c.tap;
        EXPECT_EQ(package.isTapPackage(), c.isTap) << c.tap;
    }

    auto dependency = packageRecordSample(HomebrewPackage::Kind::formula);
    dependency.installedOnRequest = false;
    EXPECT_TRUE(dependency.isListed(false));  // while it needs an update
    dependency.isOutdated = false;
    EXPECT_FALSE(dependency.isListed(false));
    EXPECT_TRUE(dependency.isListed(true));
    auto current = packageRecordSample(HomebrewPackage::Kind::cask);
    current.isOutdated = false;
    current.installedOnRequest = false;
    EXPECT_TRUE(current.isListed(false));

    EXPECT_EQ(packageRecordSample(HomebrewPackage::Kind::cask).appName(), "Viewer");
    EXPECT_EQ(packageRecordSample(HomebrewPackage::Kind::formula).appName(), std::nullopt);
}

TEST(HomebrewPackageVerdicts, ManualInstallerDownloadIsTheFirstHttpsAddressWithAHost) {
    struct Case {
        const char* name;
        std::optional<std::string> manualInstaller;
        std::optional<std::string> homepage;
        std::optional<std::string> download;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"no installer", std::nullopt, "https://example.com", "https://cdn.example.com/a.pkg",
         std::nullopt},
        {"https homepage wins", "Setup.app", "https://example.com/get",
         "https://cdn.example.com/a.pkg", "https://example.com/get"},
        {"http homepage passes to the download", "Setup.app", "http://example.com",
         "https://cdn.example.com/a.pkg", "https://cdn.example.com/a.pkg"},
        {"scheme in capitals", "Setup.app", "HTTPS://Example.com/get", std::nullopt,
         "https://example.com/get"},
        {"a relative address", "Setup.app", "/download", std::nullopt, std::nullopt},
        {"neither qualifies", "Setup.app", "ftp://example.com", "not an address", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto package = packageRecordSample(HomebrewPackage::Kind::cask);
        package.manualInstaller = c.manualInstaller;
        package.homepage = c.homepage;
        package.downloadURL = c.download;
        const auto found = package.manualInstallerDownload();
        EXPECT_EQ(found ? std::optional(found->string()) : std::nullopt, c.expected);
    }
}

TEST(HomebrewPackageVerdicts, SentencesForACopyThatContradictsTheRecord) {
    // Recorded 1.0 and 1.2, offering 1.3,400; its application is Viewer.
    auto manual = packageRecordSample(HomebrewPackage::Kind::cask);
    manual.manualInstaller = "Viewer Installer.app";
    EXPECT_EQ(manual.manualInstallerVerdict(),
              "Homebrew only keeps Viewer's installer, Viewer Installer.app, and cannot update it. "
              "If Viewer is on this Mac, update it from inside the app, or open the download page "
              "to install 1.3.");
    EXPECT_EQ(manual.manualInstallerVersionLine(),
              "Installer only (Viewer Installer.app); Homebrew records 1.0, 1.2, the cask offers "
              "1.3");
    manual.appOnDisk = HomebrewPackage::AppOnDisk::present;
    manual.appPaths.reset();  // named by the package without an application path
    EXPECT_EQ(manual.manualInstallerVerdict(),
              "Homebrew cannot update viewer: its cask only downloads Viewer Installer.app for you "
              "to run. Update from inside viewer, or open the download page to install 1.3.");
    auto settled = manual;
    settled.currentOnDisk = "1.3";
    EXPECT_EQ(settled.manualInstallerVerdict(), std::nullopt);
    EXPECT_TRUE(settled.manualInstallerVersionLine());
    settled.isOutdated = false;
    settled.currentOnDisk.reset();
    EXPECT_EQ(settled.manualInstallerVerdict(), std::nullopt);
    EXPECT_EQ(settled.manualInstallerVersionLine(),
              "Installer only (Viewer Installer.app); Homebrew records 1.0, 1.2");

    auto other = packageRecordSample(HomebrewPackage::Kind::cask);
    EXPECT_EQ(other.otherAppVerdict(), std::nullopt);
    EXPECT_EQ(other.otherChannelVerdict(), std::nullopt);
    other.otherAppOnDisk = "Reader";
    EXPECT_EQ(
        other.otherAppVerdict(),
        "The app where Homebrew installed viewer is now Reader, which this cask does not "
        "install. brew upgrade --cask viewer would replace it with 1.3,400, so Quellmark does "
        "not offer it as an update.");
    EXPECT_EQ(other.otherAppVersionLine(),
              "Another app is in its place (Reader); Homebrew's record says 1.0, 1.2");

    auto channel = packageRecordSample(HomebrewPackage::Kind::cask);
    channel.otherChannelOnDisk = "aurora";
    EXPECT_EQ(channel.otherChannelVerdict(),
              "The app on disk is on the Developer Edition channel, which viewer does not "
              "install. brew upgrade --cask viewer would replace it with 1.3,400 from the cask's "
              "own channel, so Quellmark does not offer it as an update.");
    EXPECT_EQ(channel.otherChannelVersionLine(),
              "Developer Edition channel on disk, which this cask does not install; Homebrew's "
              "record says 1.0, 1.2");
    channel.otherChannelOnDisk = "canary";
    EXPECT_EQ(channel.otherChannelVersionLine(),
              "canary channel on disk, which this cask does not install; Homebrew's record says "
              "1.0, 1.2");

    auto ahead = packageRecordSample(HomebrewPackage::Kind::cask);
    ahead.versionOnDisk = "1.2.5";
    EXPECT_EQ(ahead.versionOnDiskLine(), "1.2.5 on disk \u2192 1.3; Homebrew records 1.0, 1.2");
    EXPECT_EQ(ahead.versionOnDiskVerdict(),
              "The app on disk reports 1.2.5, while Homebrew's record still says 1.0, 1.2. The "
              "cask offers 1.3,400. Review its impact before updating.");
    ahead.isOutdated = false;  // no longer needs an update
    EXPECT_EQ(ahead.versionOnDiskLine(), std::nullopt);
    EXPECT_EQ(ahead.versionOnDiskVerdict(), std::nullopt);
}

}  // namespace
}  // namespace quellmark
