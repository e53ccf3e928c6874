// Reading fixture bundles into installed applications: identity, version chain, receipts,
// signatures (real Mach-O signatures made with a test CA), wrapped iPhone apps, Steam shortcuts,
// development builds, the updater fingerprint and extended attributes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "QuellmarkCore/install/FinderTags.hpp"
#include "QuellmarkCore/platform/ExtendedAttributes.hpp"
#include "QuellmarkCore/scanning/AppScanner.hpp"
#include "QuellmarkCore/scanning/BundleReading.hpp"
#include "QuellmarkCore/scanning/StoreReceipt.hpp"
#include "QuellmarkCore/scanning/UpdaterFingerprint.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/CodeSigningFixtures.hpp"
#include "tests/support/MachOBuilder.hpp"
#include "tests/support/PlistValue.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using namespace quellmark::testing;
using Path = std::filesystem::path;

constexpr std::int32_t kArm64 = 0x0100000C;

// Probes answering from the real signature reader with the test chains' roots as Apple's
// anchors, and a memo of the test's own; every probe call is counted by name.
struct CountingProbes {
    explicit CountingProbes(std::vector<Path> anchors) : reader(std::move(anchors)) {}
    StaticCodeSignatureReader reader;
    StoreReceipt::IdentityMemo memo;
    std::map<std::string, int> calls;
    std::optional<std::string> packageVersion;

    AppScanner::SigningProbes probes() {
        AppScanner::SigningProbes p;
        p.signedForDirectDistribution = [this](const Path& b) {
            ++calls["direct"];
            return StoreReceipt::isSignedForDirectDistribution(b, reader);
        };
        p.signedByTestFlight = [this](const Path& b) {
            ++calls["testflight"];
            return StoreReceipt::isSignedByTestFlight(b, reader);
        };
        p.signedForDevelopment = [this](const Path& b) {
            return StoreReceipt::isSignedForDevelopment(b, reader, memo);
        };
        p.developmentTeam = [this](const Path& b) {
            return StoreReceipt::developmentTeam(b, reader, memo);
        };
        p.hasNoSigningIdentity = [this](const Path& b) {
            ++calls["noIdentity"];
            return StoreReceipt::hasNoSigningIdentity(b, reader, memo);
        };
        p.packageReceiptVersion = [this](std::string_view, const Path&) { return packageVersion; };
        return p;
    }
};

class AppScannerRead : public ::testing::Test {
  protected:
    TempDir dir;
    SigningChain developerID{{kDeveloperIdIntermediateMarker}, {kDeveloperIdLeafMarker}};
    SigningChain development{{}, {kDevelopmentLeafMarker}};
    SigningChain testFlight{{}, {kTestFlightLeafMarker}};
    SigningChain plain{{}, {}};  // signed, but with no marker the checks look for
    CountingProbes fake{
        {developerID.rootFile(), development.rootFile(), testFlight.rootFile(), plain.rootFile()}};

    std::optional<InstalledApp> read(const Path& bundle) {
        return AppScanner::readBundle(bundle, dir / "Support", kArm64, fake.probes());
    }
    std::string storeReceipt(std::int64_t id) const {
        return developerID.signEmbedding(der(0x31, receiptAttribute(16, derInteger(id))));
    }
    static BundleBuilder signedApp(const std::string& name, const std::string& blob) {
        return BundleBuilder(name)
            .set("CFBundleIdentifier", "com.example." + name)
            .set("CFBundleExecutable", name)
            .executable(name, signedExecutable(blob));
    }
};

