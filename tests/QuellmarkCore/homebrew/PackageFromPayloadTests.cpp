// Package records from Homebrew's installed-package document: the formula mapping, when a cask is
// outdated, where its app is and what the copy says (readers injected), and the package order.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/homebrew/PackageFromPayload.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/FakeMacTools.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using quellmark::testing::TempDir;
using AppOnDisk = HomebrewPackage::AppOnDisk;

// A machine answered from tables: bundles with versions, files that exist, receipts.
struct BuilderDisk {
    std::map<fs::path, CaskOnDisk::BundleVersions> versions;
    std::map<fs::path, std::string> identifiers;
    std::set<fs::path> existing;
    std::map<std::string, std::vector<fs::path>> receipts;
    std::map<fs::path, bool> ownedByOther;
    mutable std::vector<std::string> patternsAsked;

    PackageFromPayload::Readers readers() const {
        PackageFromPayload::Readers r;
        r.bundleVersionsOnDisk =
            [this](const fs::path& url) -> std::optional<CaskOnDisk::BundleVersions> {
            const auto found = versions.find(url);
            return found == versions.end() ? std::nullopt : std::optional(found->second);
        };
        r.bundleIdentifierOnDisk = [this](const fs::path& url) -> std::optional<std::string> {
            const auto found = identifiers.find(url);
            return found == identifiers.end() ? std::nullopt : std::optional(found->second);
        };
        r.buildIDOnDisk = [](const fs::path&) { return std::nullopt; };
        r.channelOnDisk = [](const fs::path&) { return std::nullopt; };
        r.languageOnDisk = [](const fs::path&) { return std::nullopt; };
        r.recordedVersionOnDisk = [](const fs::path&) { return std::nullopt; };
        r.appExists = [this](const fs::path& url) { return existing.contains(url); };
        r.receiptApps = [this](std::string_view pattern) {
            patternsAsked.emplace_back(pattern);
            const auto found = receipts.find(std::string(pattern));
            return found == receipts.end() ? std::vector<fs::path>{} : found->second;
        };
        r.ownedByAnotherUser = [this](const fs::path& url) -> std::optional<bool> {
            const auto found = ownedByOther.find(url);
            return found == ownedByOther.end() ? std::nullopt : std::optional(found->second);
        };
        return r;
    }
};

class PackageBuilder : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path root = fs::canonical(dir.path());
    BuilderDisk disk;
    PackageBuilder() { paths::setRootForTesting(root); }
    ~PackageBuilder() override { paths::setRootForTesting(std::nullopt); }

    HomebrewPackage caskFrom(const std::string& json) {
        const auto payload = InfoPayload::decode(R"({"formulae": [], "casks": [)" + json + "]}");
        return PackageFromPayload::cask(payload.casks.at(0), disk.readers(), {});
    }
};

TEST_F(PackageBuilder, FormulaMapsFieldByField) {
    const auto payload = InfoPayload::decode(R"({"casks": [], "formulae": [
        {"name": "a", "full_name": "a", "versions": {"stable": "1.0"}},
        {"name": "b", "full_name": "acme/tools/b", "tap": "acme/tools",
         "versions": {"stable": "2.1"}, "revision": 1, "outdated": true, "pinned": true,
         "installed": [{"version": "2.0", "installed_on_request": false},
                       {"version": "2.1", "installed_on_request": true}],
         "dependencies": ["a"], "service": {"run": "x"}, "deprecated": false}]})");
    const auto bare = PackageFromPayload::formula(payload.formulae[0], std::nullopt);
    EXPECT_EQ(bare.kind, HomebrewPackage::Kind::formula);
    EXPECT_TRUE(bare.installedVersions.empty());
    EXPECT_FALSE(bare.installedOnRequest);
    EXPECT_EQ(bare.appPaths, std::vector<std::string>{});
    EXPECT_EQ(bare.dependencies, std::nullopt);
    EXPECT_EQ(bare.hasService, false);
    EXPECT_EQ(bare.tap, "");
    EXPECT_EQ(bare.isDeprecated, std::nullopt);

    const auto full = PackageFromPayload::formula(payload.formulae[1], true);
    EXPECT_EQ(full.id(), "formula:acme/tools/b");
    EXPECT_EQ(full.availableVersion, "2.1_1");
    EXPECT_EQ(full.installedVersions, (std::vector<std::string>{"2.0", "2.1"}));
    EXPECT_TRUE(full.installedOnRequest);
    EXPECT_TRUE(full.isOutdated);
    EXPECT_TRUE(full.isPinned);
    EXPECT_EQ(full.hasService, true);
    EXPECT_EQ(full.bottleAvailable, true);
    EXPECT_EQ(full.isDeprecated, false);
    EXPECT_EQ(full.needsAdministrator, std::nullopt);
}

