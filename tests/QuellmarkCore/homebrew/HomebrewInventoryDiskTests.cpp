// Where a cask's applications may be, what their bundles say (XML and binary Info.plist files in a
// real tree), and which applications installer-package receipts placed, through a fake pkgutil.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/homebrew/HomebrewInventory.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/FakeMacTools.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using quellmark::testing::BundleBuilder;
using quellmark::testing::FakeMacTools;
using quellmark::testing::PlistFormat;
using quellmark::testing::TempDir;
using DiskEntry = HomebrewInventory::AppEntry;

// The scanner's rules stand above this area; these stand-ins read the plain keys.
HomebrewInventory::BundleVersionRules diskTestRules() {
    HomebrewInventory::BundleVersionRules rules;
    rules.marketingVersion = [](const plist::Dictionary& info) -> std::optional<std::string> {
        const auto found = info.find("CFBundleShortVersionString");
        if (found == info.end() || found->second.as<std::string>() == nullptr) {
            return std::nullopt;
        }
        return *found->second.as<std::string>();
    };
    rules.install4jVersion = [](const fs::path& bundle,
                                const plist::Dictionary& info) -> std::optional<std::string> {
        if (!info.contains("Install4j")) {
            return std::nullopt;
        }
        return "i4j:" + bundle.filename().string();
    };
    return rules;
}

class CaskDisk : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path root = fs::canonical(dir.path());
    CaskDisk() { paths::setRootForTesting(root); }
    ~CaskDisk() override { paths::setRootForTesting(std::nullopt); }
};

TEST_F(CaskDisk, AppsToReadFallBackToDisplayNames) {
    InfoPayload::Cask cask;
    cask.name = std::vector<std::string>{"Foo", "Bar.app", "  ", "Baz.APP"};
    EXPECT_EQ(
        HomebrewInventory::appsToRead(cask),
        (std::vector<DiskEntry>{
            {"Foo.app", std::nullopt}, {"Bar.app", std::nullopt}, {"Baz.APP.app", std::nullopt}}));

    InfoPayload::Cask::Artifact first;
    first.apps = {{"A.app", std::nullopt}};
    InfoPayload::Cask::Artifact second;
    second.apps = {{"B.app", "/Applications/B.app"}, {"A.app", std::nullopt}};
    cask.artifacts = std::vector{first, InfoPayload::Cask::Artifact{}, second};
    EXPECT_EQ(
        HomebrewInventory::appsToRead(cask),
        (std::vector<DiskEntry>{
            {"A.app", std::nullopt}, {"B.app", "/Applications/B.app"}, {"A.app", std::nullopt}}));
    EXPECT_TRUE(HomebrewInventory::appsToRead(InfoPayload::Cask{}).empty());
}

TEST_F(CaskDisk, LocationsOfAppEntries) {
    const fs::path home = paths::home();
    ASSERT_TRUE(home.string().starts_with(root.string()));
    const std::vector<DiskEntry> entries = {{"Sub/Foo.app", "~/Applications/Foo.app"},
                                            {"Bar.app", "/Applications/Tools/Bar.app"},
                                            {"Rel.app", "Rel.app"},
                                            {"", std::nullopt}};
    EXPECT_EQ(HomebrewInventory::appLocations(entries),
              (std::vector<fs::path>{
                  home / "Applications/Foo.app", root / "Applications/Foo.app",
                  home / "Applications/Foo.app", root / "Applications/Utilities/Foo.app",
                  root / "Applications/Tools/Bar.app", root / "Applications/Bar.app",
                  home / "Applications/Bar.app", root / "Applications/Utilities/Bar.app",
                  root / "Applications/Rel.app", home / "Applications/Rel.app",
                  root / "Applications/Utilities/Rel.app"}));
    EXPECT_EQ(HomebrewInventory::namedLocations(entries),
              (std::vector<fs::path>{home / "Applications/Foo.app",
                                     root / "Applications/Tools/Bar.app"}));
}

TEST_F(CaskDisk, BundleVersionsAndIdentifierFromXmlAndBinaryPlists) {
    struct Case {
        std::string name;
        BundleBuilder bundle;
        std::optional<HomebrewInventory::BundleVersions> versions;
        std::optional<std::string> identifier;
    };
    const std::vector<Case> cases = {
        {"xml",
         BundleBuilder("Xml")
             .set("CFBundleShortVersionString", "2.1")
             .set("CFBundleVersion", " 210\t")
             .set("CFBundleIdentifier", "com.acme.xml "),
         HomebrewInventory::BundleVersions{"2.1", "210"}, "com.acme.xml"},
        {"binary",
         BundleBuilder("Binary")
             .format(PlistFormat::binary)
             .set("CFBundleShortVersionString", "3.0")
             .set("CFBundleIdentifier", "com.acme.binary"),
         HomebrewInventory::BundleVersions{"3.0", std::nullopt}, "com.acme.binary"},
        {"build of spaces",
         BundleBuilder("Spaces")
             .set("CFBundleShortVersionString", "1.0")
             .set("CFBundleVersion", "   ")
             .set("CFBundleIdentifier", "   "),
         HomebrewInventory::BundleVersions{"1.0", std::nullopt}, std::nullopt},
        {"no stated version",
         BundleBuilder("Unstated").set("CFBundleVersion", "5").set("CFBundleIdentifier", 5),
         std::nullopt, std::nullopt},
        {"no Info.plist", BundleBuilder("Bare").withoutInfo(), std::nullopt, std::nullopt},
    };
    const auto rules = diskTestRules();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bundle = c.bundle.build(root / "Applications");
        EXPECT_EQ(HomebrewInventory::bundleVersions(bundle, rules), c.versions);
        EXPECT_EQ(HomebrewInventory::shortVersion(bundle, rules),
                  c.versions ? std::optional(c.versions->shortVersion) : std::nullopt);
        EXPECT_EQ(HomebrewInventory::bundleIdentifier(bundle), c.identifier);
    }
    EXPECT_EQ(HomebrewInventory::bundleVersions(root / "Applications/Xml.app", {}), std::nullopt);
}