TEST_F(AppScannerRead, ReadsEveryFieldOfAPlainBundleInEitherPlistForm) {
    for (auto format : {PlistFormat::xml, PlistFormat::binary}) {
        const std::string name = format == PlistFormat::xml ? "Xml" : "Binary";
        const auto bundle =
            BundleBuilder(name)
                .format(format)
                .set("CFBundleIdentifier", "com.example.plain")
                .set("CFBundleName", "  ")
                .set("CFBundleDisplayName", "Plain Display")
                .set("CFBundleShortVersionString", "2.5.1")
                .set("CFBundleVersion", "2501")
                .set("SUFeedURL", "  \"https://example.com/appcast.xml\"  ")
                .set("SUPublicEDKey", "KEY=")
                .set("PartNumber", std::string("  ABC-1 \n"))
                .set("SensitiveCompanyInternalApp", true)
                .file("Contents/Resources/application.ini", "[App]\nBuildID=20240101123456\n")
                .build(dir / "Applications/Setapp");
        ASSERT_TRUE(xattr::set(bundle, UpdaterFingerprint::kWhereFromsAttribute, "x"));
        const auto app = read(bundle);
        ASSERT_TRUE(app) << name;
        EXPECT_EQ(app->id, "com.example.plain");
        EXPECT_EQ(app->bundleID, "com.example.plain");
        EXPECT_EQ(app->name, "Plain Display");
        EXPECT_EQ(app->path.filePath(), bundle);
        EXPECT_EQ(app->shortVersion, "2.5.1");
        EXPECT_EQ(app->buildVersion, "2501");
        EXPECT_EQ(app->sparkleFeedURL, Url::parse("https://example.com/appcast.xml"));
        EXPECT_EQ(app->sparklePublicEDKey, "KEY=");
        EXPECT_FALSE(app->hasMASReceipt);
        EXPECT_TRUE(app->isSetappManaged);
        EXPECT_FALSE(app->isTestFlightBuild);
        EXPECT_EQ(app->partNumber, "ABC-1");
        EXPECT_EQ(app->geckoBuildID, "20240101123456");
        EXPECT_EQ(app->finderName, name);
        EXPECT_FALSE(app->versionReadFromBuild);
        EXPECT_EQ(app->mechanism, UpdaterMechanism::none);
        EXPECT_TRUE(app->hasOrigin);
        EXPECT_TRUE(app->isCompanyInternal);
        EXPECT_FALSE(app->isDevelopmentBuild);
        // The placeholder script executable is no Mach-O: unsigned but unreadable, so `other`.
        EXPECT_FALSE(app->hasNoSigningIdentity);
        EXPECT_TRUE(app->finderTags.empty());
    }
}

TEST_F(AppScannerRead, ReceiptsSignaturesAndDevelopmentBuilds) {
    struct Row {
        const char* name;
        BundleBuilder builder;
        Path parent;
        bool hasMASReceipt;
        std::optional<std::int64_t> storeReleaseID;
        bool isTestFlightBuild;
        bool isDevelopmentBuild;
        bool hasNoSigningIdentity;
        UpdaterMechanism mechanism;
        int noIdentityCalls;
    };
    const Path apps = dir / "Applications";
    std::vector<Row> rows = {
        {"app store copy shipping sparkle",
         signedApp("Store", codeSignatureBlob(CodeSignatureSpec().withTeam("T").signedBy(plain)))
             .receipt(storeReceipt(42))
             .file("Contents/Frameworks/Sparkle.framework/Sparkle", "x"),
         apps, true, 42, false, false, false, UpdaterMechanism::mas, 0},
        {"developer id with a receipt",
         signedApp("DevID",
                   codeSignatureBlob(CodeSignatureSpec().withTeam("T").signedBy(developerID)))
             .receipt(storeReceipt(42)),
         apps, false, std::nullopt, false, false, false, UpdaterMechanism::none, 1},
        {"testflight signature",
         signedApp("Flight",
                   codeSignatureBlob(CodeSignatureSpec().withTeam("T").signedBy(testFlight)))
             .receipt(storeReceipt(7)),
         apps, true, 7, true, false, false, UpdaterMechanism::mas, 0},
        {"beta profile",
         signedApp("Beta", codeSignatureBlob(CodeSignatureSpec().withTeam("T").signedBy(plain)))
             .receipt(storeReceipt(8))
             .file("Contents/embedded.provisionprofile",
                   "\x30\x82junk<key>beta-reports-active</key><true/>"),
         apps, true, 8, true, false, false, UpdaterMechanism::mas, 0},
        {"beta profile without a receipt",
         signedApp("NoReceipt",
                   codeSignatureBlob(CodeSignatureSpec().withTeam("T").signedBy(plain)))
             .file("Contents/embedded.provisionprofile", "<key>beta-reports-active</key>"),
         apps, false, std::nullopt, false, false, false, UpdaterMechanism::none, 1},
        {"development signature",
         signedApp("Dev",
                   codeSignatureBlob(CodeSignatureSpec().withTeam("DEV1").signedBy(development))),
         apps, false, std::nullopt, false, true, false, UpdaterMechanism::none, 1},
        {"broken development signature",
         signedApp("Broken",
                   codeSignatureBlob(
                       CodeSignatureSpec().withTeam("DEV1").signedBy(development).corrupted())),
         apps, false, std::nullopt, false, false, false, UpdaterMechanism::none, 1},
        {"ad hoc", signedApp("AdHoc", codeSignatureBlob(CodeSignatureSpec().withFlags(0x2))), apps,
         false, std::nullopt, false, false, true, UpdaterMechanism::none, 1},
        {"unsigned in a build folder", signedApp("Built", ""),
         dir / "DerivedData/App/Build/Products/Debug", false, std::nullopt, false, true, true,
         UpdaterMechanism::none, 1},
    };
    for (const auto& row : rows) {
        fake.calls.clear();
        const auto app = read(row.builder.build(row.parent));
        ASSERT_TRUE(app) << row.name;
        EXPECT_EQ(app->hasMASReceipt, row.hasMASReceipt) << row.name;
        EXPECT_EQ(app->storeReleaseID, row.storeReleaseID) << row.name;
        EXPECT_EQ(app->isTestFlightBuild, row.isTestFlightBuild) << row.name;
        EXPECT_EQ(app->isDevelopmentBuild, row.isDevelopmentBuild) << row.name;
        EXPECT_EQ(app->hasNoSigningIdentity, row.hasNoSigningIdentity) << row.name;
        EXPECT_EQ(app->mechanism, row.mechanism) << row.name;
        EXPECT_EQ(fake.calls["noIdentity"], row.noIdentityCalls) << row.name;
    }
}