TEST_F(PackageBuilder, WhenACaskIsOutdated) {
    struct Case {
        std::string fields;
        bool outdated;
    };
    const std::vector<Case> cases = {
        {R"("version": "2.0", "installed": "1.0", "outdated": false)", true},
        {R"("version": "1.0,101", "installed": "1.0,100")", true},
        {R"("version": "1.0", "installed": "1.0")", false},
        {R"("version": "latest", "installed": "latest")", false},
        {R"("version": "latest", "installed": "latest", "outdated": true)", true},
        {R"("version": "2.0", "installed": "unknown")", false},
        {R"("version": "2.0", "installed": ["1.0", "2.0"])", false},
        {R"("version": "2.0")", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        EXPECT_EQ(caskFrom(R"({"token": "t", "full_token": "t", )" + c.fields + "}").isOutdated,
                  c.outdated);
    }
}

TEST_F(PackageBuilder, CaskPlainFieldsAndNoVerdictsWhenCurrent) {
    disk.versions[root / "Applications/Editor.app"] = {"9.0", std::nullopt};
    const auto package = caskFrom(R"({"token": "editor", "full_token": "editor",
        "version": "2.0", "installed": "2.0", "sha256": "no_check", "url": "https://e.example/e.dmg",
        "depends_on": {"formula": ["a"], "cask": ["b"]},
        "artifacts": [{"app": ["Editor.app"]}]})");
    EXPECT_FALSE(package.isOutdated);
    EXPECT_TRUE(package.installedOnRequest);
    EXPECT_EQ(package.sha256, std::nullopt);
    EXPECT_EQ(package.downloadURL, "https://e.example/e.dmg");
    EXPECT_EQ(package.dependencies, (std::vector<std::string>{"a", "cask:b"}));
    EXPECT_EQ(package.appOnDisk, std::nullopt);
    EXPECT_EQ(package.currentOnDisk, std::nullopt);
    EXPECT_EQ(package.versionOnDisk, std::nullopt);
    EXPECT_EQ(package.otherAppOnDisk, std::nullopt);
    const fs::path home = paths::home();
    EXPECT_EQ(package.appPaths,
              (std::vector<std::string>{(root / "Applications/Editor.app").string(),
                                        (home / "Applications/Editor.app").string(),
                                        (root / "Applications/Utilities/Editor.app").string()}));
    EXPECT_EQ(package.needsAdministrator, false);
    EXPECT_EQ(package.installsPackage, false);
    EXPECT_EQ(package.hasService, false);
    EXPECT_EQ(package.bottleAvailable, std::nullopt);

    const auto noArtifacts = caskFrom(R"({"token": "x", "full_token": "x"})");
    EXPECT_EQ(noArtifacts.needsAdministrator, std::nullopt);
    EXPECT_EQ(noArtifacts.dependencies, std::vector<std::string>{});
}

