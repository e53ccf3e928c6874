#include "QuellmarkCore/versions/AppVersion.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quellmark {
namespace {

constexpr auto buildsAsc = ComparisonResult::ascending;
constexpr auto buildsSame = ComparisonResult::same;
constexpr auto buildsDesc = ComparisonResult::descending;
using Opt = std::optional<std::string_view>;

TEST(AppVersionBuilds, SplitsMarketingAndBuild) {
    using MB = AppVersion::MarketingAndBuild;
    const std::vector<std::pair<std::string, MB>> cases = {
        {"1.2 (345)", {"1.2", "345"}},
        {"  1.2 ( 345 ) ", {"1.2", "345"}},
        {"1.2 (a) (345)", {"1.2 (a)", "345"}},  // the last "(" opens the build
        {"1.2 ()", {"1.2 ()", std::nullopt}},
        {"(345)", {"(345)", std::nullopt}},
        {"1.2(345) x", {"1.2(345) x", std::nullopt}},
        {"1.2", {"1.2", std::nullopt}},
        {"1.2)", {"1.2)", std::nullopt}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(AppVersion::splitMarketingAndBuild(text), expected) << "'" << text << "'";
    }
}

TEST(AppVersionBuilds, SharesBuildShape) {
    struct Case {
        std::string a, b;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"345", "3456", true},   {"345", "34567", false}, {"1.2", "10.20", true},
        {"1.2", "1.2.3", false}, {"1..2", "1.2", true},   {"beta", "beta", false},
        {"345", "", false},      {"99", "100", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppVersion::sharesBuildShape(c.a, c.b), c.expected) << c.a << " / " << c.b;
    }
}

TEST(AppVersionBuilds, ComparesWithBuilds) {
    struct Case {
        std::string a;
        Opt buildA;
        std::string b;
        Opt buildB;
        ComparisonResult expected;
    };
    const std::vector<Case> cases = {
        // A prerelease whose build is higher wins; without a comparable build it stays older.
        {"2.0 beta 3", "120", "2.0", "100", buildsDesc},
        {"2.0 beta 3", "1.2", "2.0", "100", buildsAsc},
        {"2.0 beta 3", std::nullopt, "2.0", "100", buildsAsc},
        {"2.0 beta 3", "120", "2.0", std::nullopt, buildsAsc},
        {"2.0 beta 3", " 120\n", "2.0", "100", buildsDesc},  // builds trimmed of line breaks too
        // The other side numbers this one's letter: the builds decide.
        {"1.0a", "5", "1.0a2", "4", buildsDesc},
        {"1.0a", "4", "1.0a2", "5", buildsAsc},
        // A letter against its stem: the builds decide.
        {"1.0a", "100", "1.0", "200", buildsAsc},
        // Equal builds leave the token comparison.
        {"1.0a", "100", "1.0", "100", buildsDesc},
        // Versions that differ in other ways: the builds play no part.
        {"1.3", "1", "1.2", "999", buildsDesc},
        {"1.2", "999", "1.3", "1", buildsAsc},
        // Same versions stay the same whatever the builds.
        {"1.2", "1", "1.2", "2", buildsSame},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " (" + std::string(c.buildA.value_or("-")) + ") / " + c.b + " (" +
                     std::string(c.buildB.value_or("-")) + ")");
        EXPECT_EQ(AppVersion::compare(c.a, c.buildA, c.b, c.buildB), c.expected);
    }
}

TEST(AppVersionBuilds, ReleaseIsNewer) {
    struct Case {
        std::string release;
        Opt releaseBuild;
        std::string installed;
        std::string installedBuild;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"1.2 (346)", std::nullopt, "1.2", "345", true},
        {"1.2", std::nullopt, "1.2", "345", false},
        {"1.2", "346", "1.2", "345", true},
        {"1.2", "346", "1.2 (347)", "", false},
        {"1.2", "348", "1.2 (347)", "", true},
        {"1.3", std::nullopt, "1.2", "999", true},
        {"1.2", "  ", "1.2", "345", false},  // a blank release build says nothing
        {"1.2", "345", "1.2", "345", false},
        {"1.1", "999", "1.2", "1", false},
        // A blank installed build is no build: the same version is not offered again.
        {"1.2", "346", "1.2", " \n", false},
        {"1.2", "346", "1.2 (345)", " ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.release + " (" + std::string(c.releaseBuild.value_or("-")) + ") / " +
                     c.installed + " (" + c.installedBuild + ")");
        EXPECT_EQ(
            AppVersion::releaseIsNewer(c.release, c.releaseBuild, c.installed, c.installedBuild),
            c.expected);
    }
}