TEST_F(AppScannerRead, WrappedIPhoneApp) {
    const auto bundle = BundleBuilder("Game")
                            .withoutInfo()
                            .withoutExecutable()
                            .file("Wrapper/iTunesMetadata.plist", "meta")
                            .build(dir.path());
    writePlistFile(bundle / "Wrapper/Game.app/Info.plist",
                   PlistValue::Dict{{"CFBundleIdentifier", "com.example.game"},
                                    {"CFBundleShortVersionString", "3.1"},
                                    {"CFBundleVersion", "31"}});
    std::filesystem::create_symlink("Wrapper/Game.app", bundle / "WrappedBundle");

    EXPECT_TRUE(AppScanner::isWrappedApp(bundle));
    EXPECT_EQ(AppScanner::wrappedBundle(bundle), (bundle / "Wrapper/Game.app").lexically_normal());
    const auto app = read(bundle);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleID, "com.example.game");
    EXPECT_EQ(app->shortVersion, "3.1");
    EXPECT_TRUE(app->hasMASReceipt);
    EXPECT_EQ(app->storeReleaseID, std::nullopt);
    EXPECT_FALSE(app->hasNoSigningIdentity);
    EXPECT_EQ(app->mechanism, UpdaterMechanism::mas);
    EXPECT_EQ(fake.calls["direct"], 0);
    EXPECT_EQ(fake.calls["noIdentity"], 0);
    EXPECT_EQ(fake.calls["testflight"], 1);

    // Without the link, the first ".app" of the Wrapper folder in text order is taken.
    std::filesystem::remove(bundle / "WrappedBundle");
    std::filesystem::create_directories(bundle / "Wrapper/Other.app");
    EXPECT_EQ(AppScanner::wrappedBundle(bundle), bundle / "Wrapper/Game.app");
    // No Info.plist anywhere: no reading at all.
    EXPECT_FALSE(read(BundleBuilder("Empty").withoutInfo().build(dir.path())));
}