TEST_F(PackageBuilder, WhereAnOutdatedCasksAppIs) {
    const std::string outdated =
        R"("token": "foo", "full_token": "foo", "version": "2.0", "installed": "1.0")";
    // Named only by file: in none of the standard folders, so not known to be gone.
    EXPECT_EQ(caskFrom("{" + outdated + R"(, "artifacts": [{"app": ["Foo.app"]}]})").appOnDisk,
              std::nullopt);
    EXPECT_EQ(caskFrom("{" + outdated +
                       R"(, "artifacts": [{"app": [{"target": "/Applications/Foo.app"}]}]})")
                  .appOnDisk,
              AppOnDisk::missing);
    EXPECT_EQ(caskFrom("{" + outdated + R"(, "artifacts": [{"pkg": "Foo.pkg",
                        "uninstall": [{"pkgutil": "com.foo.pkg"}]}]})")
                  .appOnDisk,
              AppOnDisk::unlocated);
    EXPECT_EQ(disk.patternsAsked, std::vector<std::string>{"com.foo.pkg"});

    // A receipt places the app; the copy there is newer than Homebrew's latest.
    const fs::path placed = root / "Applications/Foo Suite/Foo.app";
    disk.receipts["com.foo.pkg"] = {placed};
    disk.versions[placed] = {"2.5", "250"};
    const auto package = caskFrom("{" + outdated + R"(, "artifacts": [{"pkg": "Foo.pkg",
        "uninstall": [{"pkgutil": "com.foo.pkg"}]}, {"installer": [{"manual": "Setup.app"}]}]})");
    EXPECT_EQ(package.appOnDisk, AppOnDisk::present);
    EXPECT_EQ(package.currentOnDisk, "2.5");
    EXPECT_EQ(package.versionOnDisk, std::nullopt);
    EXPECT_EQ(package.installsPackage, true);
    EXPECT_EQ(package.needsAdministrator, true);
    EXPECT_EQ(package.manualInstaller, "Setup.app");
    ASSERT_TRUE(package.appPaths);
    EXPECT_EQ(package.appPaths->front(), placed.string());

    // An older-looking copy that still moved past Homebrew's record.
    disk.existing.insert(root / "Applications/Bar.app");
    disk.versions[root / "Applications/Bar.app"] = {"1.5", std::nullopt};
    const auto moved = caskFrom(R"({"token": "bar", "full_token": "bar", "version": "2.0",
        "installed": "1.0", "artifacts": [{"app": ["Bar.app"]}]})");
    EXPECT_EQ(moved.appOnDisk, AppOnDisk::present);
    EXPECT_EQ(moved.currentOnDisk, std::nullopt);
    EXPECT_EQ(moved.versionOnDisk, "1.5");
}

TEST_F(PackageBuilder, AnotherUsersAppNeedsAnAdministrator) {
    disk.ownedByOther[root / "Applications/Foo.app"] = true;
    const auto package = caskFrom(R"({"token": "foo", "full_token": "foo", "version": "1.0",
        "installed": "1.0", "artifacts": [{"app": ["Foo.app"]}]})");
    EXPECT_EQ(package.needsAdministrator, true);
}

TEST_F(PackageBuilder, PackagesAreOrderedById) {
    const auto packages = PackageFromPayload::packages(
        R"({"formulae": [
              {"name": "c", "full_name": "c", "versions": {}},
              {"name": "a", "full_name": "zeta/tap/a", "versions": {}},
              {"name": "a", "full_name": "a", "versions": {},
               "bottle": {"stable": {"files": {"all": {"cellar": "/opt/homebrew/Cellar"}}}}}],
            "casks": [{"token": "b", "full_token": "b"}, {"token": "a", "full_token": "a"}]})",
        fs::path("/opt/homebrew/bin/brew"), std::string("sonoma"), disk.readers(), {});
    std::vector<std::string> ids;
    for (const auto& package : packages) {
        ids.push_back(package.id());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"cask:a", "cask:b", "formula:a", "formula:c",
                                             "formula:zeta/tap/a"}));
    EXPECT_EQ(packages[2].bottleAvailable, true);
    EXPECT_EQ(packages[3].bottleAvailable, std::nullopt);

    EXPECT_TRUE(PackageFromPayload::packages(R"({"formulae": [], "casks": []})", std::nullopt,
                                             std::nullopt, disk.readers(), {})
                    .empty());
    EXPECT_THROW(PackageFromPayload::packages(R"({"formulae": [{"name": "a", "versions": {}}],
                                                 "casks": []})",
                                              std::nullopt, std::nullopt, disk.readers(), {}),
                 JsonDecodeError);
}

}  // namespace
}  // namespace quellmark

