// Reading the Caskroom folders from a real tree on disk: tokens from receipts, the version folder
// per bundle, how deep bundles are searched, and the ordering of Caskroom folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/homebrew/HomebrewInstallation.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using quellmark::testing::TempDir;
using Map = std::map<std::string, std::string>;

class Caskroom : public ::testing::Test {
  protected:
    TempDir dir;
    // Keys have links resolved, so expectations are built on the resolved temp folder.
    fs::path base = fs::canonical(dir.path());
    fs::path caskroom = base / "Caskroom";

    ~Caskroom() override { paths::setRootForTesting(std::nullopt); }

    /// An (empty) bundle folder at `relative` below the Caskroom; returns its key.
    std::string bundle(const std::string& relative) {
        fs::create_directories(caskroom / relative / "Contents");
        return (caskroom / relative).string();
    }
    void receipt(const std::string& token, const std::string& text) {
        dir.write("Caskroom/" + token + "/.metadata/INSTALL_RECEIPT.json", text);
    }
};

TEST_F(Caskroom, TokenComesFromTheFolderAndTheReceiptsTap) {
    struct Case {
        std::string folder;
        std::optional<std::string> receiptText;
        std::string token;
    };
    const std::vector<Case> cases = {
        {"plain", std::nullopt, "plain"},
        {"main", R"({"source": {"tap": "homebrew/cask", "path": "x"}})", "main"},
        {"mixed", R"({"source": {"tap": "HomeBrew/Cask"}})", "mixed"},
        {"tool", R"({"source": {"tap": "acme/tools"}, "arch": "arm64"})", "acme/tools/tool"},
        {"broken", R"({"source": {"tap": "acme/tools")", "broken"},
        {"emptytap", R"({"source": {"tap": ""}})", "emptytap"},
        {"notap", R"({"source": {}})", "notap"},
        {"wrongshape", R"({"source": "acme/tools"})", "wrongshape"},
        {"wrongtype", R"({"source": {"tap": 7}})", "wrongtype"},
        {"array", R"(["acme/tools"])", "array"},
    };
    HomebrewInstallation expected;
    for (const auto& c : cases) {
        if (c.receiptText) {
            receipt(c.folder, *c.receiptText);
        }
        const std::string key = bundle(c.folder + "/1.0/" + c.folder + ".app");
        expected.tokensByPath[key] = c.token;
        expected.versionsByPath[key] = "1.0";
    }

    EXPECT_EQ(HomebrewInstallation::current({caskroom}), expected);
}

TEST_F(Caskroom, BundlesAreFoundFiveLevelsDownAndNeverInHiddenEntries) {
    const std::string five = bundle("deep/3.0/a/b/c/d/Five.app");
    bundle("deep/3.0/a/b/c/d/e/Six.app");
    const std::string outer = bundle("deep/3.0/Outer.app");
    const std::string inner = bundle("deep/3.0/Outer.app/Contents/Helpers/Inner.app");
    bundle("deep/3.0/.cache/Hidden.app");
    bundle("deep/3.0/.Dot.app");
    bundle("deep/3.0/Upper.APP");
    bundle("deep/.metadata/Meta.app");
    bundle(".staging/deep/3.0/Staged.app");
    dir.write("Caskroom/deep/3.0/Readme.app.txt", "");
    dir.write("Caskroom/deep/3.0/Script.app", "a file named like a bundle");
    const std::string script = (caskroom / "deep/3.0/Script.app").string();

    const auto installation = HomebrewInstallation::current({caskroom});

    EXPECT_EQ(installation.tokensByPath,
              (Map{{five, "deep"}, {outer, "deep"}, {inner, "deep"}, {script, "deep"}}));
    EXPECT_EQ(installation.versionsByPath,
              (Map{{five, "3.0"}, {outer, "3.0"}, {inner, "3.0"}, {script, "3.0"}}));

    // Staged bundles are read the same way, in walk order.
    EXPECT_EQ(HomebrewInstallation::stagedApps(caskroom / "deep/3.0"),
              (std::vector<fs::path>{outer, inner, script, five}));
    EXPECT_TRUE(HomebrewInstallation::stagedApps(caskroom / "missing").empty());
}

TEST_F(Caskroom, NewestVersionFolderOfOneCaskWins) {
    struct Case {
        std::vector<std::string> versions;
        std::string expected;
    };
    // Folders are read in name order, so each case has the newer one met first and then last.
    const std::vector<Case> cases = {
        {{"1.9", "1.10"}, "1.10"},
        {{"1.10", "2"}, "2"},
        {{"2.0,100", "2.0,101"}, "2.0,101"},
        {{"2.0,99", "2.0,100"}, "2.0,100"},
        // Builds that are not plain numbers cannot decide: the folder met first stays.
        {{"3.0,b", "3.0,a"}, "3.0,a"},
        {{"1.0", "1.0.0"}, "1.0"},
    };
    for (const auto& c : cases) {
        TempDir fresh;
        const fs::path room = fs::canonical(fresh.path()) / "Caskroom";
        // Every version folder holds the one bundle, through a link.
        const fs::path app = fs::canonical(fresh.path()) / "Applications/App.app";
        fs::create_directories(app);
        for (const auto& version : c.versions) {
            fs::create_directories(room / "app" / version);
            fs::create_directory_symlink(app, room / "app" / version / "App.app");
        }
        const auto installation = HomebrewInstallation::current({room});
        EXPECT_EQ(installation.versionsByPath, (Map{{app.string(), c.expected}}))
            << c.versions[0] << " / " << c.versions[1];
        EXPECT_EQ(installation.tokensByPath, (Map{{app.string(), "app"}}));
    }
}