TEST_F(AppScannerRead, SteamShortcutsAndUnidentifiedBundles) {
    const std::string script = "#!/bin/sh\nopen steam://rungameid/1234\n" + std::string(150, '#');
    const auto shortcut = BundleBuilder("Some Game")
                              .set("CFBundleIdentifier", "   ")
                              .set("CFBundleExecutable", "launch")
                              .executable("launch", script)
                              .build(dir / "small");
    EXPECT_FALSE(read(shortcut));

    const auto large = BundleBuilder("Some Game")
                           .set("CFBundleIdentifier", "   ")
                           .set("CFBundleExecutable", "launch")
                           .executable("launch", script + std::string(5000, '#'))
                           .build(dir / "large");
    const auto app = read(large);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleID, "quellmark.unidentified.some-game");
    EXPECT_EQ(app->id, app->bundleID);
    EXPECT_EQ(app->name, "Some Game");
    EXPECT_FALSE(read(BundleBuilder("NotDict")
                          .file("Contents/Info.plist", "<plist><array/></plist>")
                          .withoutInfo()
                          .build(dir.path())));
}

TEST_F(AppScannerRead, VersionChain) {
    struct Row {
        const char* name;
        std::optional<std::string> shortVersion;
        std::string build;
        std::optional<std::string> packageVersion;
        std::string expectedShort;
        bool readFromBuild;
    };
    const std::vector<Row> rows = {
        {"stated", "1.4", "140", std::nullopt, "1.4", false},
        {"empty stated, three-part build", "", "1.2.3", std::nullopt, "1.2.3", true},
        {"no stated, build with two parts", std::nullopt, "1.2", std::nullopt, "", false},
        {"no stated, build with a letter", std::nullopt, "1.2.a", std::nullopt, "", false},
        {"package receipt overrides", "", "1.2.3", "4.0", "4.0", false},
    };
    int index = 0;
    for (const auto& row : rows) {
        const std::string suffix = std::to_string(index++);
        auto builder = BundleBuilder("V" + suffix)
                           .set("CFBundleIdentifier", "com.example.v" + suffix)
                           .set("CFBundleVersion", row.build);
        if (row.shortVersion) {
            builder.set("CFBundleShortVersionString", *row.shortVersion);
        }
        fake.packageVersion = row.packageVersion;
        const auto app = read(builder.build(dir.path()));
        ASSERT_TRUE(app) << row.name;
        EXPECT_EQ(app->shortVersion, row.expectedShort) << row.name;
        EXPECT_EQ(app->buildVersion, row.build) << row.name;
        EXPECT_EQ(app->versionReadFromBuild, row.readFromBuild) << row.name;
    }
}

TEST_F(AppScannerRead, FinderTagsAndOriginComeFromExtendedAttributes) {
    const auto bundle =
        BundleBuilder("Tagged").set("CFBundleIdentifier", "com.example.t").build(dir.path());
    ASSERT_TRUE(xattr::set(bundle, "com.apple.quarantine", "0081;x"));
    ASSERT_TRUE(xattr::set(bundle, UpdaterFingerprint::kWhereFromsAttribute, ""));
    writePlistFile(dir / "tags.plist", PlistValue::Array{"Red\n6", "Work"}, PlistFormat::binary);
    std::ifstream in(dir / "tags.plist", std::ios::binary);
    const std::string tags((std::istreambuf_iterator<char>(in)), {});
    ASSERT_TRUE(xattr::set(bundle, FinderTags::kAttribute, tags));
    const auto app = read(bundle);
    ASSERT_TRUE(app);
    EXPECT_FALSE(app->hasOrigin);  // quarantine alone, and an empty where-froms, are no origin
    EXPECT_EQ(app->finderTags, (std::vector<std::string>{"Red", "Work"}));
}