TEST(AppVersionBuilds, InstalledBuildNumbers) {
    using BN = AppVersion::BuildNumbers;
    struct Case {
        std::string release, shortVersion, build;
        std::optional<BN> expected;
    };
    const std::vector<Case> cases = {
        {"1.2.3.456", "1.2.3", "1.2.3.450", BN{"456", "450"}},
        {"5.2.1.350", "5.2.1", "52.1.345", BN{"350", "345"}},  // first two numbers folded
        {"15.2.350", "15.2", "2015.2.345", BN{"350", "345"}},
        {"5.2.350", "5.2", "125.2.345", BN{"350", "345"}},
        {"5.2.350", "5.2", "15.2.345", std::nullopt},  // first number one character longer
        {"1.02.7", "1.2", "1.2.5", BN{"7", "5"}},      // leading zeros do not count
        {"1.2.3", "1.2.3", "1.2.3.4", std::nullopt},   // no extra number in the release
        {"1.3.456", "1.2", "1.2.450", std::nullopt},   // release is another version
        {"1.2.3.456", "1.2.3", "1.2.4.450", std::nullopt},
        {"1.2.3.x", "1.2.3", "1.2.3.450", std::nullopt},
        {"1.2.3.456", "1.2.3", "", std::nullopt},
        {"5.2.1.350", "5.2.1", "52.2.345", std::nullopt},  // folded, but the middle differs
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.release + " / " + c.shortVersion + " / " + c.build);
        EXPECT_EQ(AppVersion::installedBuildNumbers(c.release, c.shortVersion, c.build),
                  c.expected);
    }
    EXPECT_EQ(AppVersion::againstInstalledBuildNumber("1.2.3.456", "1.2.3", "1.2.3.450"),
              buildsDesc);
    EXPECT_EQ(AppVersion::againstInstalledBuildNumber("1.2.3.456", "1.2.3", "1.2.3.0456"),
              buildsSame);
    EXPECT_EQ(AppVersion::againstInstalledBuildNumber("1.2.3", "1.2.3", "1.2.3.450"), std::nullopt);
}

TEST(AppVersionBuilds, AddsATrailingBuildAndPackagingRevisions) {
    EXPECT_TRUE(AppVersion::addsATrailingBuild("1.2.3.4567", "1.2.3"));
    EXPECT_FALSE(AppVersion::addsATrailingBuild("1.2.3.4", "1.2.3"));
    EXPECT_FALSE(AppVersion::addsATrailingBuild(".45", ""));
    EXPECT_FALSE(AppVersion::addsATrailingBuild("1.2.3.45a", "1.2.3"));
    EXPECT_FALSE(AppVersion::addsATrailingBuild("1.2.4.4567", "1.2.3"));

    struct Case {
        std::string version, other, build;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"1.2.3-1", "1.2.3", "345", true},
        {"1.2.3-1", "1.2.3", "4", false},  // a build like the tail: the tail is no revision
        {"1.2.3-12", "1.2.3", "345", false},
        {"1.2.3-1.2", "1.2.3", "345", true},
        {"1.2.3-1.2", "1.2.3", "2.3", true},  // that build merely ends the version
        {"1.2.3-1.2", "1.2.3", "4.5", false},
        {"1.2.4-1", "1.2.3", "345", false},
        {"-1", "1.2.3", "345", false},
        {"1.2.3", "1.2.3", "345", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppVersion::isPackagingRevision(c.version, c.other, c.build), c.expected)
            << c.version << " of " << c.other << " build " << c.build;
    }
}

TEST(AppVersionBuilds, ComparesCaskVersions) {
    struct Case {
        std::string a, b;
        ComparisonResult expected;
    };
    const std::vector<Case> cases = {
        {"1.2,345", "1.2,346", buildsAsc},    {"1.2,345", "1.2,abc", buildsSame},
        {"1.3,1", "1.2,999", buildsDesc},     {"1.2,345", "1.2", buildsSame},
        {"1.2,345", "1.2,34567", buildsSame},  // no shared shape
        {"1.2, 346", "1.2,345", buildsDesc},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppVersion::compareCaskVersions(c.a, c.b), c.expected) << c.a << " / " << c.b;
    }
}

}  // namespace
}  // namespace quellmark
