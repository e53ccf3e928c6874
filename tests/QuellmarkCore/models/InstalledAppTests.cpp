#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "tests/QuellmarkCore/models/ModelsTesting.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using nlohmann::json;
using testing::decoded;
using testing::parseJson;
using testing::sampleApp;

const char* const kMinimal = R"({
    "id": "com.example.Editor", "name": "Editor", "path": "file:///Applications/Editor.app/",
    "shortVersion": "1.2", "buildVersion": "120", "hasMASReceipt": false,
    "isSetappManaged": false})";

TEST(InstalledAppJson, MinimalObjectTakesDefaultsAndWritesTheSixteenAlwaysKeys) {
    const auto app = decoded<InstalledApp>(parseJson(kMinimal));
    EXPECT_EQ(app, sampleApp());
    EXPECT_EQ(app.bundleID, "com.example.Editor");
    EXPECT_EQ(app.mechanism, UpdaterMechanism::none);

    const json written = app;
    std::set<std::string> keys;
    for (const auto& [key, value] : written.items()) {
        keys.insert(key);
    }
    const std::set<std::string> expected = {"id",
                                            "name",
                                            "path",
                                            "shortVersion",
                                            "buildVersion",
                                            "hasMASReceipt",
                                            "isSetappManaged",
                                            "isTestFlightBuild",
                                            "bundleID",
                                            "versionReadFromBuild",
                                            "mechanism",
                                            "hasOrigin",
                                            "isCompanyInternal",
                                            "isDevelopmentBuild",
                                            "hasNoSigningIdentity",
                                            "finderTags"};
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(written["finderTags"].is_array());
    EXPECT_EQ(decoded<InstalledApp>(parseJson(written.dump())), app);
}

TEST(InstalledAppJson, EveryFieldSurvivesARoundTrip) {
    InstalledApp app = sampleApp("com.example.Editor#2");
    app.bundleID = "com.example.Editor";
    app.sparkleFeedURL = Url::parse("https://example.com/appcast.xml");
    app.sparklePublicEDKey = "key";
    app.hasMASReceipt = true;
    app.isSetappManaged = true;
    app.homebrewToken = "editor";
    app.homebrewVersion = "1.2,120";
    app.isTestFlightBuild = true;
    app.partNumber = "PN-1";
    app.geckoBuildID = "20240501120000";
    app.finderName = "Editor Pro";
    app.versionReadFromBuild = true;
    app.mechanism = UpdaterMechanism::sparkleNoFeed;
    app.hasOrigin = true;
    app.repositoryHint = "example/editor";
    app.storeReleaseID = 9'000'000'000;
    app.isCompanyInternal = true;
    app.isDevelopmentBuild = true;
    app.hasNoSigningIdentity = true;
    app.finderTags = {"Work", "Röd"};

    EXPECT_EQ(testing::roundTripped(app), app);
    const json written = app;
    EXPECT_EQ(written["path"], "file:///Applications/Editor.app/");
    EXPECT_EQ(written["mechanism"], "sparkleNoFeed");
}

TEST(InstalledAppJson, NullOrMissingOptionalKeysTakeDefaults) {
    auto j = parseJson(kMinimal);
    j["mechanism"] = nullptr;
    j["isTestFlightBuild"] = nullptr;
    j["bundleID"] = nullptr;
    j["finderName"] = nullptr;
    j["somethingNew"] = 42;  // unknown keys are ignored
    const auto app = decoded<InstalledApp>(j);
    EXPECT_EQ(app.mechanism, UpdaterMechanism::none);
    EXPECT_FALSE(app.isTestFlightBuild);
    EXPECT_EQ(app.bundleID, app.id);
    EXPECT_FALSE(app.finderName.has_value());
}

TEST(InstalledAppJson, ARequiredKeyMissingOrAWrongTypeAnywhereFailsTheRecord) {
    struct Case {
        const char* what;
        const char* key;
        json value;  // null with `remove` drops the key instead
        bool remove = false;
    };
    const std::vector<Case> cases = {
        {"missing receipt flag", "hasMASReceipt", nullptr, true},
        {"null receipt flag", "hasMASReceipt", nullptr},
        {"missing id", "id", nullptr, true},
        {"path not a URL", "path", "Editor.app"},
        {"path a number", "path", 5},
        {"text for a Boolean", "isTestFlightBuild", "true"},
        {"number for a Boolean", "hasOrigin", 1},
        {"fraction for the store release", "storeReleaseID", 3.5},
        {"unknown mechanism", "mechanism", "Sparkle"},
        {"mechanism as a number", "mechanism", 0},
        {"tag that is not a text", "finderTags", json::array({"Work", 1})},
        {"tags as a text", "finderTags", "Work"},
        {"feed not a URL", "sparkleFeedURL", "not a url"},
        {"number for the bundle identifier", "bundleID", 7},
        {"number for an optional text", "partNumber", 7},
    };
    for (const auto& c : cases) {
        auto j = parseJson(kMinimal);
        if (c.remove) {
            j.erase(c.key);
        } else {
            j[c.key] = c.value;
        }
        EXPECT_THROW(decoded<InstalledApp>(j), JsonDecodeError) << c.what;
    }
}

TEST(InstalledApp, DisplayNamePrefersANonBlankFinderNameThenTheFileName) {
    struct Case {
        std::optional<std::string> finderName;
        const char* path;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "file:///Applications/Editor%20Pro.app/", "Editor Pro"},
        {" Foo ", "file:///Applications/Editor.app/", " Foo "},  // untrimmed
        {"  \t", "file:///Applications/Editor.app/", "Editor"},
        {"\u00A0", "file:///Applications/Editor.app/", "Editor"},  // no-break space is blank
        {" ", "file:///Applications/%20.app/", "the name"},
    };
    for (const auto& c : cases) {
        auto app = sampleApp();
        app.name = "the name";
        app.finderName = c.finderName;
        app.path = *Url::parse(c.path);
        EXPECT_EQ(app.displayName(), c.expected) << c.path;
    }
    EXPECT_EQ(sampleApp().fileName(), "Editor");
}

