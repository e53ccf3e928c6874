#include "QuellmarkCore/sources/github/GitHubReleaseSource.hpp"
#include "QuellmarkCore/sources/github/ReleaseFlavour.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace quellmark {
namespace {

using Source = GitHubReleaseSource;

// A published release with one file per name.
Source::Release taggedRelease(std::string tag, std::initializer_list<const char*> files,
                              std::optional<std::string> title = std::nullopt) {
    Source::Release release;
    release.tagName = std::move(tag);
    release.name = std::move(title);
    release.htmlURL = "https://github.com/owner/app/releases/tag/" + release.tagName;
    for (const char* file : files) {
        release.assets.push_back(
            {file, "https://github.com/owner/app/releases/download/" + release.tagName + "/" + file,
             std::nullopt});
    }
    return release;
}

std::vector<std::string> offeredTags(const std::vector<Source::Release>& releases) {
    std::vector<std::string> tags;
    for (const auto& release : releases) {
        tags.push_back(release.tagName);
    }
    return tags;
}

std::vector<std::string> offeredTo(const std::vector<Source::Release>& page,
                                   std::optional<std::string> installed,
                                   std::string_view architecture = "arm64") {
    return offeredTags(
        Source::offered(page, page, Source::AssetKeys{"app"}, architecture, installed, 15));
}

TEST(GitHubReleaseVersions, VersionFromTag) {
    struct Row {
        const char* tag;
        const char* version;
    };
    const Row rows[] = {
        {"v1.2.3", "1.2.3"},
        {"V2.0", "2.0"},
        {"release-1.4", "1.4"},
        {"Release-v2.0", "2.0"},
        {"version-3.1", "3.1"},
        {"release-version-3.2", "3.2"},
        {"myapp-v1.2.3", "1.2.3"},
        {"desktop@1.2.3", "1.2.3"},
        {"electron-app@1.2.3", "1.2.3"},
        {"app_2.0.1", "2.0.1"},
        {"app-beta-1.2", "1.2"},
        {"desktop-2024-05", "desktop-2024-05"},
        {"nightly", "nightly"},
        {"vnext", "vnext"},
        {"  v1.2\n", "1.2"},
        {"1.4.2-2024-03-18-1187", "1.4.2-2024-03-18-1187"},
        {"", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Source::version(row.tag), row.version) << "[" << row.tag << "]";
    }
}

TEST(GitHubReleaseVersions, ReleaseVersionAndBuildFromDatedTagsAndTitles) {
    struct Row {
        const char* tag;
        std::optional<std::string> title;
        const char* version;
        std::optional<std::string> build;
    };
    const Row rows[] = {
        {"1.4.2-2024-03-18-1187", std::nullopt, "1.4.2", "1187"},
        {"v1.4.2_2024-03-18_1187+arm", std::nullopt, "1.4.2", "1187"},
        {"2.0.0_2023-12-01", std::nullopt, "2.0.0", std::nullopt},
        {"2.0.0-2023-12-01-notes", std::nullopt, "2.0.0", std::nullopt},
        {"1.4.2-2024-13-01", std::nullopt, "1.4.2-2024-13-01", std::nullopt},
        {"1.2.3-2024-01-01-beta", std::nullopt, "1.2.3-2024-01-01-beta", std::nullopt},
        {"r57", "App 3.2.1", "3.2.1", std::nullopt},
        {"nightly", "Nightly", "nightly", std::nullopt},
        {"v2", "App 3.2.1", "3.2.1", std::nullopt},
        {"v2.1", "App 3.2.1", "2.1", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Source::version(row.tag, row.title), row.version) << row.tag;
        EXPECT_EQ(Source::build(row.tag, row.title), row.build) << row.tag;
    }
}

TEST(GitHubReleaseVersions, OfferedDropsAReleaseWhoseDownloadCarriesAnotherReleasesVersion) {
    const auto misfiled = taggedRelease("v2.0", {"App-1.9.dmg"});
    const auto older = taggedRelease("v1.9", {"App-1.9.dmg"});
    EXPECT_EQ(offeredTo({misfiled, older}, "1.8"), std::vector<std::string>{"v1.9"});
    // Without 1.9 on the page nothing says the file belongs elsewhere.
    EXPECT_EQ(offeredTo({misfiled}, "1.8"), std::vector<std::string>{"v2.0"});
    // A file without a version in its name, and one that carries the version's leading number.
    EXPECT_EQ(offeredTo({taggedRelease("v2.0", {"App.dmg"}), older}, "1.8"),
              (std::vector<std::string>{"v2.0", "v1.9"}));
    EXPECT_EQ(offeredTo({taggedRelease("2.0-build7", {"App-2.0.dmg"}), older}, "1.8"),
              (std::vector<std::string>{"2.0-build7", "v1.9"}));
    // A release whose selection fails is offered all the same: the source reports the error.
    EXPECT_EQ(offeredTo({taggedRelease("v2.0", {"App-2.0-a.zip", "App-2.0-b.zip"}), older}, "1.8"),
              (std::vector<std::string>{"v2.0", "v1.9"}));
}

TEST(GitHubReleaseVersions, OfferedKeepsTheInstalledFlavour) {
    const std::vector<Source::Release> page{
        taggedRelease("2.1-lite", {"App-2.1-lite.dmg"}),
        taggedRelease("2.1", {"App-2.1.dmg"}),
        taggedRelease("2.0", {"App-2.0.dmg"}),
    };
    EXPECT_EQ(Source::flavourWords(page, {"app"}, "arm64", 15), std::set<std::string>{"lite"});
    EXPECT_EQ(offeredTo(page, "2.0"), (std::vector<std::string>{"2.1", "2.0"}));
    EXPECT_EQ(offeredTo(page, "2.0 Lite"), std::vector<std::string>{"2.1-lite"});
    EXPECT_EQ(offeredTo(page, std::nullopt), (std::vector<std::string>{"2.1", "2.0"}));

    // No plain 2.1: no word is proven, and every release is offered to either installation.
    const std::vector<Source::Release> unproven{taggedRelease("2.1-lite", {"App-2.1-lite.dmg"}),
                                                taggedRelease("2.0", {"App-2.0.dmg"})};
    EXPECT_TRUE(Source::flavourWords(unproven, {"app"}, "arm64", 15).empty());
    EXPECT_EQ(offeredTo(unproven, "2.0"), (std::vector<std::string>{"2.1-lite", "2.0"}));
    EXPECT_EQ(offeredTo(unproven, "2.0 Lite"), (std::vector<std::string>{"2.1-lite", "2.0"}));

    // The plain release has no download for this Mac: it proves nothing.
    const std::vector<Source::Release> plainForIntelOnly{
        taggedRelease("2.1-lite", {"App-2.1-lite.dmg"}), taggedRelease("2.1", {"App-2.1-x64.dmg"})};
    EXPECT_TRUE(Source::flavourWords(plainForIntelOnly, {"app"}, "arm64", 15).empty());
    EXPECT_EQ(Source::flavourWords(plainForIntelOnly, {"app"}, "x86_64", 15),
              std::set<std::string>{"lite"});

    // Drafts prove nothing either.
    auto draftPlain = taggedRelease("2.1", {"App-2.1.dmg"});
    draftPlain.draft = true;
    EXPECT_TRUE(Source::flavourWords({page[0], draftPlain}, {"app"}, "arm64", 15).empty());
}

TEST(GitHubReleaseVersions, OfferedConsidersEveryCandidateWhenNoneNamesTheApplication) {
    const std::vector<Source::Release> page{taggedRelease("v3.0", {"Other-3.0.zip"}),
                                            taggedRelease("v2.0", {"App-2.0.zip"}),
                                            taggedRelease("v1.0", {"App-1.0-setup.exe"})};
    // Only v2.0 has a Mac archive that names the application.
    EXPECT_EQ(offeredTo(page, "1.0"), std::vector<std::string>{"v2.0"});
    const std::vector<Source::Release> unnamed{taggedRelease("v3.0", {"Other-3.0.zip"}),
                                               taggedRelease("v2.0", {"Tool-2.0.zip"})};
    EXPECT_EQ(offeredTo(unnamed, "1.0"), (std::vector<std::string>{"v3.0", "v2.0"}));
    EXPECT_TRUE(Source::offered({}, unnamed, {"app"}, "arm64", "1.0", 15).empty());
}

TEST(ReleaseFlavour, SplitsAVersionAndOneWord) {
    struct Row {
        const char* version;
        std::optional<ReleaseFlavour::Split> split;
    };
    const Row rows[] = {
        {"2.0 Lite", ReleaseFlavour::Split{"2.0", "lite"}},
        {"3.1-LEGACY", ReleaseFlavour::Split{"3.1", "legacy"}},
        {"  4_Pro2\t", ReleaseFlavour::Split{"4", "pro2"}},
        {"2.0", std::nullopt},
        {"2.0-beta", std::nullopt},
        {"2.0 final", std::nullopt},
        {"2.0 Lite Edition", std::nullopt},
        {"2.0-2lite", std::nullopt},
        {"v2.0-lite", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ReleaseFlavour::split(row.version), row.split) << row.version;
    }
}

TEST(ReleaseFlavour, WordsAreProvenByAPlainReleaseOfTheSameNumber) {
    EXPECT_EQ(ReleaseFlavour::words({"2.0", "2.0 Lite", "1.9 Pro"}), std::set<std::string>{"lite"});
    EXPECT_EQ(ReleaseFlavour::words({"2.0.0", "2.0 Lite"}), std::set<std::string>{"lite"});
    EXPECT_TRUE(ReleaseFlavour::words({"2.0 Lite"}).empty());
    EXPECT_TRUE(ReleaseFlavour::words({}).empty());

    const std::set<std::string> lite{"lite"};
    EXPECT_EQ(ReleaseFlavour::named("2.0 Lite", lite), "lite");
    EXPECT_EQ(ReleaseFlavour::named("2.0.1-Lite-2", lite), "lite");
    EXPECT_EQ(ReleaseFlavour::named("2.0", lite), std::nullopt);
    EXPECT_EQ(ReleaseFlavour::named("2.0 Lite", {}), std::nullopt);
    EXPECT_EQ(ReleaseFlavour::named("2.0 Litexx", lite), std::nullopt);
}

}  // namespace
}  // namespace quellmark
