#include "QuellmarkCore/models/ManagedUpdaterCatalog.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "QuellmarkCore/models/ManagedUpdater.hpp"
#include "QuellmarkCore/models/SeparateProducts.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/scanning/StagedRolloutCatalog.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using testing::TempDir;

struct LookupCase {
    const char* bundleID;
    std::optional<std::string> name;            // nullopt: no updater
    std::optional<std::string> updaterID = {};  // the updater's bundle identifier, when checked
};

class ManagedUpdaterLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ManagedUpdaterLookup, NamesTheUpdater) {
    const auto& row = GetParam();
    const auto updater = ManagedUpdaterCatalog::updater(row.bundleID);
    ASSERT_EQ(updater.has_value(), row.name.has_value()) << row.bundleID;
    if (updater) {
        EXPECT_EQ(updater->name, *row.name) << row.bundleID;
        if (row.updaterID) {
            EXPECT_EQ(updater->bundleID, row.updaterID) << row.bundleID;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ManagedUpdaterLookup,
    ::testing::Values(
        LookupCase{"com.example.Tool-Setapp", "Setapp", "com.setapp.DesktopClient"},
        LookupCase{"com.adobe.Photoshop", "Creative Cloud", "com.adobe.acc.AdobeCreativeCloud"},
        LookupCase{"com.adobe.acc.AdobeCreativeCloud", "Creative Cloud"},  // not self-guarded
        LookupCase{"com.adobe.Reader", std::nullopt},                      // standalone
        LookupCase{"com.adobe.Acrobat.Pro", "Acrobat", "com.adobe.Acrobat.Pro"},  // exact first
        LookupCase{"com.adobe.distiller", "Acrobat"},
        LookupCase{"com.adobe.Acrobat.Other", std::nullopt},
        LookupCase{"com.adobe.Elements2024", std::nullopt},  // left to the Elements reader
        LookupCase{"com.adobe.PremiereElements.2024", std::nullopt},
        LookupCase{"com.logitech.LogiOptions", "Logi Options+", "com.logi.optionsplus"},
        LookupCase{"com.logitech.logitune", std::nullopt},  // standalone
        LookupCase{"com.logi.optionsplus", std::nullopt},   // self-guarded
        LookupCase{"com.logi.ghub", std::nullopt},          // standalone before "com.logi."
        LookupCase{"com.logi.other", "Logi Options+"},
        LookupCase{"com.WavesAudio.WavesCentral", "Waves Central", "com.WavesAudio.WavesCentral"},
        LookupCase{"com.ononesoftware.PhotoRAW.lrstub", "ON1 Photo RAW"},
        LookupCase{"com.ononesoftware.on1appmgr.installer", "ON1 Application Manager",
                   "com.ononesoftware.ON1AppMgr"},
        LookupCase{"com.jamf.SelfService", "your organisation's device management"},
        LookupCase{"net.maxon.cinebench", std::nullopt},
        LookupCase{"net.maxon.Redshift", "Maxon App"},
        LookupCase{"com.apple.TestFlight", "TestFlight"}, LookupCase{"com.apple.dt.Xcode", "Apple"},
        LookupCase{"com.microsoft.teams2", "Microsoft AutoUpdate", "com.microsoft.autoupdate2"},
        LookupCase{"com.abbyy.FineReaderForScanSnap", "ScanSnap Home"},
        LookupCase{"com.macpaw.moonlock", "Moonlock"},  // the manager resolves to itself
        LookupCase{"com.macpaw.CleanMyMac", std::nullopt},
        LookupCase{"org.python.IDLE", "python.vendor-host.invalid"},
        LookupCase{"com.example.unlisted", std::nullopt}, LookupCase{"", std::nullopt}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST(ManagedUpdaterCatalog, NamedRecordsCarryTheirFields) {
    const auto teams = ManagedUpdaterCatalog::updater("com.microsoft.teams2");
    ASSERT_TRUE(teams && teams->appPath && teams->url);
    EXPECT_EQ(teams->appPath->filePath(),
              "/Library/Application Support/Microsoft/MAU2.0/Microsoft AutoUpdate.app");
    EXPECT_EQ(teams->url->path(), "/en-us/teams/notifications-settings/update-microsoft-teams");

    ASSERT_TRUE(ManagedUpdaterCatalog::testFlight().url);
    EXPECT_EQ(ManagedUpdaterCatalog::testFlight().url->string(),
              "https://apps.apple.com/app/testflight/id899247664");

    // A page with a vendor gets an address; rows without a page have none.
    EXPECT_TRUE(ManagedUpdaterCatalog::updater("com.adobe.Photoshop")->url);
    EXPECT_FALSE(ManagedUpdaterCatalog::updater("com.heavyocity.Kontakt")->url);
    EXPECT_FALSE(ManagedUpdaterCatalog::updater("com.apple.appleseed.FeedbackAssistant")->url);
    // Rows naming the same updater hold equal records.
    EXPECT_EQ(ManagedUpdaterCatalog::updater("com.korg.Gadget"),
              ManagedUpdaterCatalog::updater("jp.co.korg.Wavestate"));
}

TEST(ManagedUpdaterCatalog, ToolboxInstallationsAreManagedByTheToolbox) {
    TempDir dir;
    const auto app = dir / "Applications/IntelliJ IDEA.app";
    const std::string state =
        nlohmann::json{{"tools", {{{"installLocation", app.string()}, {"n", 3}}}},
                       {"relative", "Applications/Other.app"}}
            .dump();
    const auto provider = [&] { return std::optional<std::string>(state); };

    EXPECT_EQ(ManagedUpdaterCatalog::updater("com.jetbrains.intellij", app, provider)->name,
              "JetBrains Toolbox");
    EXPECT_EQ(ManagedUpdaterCatalog::updater("com.jetbrains.pycharm",
                                             dir / "JetBrains Toolbox/PyCharm.app", provider)
                  ->name,
              "JetBrains Toolbox");
    // The Toolbox itself never counts as managed by itself.
    EXPECT_FALSE(ManagedUpdaterCatalog::updater("com.jetbrains.toolbox",
                                                dir / "JetBrains Toolbox/Toolbox.app", provider));
    // Elsewhere, the identifier decides.
    EXPECT_FALSE(ManagedUpdaterCatalog::updater("com.jetbrains.goland",
                                                dir / "Applications/GoLand.app", provider));
    EXPECT_EQ(ManagedUpdaterCatalog::updater("com.adobe.Photoshop", dir / "Applications/Ps.app",
                                             [] { return std::optional<std::string>(); })
                  ->name,
              "Creative Cloud");
}

TEST(ManagedUpdaterCatalog, ToolboxStatePathsAreMacPathsInsideThePlatformRoot) {
    TempDir root;
    paths::setRootForTesting(root.path());
    root.write("Users/" + paths::home().filename().string() +
                   "/Library/Application Support/JetBrains/Toolbox/state.json",
               R"({"tools":[{"location":"/Applications/CLion.app"}]})");
    const auto updater = ManagedUpdaterCatalog::updater("com.jetbrains.clion",
                                                        paths::rooted("/Applications/CLion.app"));
    paths::setRootForTesting(std::nullopt);
    ASSERT_TRUE(updater);
    EXPECT_EQ(updater->name, "JetBrains Toolbox");
}

TEST(ManagedUpdaterCatalog, ToolboxLocationsAreEveryAbsolutePathInTheDocument) {
    using Set = std::set<std::string>;
    EXPECT_EQ(ManagedUpdaterCatalog::toolboxInstallLocations(
                  R"({"a":["/x", {"b":"/y/z"}, "rel", 5, null], "/key":"no"})"),
              (Set{"/x", "/y/z"}));
    EXPECT_EQ(ManagedUpdaterCatalog::toolboxInstallLocations(std::nullopt), Set{});
    EXPECT_EQ(ManagedUpdaterCatalog::toolboxInstallLocations("not json {"), Set{});
    EXPECT_EQ(ManagedUpdaterCatalog::toolboxInstallLocations(R"(["a/b", "c"])"), Set{});
    // Deep nesting is walked without recursion.
    std::string deep(100000, '[');
    deep += "\"/deep\"" + std::string(100000, ']');
    EXPECT_EQ(ManagedUpdaterCatalog::toolboxInstallLocations(deep), Set{"/deep"});
}

TEST(ManagedUpdaterCatalog, ReleaseAndFallbackUpdaters) {
    EXPECT_EQ(ManagedUpdaterCatalog::releaseUpdater("com.bresink.system.SystemInformation")->name,
              "Bresink Software Updater");
    EXPECT_FALSE(ManagedUpdaterCatalog::releaseUpdater("com.bresink"));
    EXPECT_EQ(ManagedUpdaterCatalog::fallbackUpdater("com.Fortinet.FortiClient")->name, "Fortinet");
    EXPECT_EQ(ManagedUpdaterCatalog::fallbackUpdater("com.micromat.Drive-Scope")->bundleID,
              "com.micromat.Drive-Scope");
    EXPECT_EQ(ManagedUpdaterCatalog::fallbackUpdater("com.adobe.Elements2024")->bundleID,
              "com.adobe.ElementsOrganizer2024");
    EXPECT_FALSE(ManagedUpdaterCatalog::fallbackUpdater("com.example.unlisted"));
}

TEST(ManagedUpdaterCatalog, OnlyAnsweredApplicationsAreTheirOwnUpdater) {
    struct Row {
        const char* bundleID;
        bool answered;
    };
    for (const Row& row :
         {Row{"com.adobe.Acrobat.Pro", true}, Row{"com.topazlabs.GigapixelAI", true},
          Row{"com.adobe.distiller", false}, Row{"com.apple.dt.Xcode", false},
          Row{"com.adobe.Photoshop", false}, Row{"com.topazlabs.x-setapp", false},
          Row{"com.example.unlisted", false}}) {
        EXPECT_EQ(ManagedUpdaterCatalog::updaterIsTheApp(row.bundleID), row.answered)
            << row.bundleID;
    }
}

TEST(ManagedUpdater, JsonRoundTripOmitsAbsentFieldsAndRequiresName) {
    ManagedUpdater full{"Creative Cloud", "com.adobe.acc", Url::parse("https://a.example/p"),
                        Url::fileUrl("/Applications/CC.app")};
    const nlohmann::json encoded = full;
    EXPECT_EQ(encoded.get<ManagedUpdater>(), full);

    const nlohmann::json bare = ManagedUpdater{"macOS", {}, {}, {}};
    EXPECT_EQ(bare, nlohmann::json::parse(R"({"name":"macOS"})"));
    EXPECT_EQ(nlohmann::json::parse(R"({"name":"X","bundleID":null})").get<ManagedUpdater>(),
              (ManagedUpdater{"X", {}, {}, {}}));
    // The record is read strictly: an address that does not parse fails it.
    EXPECT_THROW(nlohmann::json::parse(R"({"name":"X","url":"not a url"})").get<ManagedUpdater>(),
                 JsonDecodeError);
    EXPECT_THROW(nlohmann::json::parse(R"({"bundleID":"a"})").get<ManagedUpdater>(),
                 JsonDecodeError);
}

TEST(ManagedUpdater, FindsTheUpdaterByFixedPathElseByIdentifier) {
    const Url fixed = Url::fileUrl("/Applications/Updater.app");
    const Url found = Url::fileUrl("/Applications/Found.app");
    const auto lookUp = [&](const std::string& id) {
        return id == "com.vendor.updater" ? std::optional<Url>(found) : std::nullopt;
    };
    const auto isInstalled = [](const std::string& id) { return id == "com.vendor.updater"; };
    struct Row {
        ManagedUpdater updater;
        bool fileExists;
        std::optional<Url> copy;
        bool onThisMac;
    };
    const Row rows[] = {
        {{"A", "com.vendor.updater", {}, fixed}, true, fixed, true},
        {{"A", "com.vendor.updater", {}, fixed}, false, std::nullopt, false},  // path wins
        {{"A", "com.vendor.updater", {}, {}}, false, found, true},
        {{"A", "com.other", {}, {}}, true, std::nullopt, false},
        {{"A", {}, {}, {}}, true, std::nullopt, false},
    };
    for (const Row& row : rows) {
        const auto exists = [&](const Url&) { return row.fileExists; };
        EXPECT_EQ(row.updater.installedCopy(lookUp, exists), row.copy);
        EXPECT_EQ(row.updater.isOnThisMac(isInstalled, exists), row.onThisMac);
    }
}

TEST(SeparateProducts, FindsTheOtherProductAsWritten) {
    using List = std::vector<std::string>;
    EXPECT_EQ(SeparateProducts::another(List{"com.Adobe.Reader", "com.adobe.acrobat.pro"},
                                        "com.adobe.reader"),
              "com.adobe.acrobat.pro");
    EXPECT_EQ(SeparateProducts::another(List{"COM.ADOBE.READER"}, "com.adobe.distiller"),
              "COM.ADOBE.READER");
    EXPECT_FALSE(SeparateProducts::another(List{"com.adobe.reader"}, "com.example.app"));
    EXPECT_FALSE(SeparateProducts::another(List{}, "com.adobe.reader"));
    EXPECT_EQ(SeparateProducts::name("COM.adobe.Distiller"), "Adobe Acrobat");
    EXPECT_FALSE(SeparateProducts::name("com.example.app"));
}

TEST(SeparateProducts, RefusalNamesBothProducts) {
    EXPECT_EQ(SeparateProducts::packageRefusal("Acrobat Pro", "com.adobe.reader"),
              "this installer is Adobe Acrobat Reader, a separate product from Acrobat Pro, so "
              "Quellmark did not run it and left Acrobat Pro as it was");
    EXPECT_EQ(SeparateProducts::packageRefusal("Tool", "com.example.other"),
              "this installer is com.example.other, a separate product from Tool, so Quellmark "
              "did not run it and left Tool as it was");
}

TEST(StagedRolloutCatalog, HoldsOnlyListedApplications) {
    EXPECT_TRUE(StagedRolloutCatalog::holdsPublishedReleases("com.anthropic.ClaudeForDesktop"));
    EXPECT_FALSE(StagedRolloutCatalog::holdsPublishedReleases("com.anthropic.claude-code"));
}

}  // namespace
}  // namespace quellmark
