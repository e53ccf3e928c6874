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

}  // namespace
}  // namespace quellmark
