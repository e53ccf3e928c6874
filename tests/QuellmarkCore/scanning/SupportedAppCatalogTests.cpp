#include "QuellmarkCore/models/SupportedAppCatalog.hpp"

#include "QuellmarkCore/models/InstalledApp.hpp"

#include <gtest/gtest.h>

#include <map>

namespace quellmark {
namespace {

using Catalog = SupportedAppCatalog;

InstalledApp appWith(std::string id, std::string shortVersion, std::string build) {
    InstalledApp app;
    app.id = id;
    app.bundleID = std::move(id);
    app.name = "App";
    app.path = *Url::parse("file:///Applications/App.app/");
    app.shortVersion = std::move(shortVersion);
    app.buildVersion = std::move(build);
    return app;
}

Catalog::InfoTextLookup info(std::map<std::string, std::string, std::less<>> texts) {
    return [texts = std::move(texts)](std::string_view key) -> std::optional<std::string> {
        const auto found = texts.find(key);
        if (found == texts.end()) {
            return std::nullopt;
        }
        return found->second;
    };
}

TEST(SupportedAppCatalog, ComparableVersions) {
    struct Row {
        const char* id;
        const char* input;
        const char* installed;
        const char* published;
    };
    const Row rows[] = {
        {"com.brave.Browser", "139.1.81.131", "1.81.131", "139.1.81.131"},
        {"com.brave.Browser", "139.1.81", "1.81", "139.1.81"},
        {"com.brave.Browser", "1.81", "1.81", "1.81"},
        {"com.brave.Browser", "139..1.81", "1.81", "139..1.81"},
        {"com.brave.Browser.nightly", " 139.1.81.131", "1.81.131", " 139.1.81.131"},
        {"org.mozilla.firefox", "139.0", "139.0", "139.0"},
        {"cc.ffitch.shottr", "1.8.1b", "1.8.1b", "1.8.1"},
        {"CC.Ffitch.Shottr", " 1.8.1b ", " 1.8.1b ", "1.8.1"},
        {"cc.ffitch.shottr", " 1.8.1 ", " 1.8.1 ", " 1.8.1 "},  // untrimmed when nothing cut
        {"cc.ffitch.shottr", "1.8.1B", "1.8.1B", "1.8.1B"},
        {"cc.ffitch.shottr", "1.8b2", "1.8b2", "1.8b2"},
        {"cc.ffitch.shottr", "b", "b", "b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.id) + " " + row.input);
        EXPECT_EQ(Catalog::comparableInstalledVersion(row.id, row.input), row.installed);
        EXPECT_EQ(Catalog::comparablePublishedVersion(row.id, row.input), row.published);
    }
}

TEST(SupportedAppCatalog, BuildLabels) {
    EXPECT_TRUE(Catalog::isReadByBuildLabel("dev.hyperframes.desktop", "0.1.0"));
    EXPECT_TRUE(Catalog::isReadByBuildLabel("dev.hyperframes.desktop", "0.1.0\n"));
    EXPECT_FALSE(Catalog::isReadByBuildLabel("dev.hyperframes.desktop", "0.1.1"));
    EXPECT_FALSE(Catalog::isReadByBuildLabel("org.ryujinx.ryujinx", "1.2.86"));
    EXPECT_FALSE(Catalog::isReadByBuildLabel("com.example.other", "0.1.0"));

    struct Row {
        const char* name;
        std::map<std::string, std::string, std::less<>> plist;
        std::optional<std::string> label;
    };
    const Row rows[] = {
        {"label while short version is 0.1.0",
         {{"CFBundleIdentifier", "dev.hyperframes.desktop"},
          {"CFBundleShortVersionString", "0.1.0"},
          {"HFBuildLabel", "  0.4.2 "}},
         "0.4.2"},
        {"other short version",
         {{"CFBundleIdentifier", "dev.hyperframes.desktop"},
          {"CFBundleShortVersionString", "0.2.0"},
          {"HFBuildLabel", "0.4.2"}},
         std::nullopt},
        {"ahead of the short version",
         {{"CFBundleIdentifier", "ORG.Ryujinx.Ryujinx"},
          {"CFBundleShortVersionString", "1.2"},
          {"CFBundleVersion", "1.2.86"}},
         "1.2.86"},
        {"two pieces",
         {{"CFBundleIdentifier", "org.ryujinx.ryujinx"},
          {"CFBundleShortVersionString", "1.1"},
          {"CFBundleVersion", "1.2"}},
         std::nullopt},
        {"not all digits",
         {{"CFBundleIdentifier", "org.ryujinx.ryujinx"},
          {"CFBundleShortVersionString", "1.2"},
          {"CFBundleVersion", "1.2.86-beta"}},
         std::nullopt},
        {"not newer",
         {{"CFBundleIdentifier", "org.ryujinx.ryujinx"},
          {"CFBundleShortVersionString", "1.3"},
          {"CFBundleVersion", "1.2.86"}},
         std::nullopt},
        {"no identifier",
         {{"CFBundleShortVersionString", "0.1.0"}, {"HFBuildLabel", "0.4.2"}},
         std::nullopt},
        {"label missing (or not a text)",
         {{"CFBundleIdentifier", "dev.hyperframes.desktop"},
          {"CFBundleShortVersionString", "0.1.0"}},
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Catalog::buildLabel(info(row.plist)), row.label);
    }
}

TEST(SupportedAppCatalog, StatedAndPlaceholderVersions) {
    EXPECT_EQ(Catalog::statedVersion("org.r-project.R", "R 4.4.1"), "4.4.1");
    EXPECT_EQ(Catalog::statedVersion("org.r-project.R", "4.5.0."), "4.5.0");
    EXPECT_EQ(Catalog::statedVersion("org.r-project.R", "R 4.4.1 GUI 1.80"), "4.4.1");
    EXPECT_EQ(Catalog::statedVersion("org.r-project.R", "devel"), "devel");
    EXPECT_EQ(Catalog::statedVersion(std::nullopt, "R 4.4.1"), "R 4.4.1");
    EXPECT_EQ(Catalog::statedVersion("com.example.other", "R 4.4.1"), "R 4.4.1");

    EXPECT_TRUE(Catalog::reportsPlaceholderVersion("com.roon.Roon", "1.0"));
    EXPECT_TRUE(Catalog::reportsPlaceholderVersion("com.roon.Roon", " 0.0.1"));
    EXPECT_FALSE(Catalog::reportsPlaceholderVersion("com.roon.Roon", "2.0"));
}

TEST(SupportedAppCatalog, OnlyTheReadingMoved) {
    struct Row {
        const char* name;
        InstalledApp from;
        InstalledApp to;
        bool moved;
    };
    const Row rows[] = {
        {"version file replaced a placeholder", appWith("com.roon.Roon", "1.0", "500"),
         appWith("com.roon.Roon", "2.0", "500"), true},
        {"the build changed too", appWith("com.roon.Roon", "1.0", "500"),
         appWith("com.roon.Roon", "2.0", "501"), false},
        {"old reading was no placeholder", appWith("com.roon.Roon", "1.9", "500"),
         appWith("com.roon.Roon", "2.0", "500"), false},
        {"label while short version is the rule's",
         appWith("dev.hyperframes.desktop", " 0.1.0", "0.1.0"),
         appWith("dev.hyperframes.desktop", "0.4.2", "0.1.0"), true},
        {"label rule, other old short version", appWith("dev.hyperframes.desktop", "0.2.0", "x"),
         appWith("dev.hyperframes.desktop", "0.4.2", "x"), false},
        {"ahead reading: new short equals build", appWith("org.ryujinx.ryujinx", "1.2", "1.2.86"),
         appWith("org.ryujinx.ryujinx", "1.2.86 ", "1.2.86"), true},
        {"ahead reading: new short differs", appWith("org.ryujinx.ryujinx", "1.2", "1.2.86"),
         appWith("org.ryujinx.ryujinx", "1.2", "1.2.86"), false},
        {"unlisted", appWith("com.example.other", "1", "5"), appWith("com.example.other", "2", "5"),
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Catalog::onlyTheReadingMoved(row.from, row.to), row.moved);
    }
}

TEST(SupportedAppCatalog, WhereUpdatesComeFrom) {
    EXPECT_EQ(Catalog::developmentCask("org.dolphin-emu.dolphin", "2506-123"), "dolphin@dev");
    EXPECT_EQ(Catalog::developmentCask("org.dolphin-emu.dolphin", "5.0-21460"), "dolphin@dev");
    EXPECT_EQ(Catalog::developmentCask("org.dolphin-emu.dolphin", "2506"), std::nullopt);
    EXPECT_EQ(Catalog::developmentCask("org.dolphin-emu.dolphin", "5.0"), std::nullopt);

    auto usenapp = appWith("com.xoroxsoft.usenapp", "1", "1");
    usenapp.sparkleFeedURL = Url::parse("https://example.com/own.xml");
    const auto arm = Catalog::sparkleFeed(usenapp, "arm64");
    ASSERT_TRUE(arm);
    EXPECT_EQ(arm->path(), "/download/appcast_unp1_silicon.xml");
    EXPECT_EQ(Catalog::sparkleFeed(usenapp, "x86_64")->path(), "/download/appcast_unp1_intel.xml");
    EXPECT_EQ(Catalog::sparkleFeed(usenapp, "ARM64"), usenapp.sparkleFeedURL);
    EXPECT_EQ(Catalog::sparkleFeed(appWith("com.example.other", "1", "1"), "arm64"), std::nullopt);

    const auto sonarr = Catalog::githubRepository("COM.OSX.SONARR.TV");
    ASSERT_TRUE(sonarr);
    EXPECT_EQ(*sonarr, (GitHubRepository{"Sonarr", "Sonarr"}));
    // Entries whose owner is still withheld give no repository rather than a wrong one.
    EXPECT_EQ(Catalog::githubRepository("com.macmtp.app"), std::nullopt);
    EXPECT_EQ(Catalog::githubRepository("com.example.other"), std::nullopt);

    EXPECT_EQ(Catalog::vendorPage("com.stenoai.recorder")->string(),
              "https://github.com/stenolabs/stenoai/releases");
    EXPECT_EQ(Catalog::vendorPage("com.controld.utility")->path(), "/docs/gui-setup-utility");
    EXPECT_EQ(Catalog::vendorPage("com.example.other"), std::nullopt);
}

TEST(SupportedAppCatalog, TablesOtherAreasRead) {
    EXPECT_EQ(Catalog::casksByBundleID().size(), 38u);
    EXPECT_EQ(Catalog::casksByBundleID().at("com.dwarvesv.minimalbar"), "hiddenbar");
    EXPECT_EQ(Catalog::notCaskManagedBundleIDs().size(), 6u);
    EXPECT_TRUE(Catalog::notCaskManagedBundleIDs().contains("com.epicgames.eglv2"));
    EXPECT_TRUE(Catalog::appStoreManagedBundleIDs().contains("com.if.amphetamine"));
    EXPECT_TRUE(Catalog::installerCasks().contains("viber"));
    EXPECT_EQ(Catalog::executableVersionPaths(),
              std::vector<std::string>{"Contents/MacOS/PageEdit"});
    EXPECT_EQ(Catalog::packageReceiptRule("ORG.fuset.fskit-srv")->receiptPrefix,
              "org.fuse-t.fskit.");
    EXPECT_EQ(Catalog::developmentSignedPublisher("theboringteam.boringnotch"), "JPWMG84CH8");
    EXPECT_EQ(Catalog::assemblyPath("com.osx.sonarr.tv"), "Contents/MacOS/Sonarr.dll");
    EXPECT_EQ(Catalog::versionFile("com.roon.roon"), "Contents/Resources/VERSION");
}

TEST(GitHubRepository, ParsesOwnerAndName) {
    EXPECT_EQ(GitHubRepository::parse("/owner//repo.js/"), (GitHubRepository{"owner", "repo.js"}));
    EXPECT_EQ(GitHubRepository::parse("owner"), std::nullopt);
    EXPECT_EQ(GitHubRepository::parse("a/b/c"), std::nullopt);
    EXPECT_EQ(GitHubRepository::parse("own er/repo"), std::nullopt);
    EXPECT_EQ(GitHubRepository::parse("owner/" + std::string(101, 'r')), std::nullopt);
}

}  // namespace
}  // namespace quellmark