TEST(InstalledApp, InstallOriginTakesTheFirstRuleThatHolds) {
    auto app = sampleApp();
    EXPECT_EQ(app.installOrigin(), InstallOrigin::direct);
    app.isSetappManaged = true;
    EXPECT_EQ(app.installOrigin(), InstallOrigin::setapp);
    app.hasMASReceipt = true;
    EXPECT_EQ(app.installOrigin(), InstallOrigin::appStore);
    app.isTestFlightBuild = true;
    EXPECT_EQ(app.installOrigin(), InstallOrigin::testFlight);
    app.homebrewToken = "editor";
    EXPECT_EQ(app.installOrigin(), InstallOrigin::homebrew);
}

TEST(InstalledApp, ComparableBuildIsTheGeckoBuildOnlyWhenBothSidesAreBuildIDs) {
    struct Case {
        std::optional<std::string> gecko;
        std::optional<std::string> other;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"20240501120000", " 20240601120000 ", "20240501120000"},
        {"20240501120000", "2024060112000", "120"},  // 13 digits
        {"20240501120000", std::nullopt, "120"},
        {std::nullopt, "20240601120000", "120"},
        {" 20240501120000", "20240601120000", "120"},  // the stored ID is not trimmed
        {"2024050112000x", "20240601120000", "120"},
        {"２０２４０５０１１２００００", "20240601120000", "120"},  // digits, but not ASCII
    };
    for (const auto& c : cases) {
        auto app = sampleApp();
        app.geckoBuildID = c.gecko;
        EXPECT_EQ(app.build(c.other), c.expected)
            << c.gecko.value_or("-") << " / " << c.other.value_or("-");
    }
}

TEST(InstalledApp, LandedClearsWhatDescribedTheOldBuild) {
    auto app = sampleApp();
    app.homebrewToken = "editor";
    app.homebrewVersion = "1.2";
    app.partNumber = "PN";
    app.geckoBuildID = "20240501120000";
    app.finderName = "Ed";
    app.storeReleaseID = 5;
    const auto landed = app.landed("1.3", "130");
    EXPECT_EQ(landed.shortVersion, "1.3");
    EXPECT_EQ(landed.buildVersion, "130");
    EXPECT_EQ(landed.homebrewToken, "editor");
    EXPECT_FALSE(landed.homebrewVersion || landed.partNumber || landed.geckoBuildID);
    EXPECT_EQ(landed.finderName, "Ed");
    EXPECT_EQ(landed.storeReleaseID, 5);
}

TEST(InstalledApp, HomebrewOwnershipSetsBothFieldsAndClearsAnUnsignedBuildOutsideBuildFolders) {
    quellmark::testing::TempDir dir;
    std::filesystem::create_directories(dir / "Applications/Editor.app");
    std::filesystem::create_directories(dir / "DerivedData/Build/Editor.app");
    // A link into a build folder counts where it points.
    std::filesystem::create_directory_symlink(dir / "DerivedData", dir / "Linked");

    auto app = sampleApp();
    app.hasNoSigningIdentity = true;
    app.isDevelopmentBuild = true;
    app.path = Url::fileUrl(dir / "Applications/Editor.app");

    const auto owned = app.managedByHomebrew("editor", "1.2");
    EXPECT_EQ(owned.homebrewToken, "editor");
    EXPECT_EQ(owned.homebrewVersion, "1.2");
    EXPECT_FALSE(owned.isDevelopmentBuild);

    const auto cleared = owned.managedByHomebrew(std::nullopt, "1.2");
    EXPECT_FALSE(cleared.homebrewToken || cleared.homebrewVersion);

    auto signedApp = app;
    signedApp.hasNoSigningIdentity = false;
    EXPECT_TRUE(signedApp.managedByHomebrew("editor", std::nullopt).isDevelopmentBuild);

    auto inBuild = app;
    inBuild.path = Url::fileUrl(dir / "Linked/Build/Editor.app");
    EXPECT_TRUE(inBuild.managedByHomebrew("editor", std::nullopt).isDevelopmentBuild);
}

TEST(InstalledApp, RowIdentities) {
    const auto row =
        sampleApp().withRowIdentity(InstalledApp::splitRowID("com.example.Editor", "2"));
    EXPECT_EQ(row.id, "com.example.Editor#2");
    EXPECT_EQ(row.bundleID, "com.example.Editor");

    struct Case {
        const char* fileName;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"My App 2!", "quellmark.unidentified.my-app-2"},
        {"--.--", "quellmark.unidentified.app"},
        {"Über Tool", "quellmark.unidentified.über-tool"},
        {"U\u0308ber",
         "quellmark.unidentified.u\u0308ber"},  // a combining mark stays with its letter
        {"My_App.2", "quellmark.unidentified.myapp2"},
        {"", "quellmark.unidentified.app"},
        {"日本語\tEditor", "quellmark.unidentified.日本語editor"},  // a tab is not a space
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InstalledApp::unidentifiedID(c.fileName), c.expected) << c.fileName;
        EXPECT_TRUE(InstalledApp::isUnidentified(InstalledApp::unidentifiedID(c.fileName)));
    }
    EXPECT_FALSE(InstalledApp::isUnidentified("QUELLMARK.UNIDENTIFIED.app"));
    EXPECT_FALSE(InstalledApp::isUnidentified("com.example.Editor"));
}

}  // namespace
}  // namespace quellmark