TEST_F(Caskroom, LinkedBundlesAreKeyedByTheirTargetAndTheLastCaskReadWins) {
    const fs::path shared = base / "Applications/Shared.app";
    fs::create_directories(shared / "Contents");
    const fs::path second = base / "Second";
    fs::create_directories(caskroom / "alpha/2.0");
    fs::create_directories(second / "beta/1.0");
    fs::create_directories(caskroom / "alpha/1.5");
    fs::create_directory_symlink(shared, caskroom / "alpha/2.0/Shared.app");
    fs::create_directory_symlink(shared, caskroom / "alpha/1.5/Shared.app");
    fs::create_directory_symlink(shared, second / "beta/1.0/Shared.app");

    const auto alphaOnly = HomebrewInstallation::current({caskroom});
    EXPECT_EQ(alphaOnly.tokensByPath, (Map{{shared.string(), "alpha"}}));
    EXPECT_EQ(alphaOnly.versionsByPath, (Map{{shared.string(), "2.0"}}));

    // Another cask claiming the same bundle takes both entries, even with an older version.
    const auto both = HomebrewInstallation::current({caskroom, second});
    EXPECT_EQ(both.tokensByPath, (Map{{shared.string(), "beta"}}));
    EXPECT_EQ(both.versionsByPath, (Map{{shared.string(), "1.0"}}));

    // Looked up through links and unstandardised spellings of the same bundle.
    fs::create_directories(base / "elsewhere");
    fs::create_directory_symlink(shared, base / "elsewhere/Link.app");
    for (const fs::path& spelling :
         {base / "elsewhere/Link.app", base / "Applications/./Shared.app/",
          base / "Applications/x/../Shared.app"}) {
        EXPECT_EQ(alphaOnly.tokenForApp(spelling), "alpha") << spelling;
        EXPECT_EQ(alphaOnly.versionForApp(spelling), "2.0") << spelling;
    }
    EXPECT_EQ(alphaOnly.tokenForApp(base / "Applications/Other.app"), std::nullopt);
    EXPECT_EQ(HomebrewInstallation{}.tokenForApp(shared), std::nullopt);
    EXPECT_EQ(HomebrewInstallation{}.versionForApp(shared), std::nullopt);
}

TEST_F(Caskroom, UnreadableFoldersAreSkipped) {
    const std::string good = bundle("good/1.0/Good.app");
    dir.write("Caskroom/notes.txt", "a file where a token folder would be");
    dir.write("Caskroom/flat/1.0", "a file where a version folder would be");
    dir.write("NotAFolder", "");
    // A receipt that is a folder cannot be read: the plain token stays.
    fs::create_directories(caskroom / "good/.metadata/INSTALL_RECEIPT.json");

    const auto installation =
        HomebrewInstallation::current({base / "Missing", base / "NotAFolder", caskroom});

    EXPECT_EQ(installation.tokensByPath, (Map{{good, "good"}}));
    EXPECT_EQ(installation.versionsByPath, (Map{{good, "1.0"}}));
    EXPECT_EQ(HomebrewInstallation::current({}), HomebrewInstallation{});
}

TEST(CaskroomFolders, FolderOfATokenIsItsLastPart) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"acme/tools/foo", "foo"}, {"foo", "foo"}, {"homebrew/cask/bar-baz", "bar-baz"}};
    for (const auto& [token, folder] : cases) {
        EXPECT_EQ(HomebrewInstallation::caskroomFolder(token), folder) << token;
    }
}

TEST_F(Caskroom, ActiveCaskroomComesFirst) {
    // Without a platform root the Mac's own paths stand as they are.
    paths::setRootForTesting(fs::path("/"));
    const auto defaults = HomebrewInstallation::defaultCaskrooms();
    ASSERT_EQ(defaults, (std::vector<fs::path>{"/opt/homebrew/Caskroom", "/usr/local/Caskroom"}));

    struct Case {
        std::optional<fs::path> brew;
        std::vector<fs::path> among;
        std::vector<fs::path> expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, defaults, defaults},
        {"/usr/local/bin/brew", defaults, {"/usr/local/Caskroom", "/opt/homebrew/Caskroom"}},
        {"/opt/homebrew/bin/brew", defaults, {"/opt/homebrew/Caskroom", "/usr/local/Caskroom"}},
        // Compared standardised; the listed folders are returned as written.
        {"/opt/homebrew/sbin/../bin/brew",
         {"/usr/local/Caskroom/", "/opt/homebrew/./Caskroom"},
         {"/opt/homebrew/Caskroom", "/usr/local/Caskroom/"}},
        {"/home/linuxbrew/.linuxbrew/bin/brew",
         defaults,
         {"/home/linuxbrew/.linuxbrew/Caskroom", "/opt/homebrew/Caskroom", "/usr/local/Caskroom"}},
        {"/usr/local/bin/brew", {}, {"/usr/local/Caskroom"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HomebrewInstallation::caskrooms(c.brew, c.among), c.expected)
            << c.brew.value_or("(none)");
    }

    paths::setRootForTesting(base);
    EXPECT_EQ(HomebrewInstallation::defaultCaskrooms(),
              (std::vector<fs::path>{base / "opt/homebrew/Caskroom", base / "usr/local/Caskroom"}));
}

}  // namespace
}  // namespace quellmark