TEST_F(CaskDisk, RecordedVersionFallsBackToTheInstall4jRecord) {
    const auto rules = diskTestRules();
    const auto recorded = BundleBuilder("Tool")
                              .set("CFBundleIdentifier", "com.acme.tool")
                              .set("Install4j", true)
                              .build(root / "Applications");
    const auto plain = BundleBuilder("Plain")
                           .set("CFBundleIdentifier", "com.acme.plain")
                           .build(root / "Applications");
    const auto receipts = root / "var/db/receipts";
    EXPECT_EQ(HomebrewInventory::recordedVersion(recorded, receipts, root, rules), "i4j:Tool.app");
    EXPECT_EQ(HomebrewInventory::recordedVersion(plain, receipts, root, rules), std::nullopt);
    EXPECT_EQ(HomebrewInventory::recordedVersion(root / "Missing.app", receipts, root, rules),
              std::nullopt);
}

TEST_F(CaskDisk, ReceiptAppsThroughPkgutil) {
    FakeMacTools mac(root);
    mac.receipt({.identifier = "com.acme.editor.app",
                 .installLocation = "/",
                 .directories = {"Applications", "Applications/Foo.app",
                                 "Applications/Foo.app/Contents/Library/Helper.app"},
                 .files = {"Applications/._Foo.app", "Applications/Foo.app/Contents/Info.plist"}})
        .receipt({.identifier = "com.acme.editor.extras",
                  .installLocation = "/",
                  .directories = {"Applications/Foo.app", "Applications/Extras/Bar.app/"}})
        .receipt({.identifier = "com.acme.data",
                  .volume = "/Volumes/Data",
                  .installLocation = "Applications",
                  .files = {"Foo.app"}})
        .receipt({.identifier = "com.acme.plain",
                  .installLocation = "Applications",
                  .files = {"./Sub/../Plain.app"}});
    const auto tools = mac.tools();

    EXPECT_EQ(HomebrewInventory::receiptApps("com\\.acme\\.editor\\..*", tools),
              (std::vector<fs::path>{root / "Applications/Foo.app",
                                     root / "Applications/Extras/Bar.app"}));
    EXPECT_EQ(mac.calls(MacTool::pkgutil).size(), 1u + 2u * 2u);
    EXPECT_EQ(HomebrewInventory::receiptApps("com\\.acme\\.data", tools),
              std::vector<fs::path>{root / "Volumes/Data/Applications/Foo.app"});
    EXPECT_EQ(HomebrewInventory::receiptApps("com\\.acme\\.plain", tools),
              std::vector<fs::path>{root / "Applications/Plain.app"});
    EXPECT_TRUE(HomebrewInventory::receiptApps("org\\.other\\..*", tools).empty());
}

TEST_F(CaskDisk, ReceiptAppsSkipFailingRunsAndUnsafeIdentifiers) {
    std::vector<std::vector<std::string>> calls;
    const auto run =
        [&calls](const std::vector<std::string>& arguments) -> std::optional<std::string> {
        calls.push_back(arguments);
        if (arguments[0].starts_with("--pkgs=")) {
            return "\n -rf \n com.acme.bad \ncom.acme.good\n../x\n";
        }
        if (arguments[0] == "--pkg-info-plist") {
            if (arguments[1] == "com.acme.bad") {
                return "not a plist";
            }
            return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                   R"(<key>volume</key><integer>3</integer></dict></plist>)";
        }
        return std::string("Good.app\n");
    };
    EXPECT_EQ(HomebrewInventory::receiptApps("com.acme.*", run),
              std::vector<fs::path>{root / "Good.app"});
    EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{{"--pkgs=com.acme.*"},
                                                            {"--pkg-info-plist", "com.acme.bad"},
                                                            {"--pkg-info-plist", "com.acme.good"},
                                                            {"--files", "com.acme.good"}}));
    EXPECT_TRUE(HomebrewInventory::receiptApps("x", [](const std::vector<std::string>&) {
                    return std::nullopt;
                }).empty());

    FakeMacTools mac(root);
    mac.remove(MacTool::pkgutil);
    EXPECT_TRUE(HomebrewInventory::receiptApps("x", mac.tools()).empty());
}

TEST_F(CaskDisk, OwnershipOfAFile) {
    const auto mine = dir.write("mine.txt", "x");
    EXPECT_EQ(HomebrewInventory::ownedByAnotherUser(mine), false);
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    ASSERT_EQ(::lchown(mine.c_str(), 4242, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(HomebrewInventory::ownedByAnotherUser(mine), true);
    EXPECT_EQ(HomebrewInventory::ownedByAnotherUser(root / "missing"), std::nullopt);
    // A link is judged by itself, not by what it points to.
    fs::create_symlink(mine, root / "link");
    EXPECT_EQ(HomebrewInventory::ownedByAnotherUser(root / "link"), false);
}

}  // namespace
}  // namespace quellmark
