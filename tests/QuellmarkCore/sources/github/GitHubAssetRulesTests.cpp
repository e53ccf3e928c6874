#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/sources/github/GitHubReleaseSource.hpp"
#include "QuellmarkCore/sources/github/GitHubSourceError.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace quellmark {
namespace {

using Source = GitHubReleaseSource;

std::vector<Source::Asset> assetFiles(std::initializer_list<const char*> names) {
    std::vector<Source::Asset> assets;
    for (const char* name : names) {
        assets.push_back(
            {name, std::string("https://github.com/o/r/releases/download/1/") + name, 1000});
    }
    return assets;
}

std::vector<std::string> assetNames(const std::vector<Source::Asset>& assets) {
    std::vector<std::string> names;
    for (const auto& asset : assets) {
        names.push_back(asset.name);
    }
    return names;
}

// The kind of the asset choice's error, or none when it chose.
std::optional<GitHubSourceErrorKind> selectionError(const std::vector<Source::Asset>& assets,
                                                    std::string_view architecture,
                                                    std::string_view version, int macOS) {
    try {
        Source::selectAsset(assets, architecture, version, macOS);
    } catch (const GitHubSourceError& error) {
        return error.kind();
    }
    return std::nullopt;
}

TEST(GitHubAssetNames, FormatsStemsAndKeys) {
    struct Row {
        const char* name;
        std::optional<ArchiveFormat> format;
        const char* stem;
        const char* key;
    };
    using enum ArchiveFormat;
    const Row rows[] = {
        {"App.tar", std::nullopt, "App.tar", "apptar"},
        {"App-1.2.tar.gz", tarball, "App-1.2", "app12"},
        {"App.TGZ", tarball, "App", "app"},
        {"App.tbz2", tarball, "App", "app"},
        {"App.gz", std::nullopt, "App.gz", "appgz"},
        {"App.zip.gz", std::nullopt, "App.zip.gz", "appzipgz"},
        {"App.DMG", dmg, "App", "app"},
        {"App.pkg", package, "App", "app"},
        {"App.exe", std::nullopt, "App.exe", "appexe"},
        {"App-1.2.3.zip", zip, "App-1.2.3", "app123"},
        {"MyApp-2.0.1-universal.zip", zip, "MyApp-2.0.1-universal", "myapp201universal"},
        {"Insomnia.Core-9.0.0.dmg", dmg, "Insomnia.Core-9.0.0", "insomniacore900"},
        {".zip", std::nullopt, ".zip", "zip"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Source::assetFormat(row.name), row.format) << row.name;
        EXPECT_EQ(Source::assetStem(row.name), row.stem) << row.name;
        EXPECT_EQ(Source::assetKey(row.name), row.key) << row.name;
    }
}

TEST(GitHubAssetNames, ShippingNamesDropATrailingVersionUnlessNothingIsLeft) {
    struct Row {
        const char* bundle;
        const char* fileName;
    };
    const Row rows[] = {
        {"/Applications/App 2.1.0.app", "App"},
        {"/Applications/App_v3.10.app", "App"},
        {"/Applications/App-V1.2.app", "App"},
        {"/Applications/-2.0.app", "-2.0"},
        {"/Applications/1.2.3.app", "1.2.3"},
        {"/Applications/App 2.app", "App 2"},  // one part is no version
        {"/Applications/My App.app", "My App"},
    };
    for (const auto& row : rows) {
        InstalledApp app;
        app.name = "Display Name";
        app.path = Url::fileUrl(row.bundle);
        const auto names = Source::shippingNames(app);
        EXPECT_EQ(names[0], "Display Name") << row.bundle;
        EXPECT_EQ(names[1], row.fileName) << row.bundle;
    }
}

TEST(GitHubAssetNames, NamesAppAcceptsNumbersAndPlatformWordsAfterTheKey) {
    const Source::AssetKeys wanted{"app"};
    struct Row {
        const char* name;
        bool accepted;
    };
    const Row rows[] = {
        {"App.dmg", true},         {"App123.zip", true},
        {"AppV2.zip", true},       {"App-Mac-Universal.zip", true},
        {"App-x64.zip", true},     {"AppUniversal.dmg", true},
        {"App-1.0-mac.zip", true}, {"App-cli-1.0.zip", false},
        {"AppHelper.zip", false},  {"Tool-App.zip", false},
        {"Appv.zip", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Source::namesApp(row.name, wanted), row.accepted) << row.name;
    }
    EXPECT_FALSE(Source::namesApp("App.dmg", {}));
}

TEST(GitHubAssetNames, PlatformWordsOfLowerCasedNames) {
    EXPECT_TRUE(Source::isForeignPlatformFile("app-1.0.exe"));
    EXPECT_TRUE(Source::isForeignPlatformFile("app-1.0.appimage"));
    EXPECT_TRUE(Source::isForeignPlatformFile("app-1.0-linux.zip"));
    EXPECT_TRUE(Source::isForeignPlatformFile("app_win_1.0.zip"));
    EXPECT_TRUE(Source::isForeignPlatformFile("app-win64.zip"));
    EXPECT_FALSE(Source::isForeignPlatformFile("app-linuxarm64.zip"));  // not one of the words
    EXPECT_FALSE(Source::isForeignPlatformFile("app-Linux.zip"));       // callers lower-case
    EXPECT_FALSE(Source::isForeignPlatformFile("darwin-app.zip"));

    EXPECT_TRUE(Source::namesTheMac("app.dmg"));
    EXPECT_TRUE(Source::namesTheMac("app.app.zip"));
    EXPECT_TRUE(Source::namesTheMac("app-macos.zip"));
    EXPECT_TRUE(Source::namesTheMac("app-universal2.tar.gz"));
    EXPECT_FALSE(Source::namesTheMac("app-macintosh.zip"));
    EXPECT_FALSE(Source::namesTheMac("app-arm64.zip"));
}

TEST(GitHubAssetChoice, MacCandidatesLeaveOutOtherSystemsWrappersAndCommandLineTools) {
    struct Row {
        std::vector<Source::Asset> assets;
        std::vector<std::string> candidates;
    };
    const Row rows[] = {
        {assetFiles({"App-1.0.dmg", "App-1.0-win64.exe", "App-1.0.AppImage"}), {"App-1.0.dmg"}},
        {assetFiles({"App-1.0.dmg", "App-1.0.dmg.zip", "App-1.0.dmg.sha256", "App-1.0.zip.sig",
                     "Source code.zip", "App.dSYM.zip", "checksums.txt"}),
         {"App-1.0.dmg"}},
        // Other systems' files exist: only the names that say Mac stay.
        {assetFiles(
             {"App-1.0.zip", "App-1.0-linux-x64.tar.gz", "App-1.0-mac.zip", "App-1.0-setup.exe"}),
         {"App-1.0-mac.zip"}},
        // ... unless none says so.
        {assetFiles({"App-1.0.zip", "App-1.0-setup.exe"}), {"App-1.0.zip"}},
        {assetFiles({"App-1.0-linuxarm64.zip", "App-1.0-windows.zip", "App-1.0.tar.xz"}),
         {"App-1.0.tar.xz"}},
        // A command-line build goes while another remains.
        {assetFiles({"app-cli-1.0-macos.zip", "App-1.0-macos.zip"}), {"App-1.0-macos.zip"}},
        {assetFiles({"app-cli-1.0-macos.zip"}), {"app-cli-1.0-macos.zip"}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(assetNames(Source::macCandidates(row.assets)), row.candidates)
            << assetNames(row.assets)[0];
    }
    for (const auto& noMacBuild : {assetFiles({"App-1.0-windows.zip", "App-1.0.exe"}),
                                   assetFiles({"App.tar", "notes.txt"}), assetFiles({})}) {
        EXPECT_THROW(Source::macCandidates(noMacBuild), GitHubSourceError);
    }
}

TEST(GitHubAssetChoice, SelectionScoresAndBreaksTies) {
    struct Row {
        const char* what;
        std::vector<Source::Asset> assets;
        const char* architecture;
        const char* version;
        int macOS;
        const char* chosen;  // nullptr: ambiguous
    };
    const Row rows[] = {
        {"this Mac's processor and zip over universal dmg (10 against 7)",
         assetFiles({"App-arm64.zip", "App-x64.zip", "App-universal.dmg"}), "arm64", "1.0", 15,
         "App-arm64.zip"},
        {"the same on Intel", assetFiles({"App-arm64.zip", "App-x64.zip", "App-universal.dmg"}),
         "x86_64", "1.0", 15, "App-x64.zip"},
        {"a universal zip naming the Mac (11) over a native dmg (9)",
         assetFiles({"App-arm64.dmg", "App-mac-universal.zip"}), "arm64", "1.0", 15,
         "App-mac-universal.zip"},
        {"zip over dmg over tarball over package",
         assetFiles({"App.pkg", "App.tar.gz", "App.dmg", "App.zip"}), "arm64", "1.0", 15,
         "App.zip"},
        {"a package when it is all there is", assetFiles({"App.pkg"}), "x86_64", "1.0", 15,
         "App.pkg"},
        {"the macOS range decides",
         assetFiles({"App-1.0-macos12-14.zip", "App-1.0-macos15-26.zip"}), "arm64", "1.0", 15,
         "App-1.0-macos15-26.zip"},
        {"no range fits: all stay and the version decides",
         assetFiles({"App-1.0-macos12-13.zip", "App-macos13-14.zip"}), "arm64", "1.0", 15,
         "App-1.0-macos12-13.zip"},
        {"one name without a target skips the macOS step",
         assetFiles({"App-2.0-macos11.zip", "App-macos14-sonoma.zip"}), "arm64", "2.0", 15,
         "App-2.0-macos11.zip"},
        {"the version decides", assetFiles({"Other.zip", "App-1.2.3.zip", "App-1.2.3.1.zip"}),
         "arm64", "1.2.3", 15, "App-1.2.3.zip"},
        {"a flavour beside the plain build is no processor variant",
         assetFiles({"App-1.2.zip", "App-1.2-lite.zip"}), "arm64", "1.2", 15, nullptr},
        {"the plain build beside chip words that label nothing",
         assetFiles({"App-1.2.zip", "App-1.2-m1.zip", "App-1.2-m2.zip"}), "arm64", "1.2", 15,
         "App-1.2.zip"},
        {"two builds that carry the version and are no plain build",
         assetFiles({"App-1.2-a.zip", "App-1.2-b.zip"}), "arm64", "1.2", 15, nullptr},
        {"nothing carries the version", assetFiles({"App-a.zip", "App-b.zip"}), "arm64", "1.2", 15,
         nullptr},
    };
    for (const auto& row : rows) {
        if (row.chosen == nullptr) {
            EXPECT_EQ(selectionError(row.assets, row.architecture, row.version, row.macOS),
                      GitHubSourceErrorKind::ambiguousAssets)
                << row.what;
            continue;
        }
        try {
            EXPECT_EQ(
                Source::selectAsset(row.assets, row.architecture, row.version, row.macOS).name,
                row.chosen)
                << row.what;
        } catch (const GitHubSourceError& error) {
            ADD_FAILURE() << row.what << ": " << error.what();
        }
    }
}

TEST(GitHubAssetChoice, SelectionFailsWithoutAMacBuildForThisProcessor) {
    EXPECT_EQ(selectionError(assetFiles({"App-1.0-windows.zip"}), "arm64", "1.0", 15),
              GitHubSourceErrorKind::noCompatibleAsset);
    EXPECT_EQ(selectionError(assetFiles({"App-1.0-arm64.dmg"}), "x86_64", "1.0", 15),
              GitHubSourceErrorKind::noCompatibleAsset);
    const auto chosen = Source::selectAsset(assetFiles({"App-1.0-arm64.dmg"}), "arm64", "1.0", 15);
    EXPECT_EQ(chosen.downloadURL, "https://github.com/o/r/releases/download/1/App-1.0-arm64.dmg");
    EXPECT_EQ(chosen.size, 1000);
}

TEST(GitHubAssetChoice, AppleSiliconOnlyAssetOnIntelWhenEveryMacBuildNeedsAppleSilicon) {
    const auto armOnly = assetFiles({"App-arm64.dmg", "App-arm64.zip", "App-win64.exe"});
    EXPECT_EQ(Source::appleSiliconOnlyAsset(armOnly, "x86_64")->name, "App-arm64.dmg");
    EXPECT_EQ(Source::appleSiliconOnlyAsset(armOnly, "arm64"), std::nullopt);
    EXPECT_EQ(
        Source::appleSiliconOnlyAsset(assetFiles({"App-arm64.dmg", "App-universal.dmg"}), "x86_64"),
        std::nullopt);
    EXPECT_EQ(Source::appleSiliconOnlyAsset(assetFiles({"App-windows.zip"}), "x86_64"),
              std::nullopt);
}

TEST(GitHubAssetChoice, CarriesVersionOnlyAsAWholeNumber) {
    struct Row {
        const char* name;
        const char* version;
        bool carries;
    };
    const Row rows[] = {
        {"app-1.2.3.dmg", "1.2.3", true},   {"App-1.2.3-ARM64.dmg", "1.2.3", true},
        {"app-11.2.3.dmg", "1.2.3", false}, {"app-1.2.3.1.dmg", "1.2.3", false},
        {"app.1.2.3.dmg", "1.2.3", true},   {"app-1.2.3", "1.2.3", true},
        {"1.2.3-app.zip", "1.2.3", true},   {"app-1.2.31-1.2.3.zip", "1.2.3", true},
        {"app-1.2.3.dmg", "", false},       {"app-v2-beta.zip", "V2-Beta", true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Source::carriesVersion(row.name, row.version), row.carries)
            << row.name << " " << row.version;
    }
}

TEST(GitHubAssetChoice, PlainBuildIsTheOneUnsuffixedBuildBesideChipVariants) {
    EXPECT_EQ(Source::plainBuild(
                  assetFiles({"App-1.2-arm64.dmg", "App-1.2.dmg", "App-1.2-intel.dmg"}), "1.2")
                  ->name,
              "App-1.2.dmg");
    for (const auto& noPlainBuild :
         {assetFiles({"App-1.2.dmg"}), assetFiles({"App-1.2.dmg", "App-1.2-lite.dmg"}),
          assetFiles({"App-1.2.dmg", "App-1.2.zip"}),
          assetFiles({"App-1.2.dmg", "App-1.2-x86_64.dmg"}),
          assetFiles({"App-1.2-arm64.dmg", "App-1.2-intel.dmg"}),
          assetFiles({"App-11.2.dmg", "App-11.2-arm64.dmg"})}) {
        EXPECT_EQ(Source::plainBuild(noPlainBuild, "1.2"), std::nullopt)
            << assetNames(noPlainBuild)[0];
    }
    EXPECT_EQ(Source::plainBuild(assetFiles({"App-1.2.dmg", "App-1.2-arm64.dmg"}), ""),
              std::nullopt);
}

TEST(GitHubAssetChoice, WithoutOtherProductsKeepsTheApplicationsFiles) {
    const Source::AssetKeys wanted{"app"};
    EXPECT_EQ(assetNames(Source::withoutOtherProducts(assetFiles({"Tool-1.0.dmg", "App-1.0.dmg"}),
                                                      wanted)),
              std::vector<std::string>{"App-1.0.dmg"});
    // Every file starts with the key: nothing to separate.
    EXPECT_TRUE(Source::withoutOtherProducts(assetFiles({"App-1.0.dmg", "App-1.0-win.exe"}), wanted)
                    .empty());
    // The application's files include another system's build: all of them stay.
    EXPECT_EQ(
        assetNames(Source::withoutOtherProducts(
            assetFiles({"Tool-1.0.dmg", "App-1.0-arm64.zip", "App-1.0-linux.tar.gz"}), wanted)),
        (std::vector<std::string>{"App-1.0-arm64.zip", "App-1.0-linux.tar.gz"}));
    // Other systems are served, but only under another product's name.
    EXPECT_TRUE(Source::withoutOtherProducts(
                    assetFiles({"App-1.0.dmg", "Tool-1.0.exe", "Tool-1.0.dmg"}), wanted)
                    .empty());
    // No Mac build of the application among its files.
    EXPECT_TRUE(
        Source::withoutOtherProducts(assetFiles({"Tool-1.0.dmg", "App-1.0.zip"}), wanted).empty());
    EXPECT_TRUE(
        Source::withoutOtherProducts(assetFiles({"Tool-1.0.dmg", "App-cli-1.0.dmg"}), wanted)
            .empty());
}

TEST(GitHubAssetChoice, AssetsForAppPreferExactArchivesThenNamedFiles) {
    const Source::AssetKeys wanted{"app"};
    EXPECT_EQ(assetNames(Source::assetsForApp(assetFiles({"App.dmg", "App-1.0.zip", "Other.dmg"}),
                                              wanted)),
              std::vector<std::string>{"App.dmg"});
    // An exact key without archive format: every file that names the application.
    EXPECT_EQ(assetNames(Source::assetsForApp(
                  assetFiles({"App", "App-1.0-mac.zip", "AppHelper.zip", "Other.dmg"}), wanted)),
              (std::vector<std::string>{"App", "App-1.0-mac.zip"}));
    EXPECT_EQ(assetNames(Source::assetsForApp(assetFiles({"Tool-1.0.dmg", "App-1.0.dmg"}), wanted)),
              std::vector<std::string>{"App-1.0.dmg"});
    EXPECT_TRUE(Source::assetsForApp(assetFiles({"Foo.dmg", "Bar.dmg"}), wanted).empty());
}

TEST(GitHubAssetChoice, DesktopReleasesOfMultiProductRepositories) {
    const GitHubRepository insomnia{"Kong", "insomnia"};
    const GitHubRepository netbird{"netbirdio", "netbird"};
    const GitHubRepository plain{"owner", "app"};
    EXPECT_EQ(Source::requiredAssetNames(insomnia), (Source::AssetKeys{"insomniacore"}));
    EXPECT_EQ(Source::desktopAssetFormat(insomnia), std::nullopt);
    EXPECT_EQ(Source::requiredAssetNames(netbird), (Source::AssetKeys{"netbird"}));
    EXPECT_EQ(Source::desktopAssetFormat(netbird), ArchiveFormat::package);
    EXPECT_EQ(Source::requiredAssetNames(plain), std::nullopt);

    Source::Release release;
    release.tagName = "core@9.0.0";
    release.htmlURL = "https://github.com/Kong/insomnia/releases/tag/core@9.0.0";
    release.assets = assetFiles({"Insomnia.Core-9.0.0.dmg", "Inso-CLI-9.0.0.zip"});
    const auto desktop = Source::desktopRelease(release, insomnia);
    EXPECT_EQ(assetNames(desktop.assets), std::vector<std::string>{"Insomnia.Core-9.0.0.dmg"});
    EXPECT_EQ(desktop.tagName, release.tagName);
    EXPECT_EQ(Source::desktopRelease(release, plain), release);

    release.assets =
        assetFiles({"netbird_0.28.0_darwin_arm64.pkg", "netbird_0.28.0_darwin_arm64.tar.gz",
                    "netbird-ui_0.28.0_darwin.pkg"});
    EXPECT_EQ(assetNames(Source::desktopRelease(release, netbird).assets),
              std::vector<std::string>{"netbird_0.28.0_darwin_arm64.pkg"});
    EXPECT_TRUE(Source::isDesktopAsset("netbird_0.28.0_darwin_arm64.pkg", netbird));
    EXPECT_FALSE(Source::isDesktopAsset("netbird_0.28.0_darwin_arm64.tar.gz", netbird));
    EXPECT_FALSE(Source::isDesktopAsset("Inso-CLI-9.0.0.zip", insomnia));
    EXPECT_TRUE(Source::isDesktopAsset("anything.zip", plain));
}

}  // namespace
}  // namespace quellmark