namespace quellmark {
namespace {

const std::string kInventoryDocument = R"({"formulae": [
    {"name": "wget", "full_name": "wget", "versions": {"stable": "1.24"}, "installed": [{"version": "1.24"}]}],
  "casks": [{"token": "editor", "full_token": "editor", "version": "2.0", "installed": "1.0",
             "artifacts": [{"app": ["Editor.app"]}, {"zap": [{"trash": "~/Library/Preferences/com.acme.editor.plist"}]}]}]})";

TEST_F(PackageBuilder, InventoryOnTheLiveReadersOfAFixtureTree) {
    const auto bundle = testing::BundleBuilder("Editor")
                            .set("CFBundleIdentifier", "com.acme.editor")
                            .set("CFBundleShortVersionString", "2.1")
                            .format(testing::PlistFormat::binary)
                            .build(root / "Applications");
    HomebrewInventory::BundleVersionRules rules;
    rules.marketingVersion = [](const plist::Dictionary& info) -> std::optional<std::string> {
        const auto found = info.find("CFBundleShortVersionString");
        return found == info.end() || !found->second.as<std::string>()
                   ? std::nullopt
                   : std::optional(*found->second.as<std::string>());
    };
    testing::FakeMacTools mac(root);
    const auto readers = PackageFromPayload::liveReaders(rules, mac.tools());
    const Date at = Date{} + std::chrono::seconds(1'000'000);
    const auto inventory =
        PackageFromPayload::inventory(kInventoryDocument, at, fs::path("/opt/homebrew/bin/brew"),
                                      std::string("sonoma"), readers, {});
    EXPECT_EQ(inventory.capturedAt, at);
    EXPECT_EQ(inventory.executable, fs::path("/opt/homebrew/bin/brew"));
    const auto* packages = &inventory.packages;
    ASSERT_EQ(packages->size(), 2u);
    const auto& editor = packages->at(0);
    EXPECT_EQ(editor.id(), "cask:editor");
    EXPECT_EQ(editor.appOnDisk, HomebrewPackage::AppOnDisk::present);
    EXPECT_EQ(editor.currentOnDisk, "2.1");
    EXPECT_EQ(editor.needsAdministrator, false);
    EXPECT_EQ(packages->at(1).id(), "formula:wget");
    EXPECT_TRUE(mac.calls(MacTool::pkgutil).empty());
    EXPECT_EQ(readers.bundleIdentifierOnDisk(bundle), "com.acme.editor");
    EXPECT_EQ(readers.appExists(bundle), true);
    EXPECT_EQ(readers.appExists(root / "Applications/Gone.app"), false);
}

TEST_F(PackageBuilder, InventoryRecordEqualityAndStoredForm) {
    const Date at = Date{} + std::chrono::seconds(700'000'000);
    const auto readers = disk.readers();
    const auto first = PackageFromPayload::inventory(kInventoryDocument, at, std::nullopt,
                                                     std::string("sonoma"), readers, {});
    const auto again = PackageFromPayload::inventory(kInventoryDocument, at, std::nullopt,
                                                     std::string("sonoma"), readers, {});
    const auto later =
        PackageFromPayload::inventory(kInventoryDocument, at + std::chrono::seconds(1),
                                      std::nullopt, std::string("sonoma"), readers, {});
    EXPECT_EQ(first, again);
    EXPECT_NE(first, later);
    EXPECT_FALSE(nlohmann::json(first).contains("executable"));
    EXPECT_EQ(first.executable, std::nullopt);
    EXPECT_EQ(nlohmann::json::parse(nlohmann::json(first).dump()).get<HomebrewInventory>(), first);

    const HomebrewInventory empty(at, fs::path("/usr/local/bin/brew"), {});
    EXPECT_EQ(nlohmann::json(empty)["executable"], "file:///usr/local/bin/brew");
    EXPECT_EQ(nlohmann::json(empty).get<HomebrewInventory>(), empty);
}

}  // namespace
}  // namespace quellmark