TEST(UpdaterFingerprintRead, FirstMatchingRuleWins) {
    TempDir dir;
    const std::string tauri =
        MachOBuilder()
            .section("__TEXT", "__cstring", std::string("https://x/{{target}}/{{arch}}") + '\0')
            .build();
    const std::string halfTauri =
        MachOBuilder()
            .section("__TEXT", "__cstring", std::string("https://x/{{target}}/") + '\0')
            .build();
    struct Row {
        const char* name;
        BundleBuilder builder;
        UpdaterMechanism expected;
    };
    std::vector<Row> rows = {
        {"keystone by number", BundleBuilder("K").set("KSProductID", 5),
         UpdaterMechanism::keystone},
        {"sparkle with feed",
         BundleBuilder("S")
             .set("SUFeedURL", "https://x")
             .file("Contents/Frameworks/Sparkle.framework/A", ""),
         UpdaterMechanism::sparkle},
        {"sparkle feed as a number",
         BundleBuilder("N").set("SUFeedURL", 3).file("Contents/Frameworks/Sparkle.framework/A", ""),
         UpdaterMechanism::sparkleNoFeed},
        {"electron",
         BundleBuilder("E").file("Contents/Frameworks/Electron Framework.framework/A", ""),
         UpdaterMechanism::electron},
        {"squirrel",
         BundleBuilder("Q")
             .file("Contents/Frameworks/Electron Framework.framework/A", "")
             .file("Contents/Frameworks/Squirrel.framework/A", ""),
         UpdaterMechanism::squirrel},
        {"squirrel alone", BundleBuilder("R").file("Contents/Frameworks/Squirrel.framework/A", ""),
         UpdaterMechanism::none},
        {"tauri", BundleBuilder("T").set("CFBundleExecutable", "T").executable("T", tauri),
         UpdaterMechanism::tauri},
        {"half a tauri template",
         BundleBuilder("H").set("CFBundleExecutable", "H").executable("H", halfTauri),
         UpdaterMechanism::none},
        {"tauri strings without an executable key", BundleBuilder("X").executable("X", tauri),
         UpdaterMechanism::none},
    };
    for (const auto& row : rows) {
        const auto bundle = row.builder.build(dir.path());
        const auto info = plist::readDictionary(bundle / "Contents/Info.plist");
        ASSERT_TRUE(info) << row.name;
        EXPECT_EQ(UpdaterFingerprint::read(bundle, *info, false, kArm64), row.expected) << row.name;
        EXPECT_EQ(UpdaterFingerprint::read(bundle / "", *info, false, kArm64), row.expected)
            << row.name << ", with a trailing separator";
        EXPECT_EQ(UpdaterFingerprint::read(bundle, *info, true, kArm64), UpdaterMechanism::mas)
            << row.name;
    }
}

TEST(AppScannerRules, FeedNamesAndIdentifiers) {
    EXPECT_EQ(AppScanner::feedURL("  \"https://example.com/a.xml\" \n"),
              Url::parse("https://example.com/a.xml"));
    EXPECT_EQ(AppScanner::feedURL("\""), Url::parse("\""));
    EXPECT_EQ(AppScanner::finderName("/Applications/Foo.APP"), "Foo");
    EXPECT_EQ(AppScanner::finderName("/Applications/   .app"), std::nullopt);

    EXPECT_TRUE(AppScanner::isCompanionUtility("com.vendor.app.Uninstaller", "Anything"));
    EXPECT_FALSE(AppScanner::isCompanionUtility("com.vendor.remover", "Remover"));
    EXPECT_TRUE(AppScanner::isCompanionUtility("com.vendor.remover", "Remove Tool"));
    EXPECT_FALSE(AppScanner::isCompanionUtility("com.vendor.app", "App"));

    EXPECT_TRUE(AppScanner::isGenerated("com.google.Chrome.app.abcdef"));
    EXPECT_TRUE(AppScanner::isGenerated("com.vivaldi.vivaldi.beta.app.x"));
    EXPECT_TRUE(AppScanner::isGenerated("com.install4j.1234.Uninstaller"));
    EXPECT_FALSE(AppScanner::isGenerated("com.bzg.unite.app"));
    EXPECT_TRUE(AppScanner::isGenerated("com.bzg.other"));
    EXPECT_FALSE(AppScanner::isGenerated("com.example.app.helper"));
}

TEST(BundleReadingTest, ComparesTheVersionRelevantFields) {
    InstalledApp app;
    app.id = "com.example.a";
    app.path = Url::fileUrl("/Applications/./A.app");
    app.shortVersion = "1.0";
    const BundleReading reading(app);
    EXPECT_EQ(reading.path, "/Applications/A.app");
    InstalledApp renamed = app;
    renamed.name = "Other name";
    EXPECT_EQ(BundleReading(renamed), reading);
    EXPECT_EQ(std::hash<BundleReading>{}(BundleReading(renamed)),
              std::hash<BundleReading>{}(reading));
    InstalledApp moved = app;
    moved.partNumber = "P1";
    EXPECT_NE(BundleReading(moved), reading);
}

}  // namespace
}  // namespace quellmark
