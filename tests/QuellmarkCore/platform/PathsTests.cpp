#include "QuellmarkCore/platform/Paths.hpp"

#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace quellmark::paths {
namespace {
namespace fs = std::filesystem;

// Sets the variables Paths reads for one test and puts the old values back afterwards.
class PathsTest : public ::testing::Test {
  protected:
    static constexpr const char* kVariables[] = {"QUELLMARK_ROOT", "HOME", "USER", "XDG_DATA_HOME",
                                                 "XDG_CACHE_HOME"};

    void SetUp() override {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
            ::unsetenv(name);
        }
        ::setenv("HOME", "/home/alice", 1);
        ::setenv("USER", "alice", 1);
    }

    void TearDown() override {
        setRootForTesting(std::nullopt);
        setSupportFolderOverride(std::nullopt);
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(PathsTest, WithoutARootMacLocationsMapOntoHomeAndXdgFolders) {
    struct Case {
        const char* name;
        fs::path got;
        fs::path expected;
    } cases[] = {
        {"root", platformRoot(), "/"},
        {"rooted is unchanged", rooted("/Applications/A.app"), "/Applications/A.app"},
        {"home", home(), "/home/alice"},
        {"library", userLibrary(), "/home/alice/Library"},
        {"preferences", userPreferences(), "/home/alice/Library/Preferences"},
        {"support", applicationSupport(), "/home/alice/.local/share/Quellmark"},
        {"caches", caches(), "/home/alice/.cache/Quellmark"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.name;
    }
    EXPECT_EQ(temporary().filename().string().rfind("Quellmark-", 0), 0u) << temporary();

    ::setenv("XDG_DATA_HOME", "/data", 1);
    ::setenv("XDG_CACHE_HOME", "/cache", 1);
    EXPECT_EQ(applicationSupport(), "/data/Quellmark");
    EXPECT_EQ(caches(), "/cache/Quellmark");

    // Relative XDG folders are ignored, as the XDG rules require.
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(applicationSupport(), "/home/alice/.local/share/Quellmark");
}

TEST_F(PathsTest, ARootHoldsTheWholeMacLayout) {
    testing::TempDir fixture;
    const fs::path root = fixture.path();
    const fs::path user = root / "Users/alice";
    // A trailing slash names the same root.
    ::setenv("QUELLMARK_ROOT", (root.string() + "/").c_str(), 1);
    ::setenv("XDG_DATA_HOME", "/data", 1);  // ignored under a root

    struct Case {
        const char* name;
        fs::path got;
        fs::path expected;
    } cases[] = {
        {"root", platformRoot(), root},
        {"rooted", rooted("/Applications/A.app"), root / "Applications/A.app"},
        {"dot-dot stays inside", rooted("/Applications/../../../etc/passwd"), root / "etc/passwd"},
        {"relative unchanged", rooted("Contents/Info.plist"), "Contents/Info.plist"},
        {"home", home(), user},
        {"library", userLibrary(), user / "Library"},
        {"preferences", userPreferences(), user / "Library/Preferences"},
        {"support", applicationSupport(), user / "Library/Application Support/Quellmark"},
        {"caches", caches(), user / "Library/Caches/com.quellmark.Quellmark"},
        {"temporary", temporary(), root / "tmp/Quellmark"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.name;
    }

    // Files placed in the fixture tree are found where readers look.
    fixture.write("Users/alice/Library/Preferences/com.example.App.plist", "<plist/>");
    EXPECT_TRUE(fs::exists(userPreferences() / "com.example.App.plist"));

    // The environment is read at each call: clearing it ends the root.
    ::unsetenv("QUELLMARK_ROOT");
    EXPECT_EQ(platformRoot(), "/");
    EXPECT_EQ(home(), "/home/alice");
}

TEST_F(PathsTest, TestOverridesWinAndCanBeCleared) {
    ::setenv("QUELLMARK_ROOT", "/from/env", 1);
    setRootForTesting(fs::path("/from/test"));
    EXPECT_EQ(platformRoot(), "/from/test");
    EXPECT_EQ(rooted("/Applications"), "/from/test/Applications");
    setRootForTesting(std::nullopt);
    EXPECT_EQ(platformRoot(), "/from/env");

    setSupportFolderOverride(fs::path("/support/here"));
    EXPECT_EQ(applicationSupport(), "/support/here");
    ::unsetenv("QUELLMARK_ROOT");
    EXPECT_EQ(applicationSupport(), "/support/here");
    setSupportFolderOverride(std::nullopt);
    EXPECT_EQ(applicationSupport(), "/home/alice/.local/share/Quellmark");

    // A root of "/" is no root at all.
    setRootForTesting(fs::path("/"));
    EXPECT_EQ(rooted("/Applications"), "/Applications");
}

}  // namespace
}  // namespace quellmark::paths
