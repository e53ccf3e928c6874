// Implausible version jumps and whether a version names what an application carries.
#include "QuellmarkCore/models/VersionJump.hpp"
#include "QuellmarkCore/models/VersionNaming.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quellmark {
namespace {

using Opt = std::optional<std::string_view>;

// Shaped like the installed-application record.
struct JumpApp {
    std::string bundleID;
    std::string shortVersion;
    std::string buildVersion;
};

TEST(VersionJump, JudgesByTheLengthOfTheFirstNumber) {
    struct Case {
        std::string installed, offered;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"2023.5", "5.1", true}, {"9.0", "10.0", false},  {"1.0", "100.0", true},
        {"0.9", "10.1", false},  {"007.1", "10", false},  {"beta", "1.0", false},
        {"1.0", "", false},      {"v1.2", "123.0", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VersionJump::isImplausible(c.installed, c.offered), c.expected)
            << c.installed << " / " << c.offered;
    }
    EXPECT_TRUE(VersionJump::isImplausible(JumpApp{"com.example.a", "2023.5", "1"}, "5.1"));
    EXPECT_FALSE(VersionJump::isImplausible(JumpApp{"com.example.a", "5.0", "1"}, "5.1"));
}

TEST(VersionJump, BehindAndCurrent) {
    struct Case {
        std::string installed, reported;
        bool behind, current;
    };
    const std::vector<Case> cases = {
        {"2.0", "1.0", true, true},
        {"1.0", "2.0", false, false},
        {"1.0", "1.0.0", false, true},
        {"2023.5", "5.1", false, false},  // implausible: neither behind nor current
        {"5.1", "2023.5", false, false},
        {"2023.5", "2023.5", false, true},
        {"abc", "abc", false, true},  // equal texts are current even when not comparable
        {" 1.0 ", "1.0", false, true},
        {"beta", "1.0", false, false},
        {"", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.installed + "' / '" + c.reported + "'");
        EXPECT_EQ(VersionJump::rawVersionIsBehind(c.installed, c.reported), c.behind);
        EXPECT_EQ(VersionJump::rawVersionIsCurrent(c.installed, c.reported), c.current);
        const JumpApp app{"com.example.app", c.installed, ""};
        EXPECT_EQ(VersionJump::selfUpdatingSourceIsBehind(app, c.reported), c.behind);
        EXPECT_EQ(VersionJump::selfUpdatingSourceIsCurrent(app, c.reported), c.current);
    }
}

TEST(VersionJump, NamesARevisionInTheDownload) {
    struct Case {
        std::string number;
        Opt fileName;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"12345", "build12345.dmg", true},
        {"12345", "app-r12345.zip", true},
        {"12345", "App-Rev12345.zip", true},
        {"12345", "appr12345.zip", false},        // a letter before
        {"12345", "app-r123456.zip", false},      // a digit after
        {"12345", "appr12345-r12345.zip", true},  // the search goes on past a miss
        {"12345", "r12345", true},
        {"12345", "app-12345.zip", false},
        {"12345", std::nullopt, false},
        {"", "r.zip", false},
        {"12a", "r12a.zip", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VersionJump::namesRevision(c.number, c.fileName), c.expected)
            << c.number << " in " << c.fileName.value_or("(none)");
    }
}

TEST(VersionJump, BuildAnsweringABareNumber) {
    struct Case {
        std::string bare, installedShort, installedBuild;
        Opt fileName;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"345", "1.2.345", "", std::nullopt, "345"},
        {"4567", "1.2.345", "", std::nullopt, "345"},
        {"12345", "1.2", "12346", "app-build12345.dmg", "12346"},
        {"12345", "1.2", "12346", "app.dmg", std::nullopt},
        {"12345", "1.2", "12346", std::nullopt, std::nullopt},
        {"2", "1.2", "", std::nullopt, std::nullopt},           // not an implausible jump
        {"1.2345", "1.2.345", "", std::nullopt, std::nullopt},  // not a bare number
        {"12345", "345", "", std::nullopt, std::nullopt},       // short version of one piece
        {" 345 ", "1.2.345", "", std::nullopt, "345"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bare + " / " + c.installedShort + " / " + c.installedBuild);
        EXPECT_EQ(
            VersionJump::buildAnswering(c.bare, c.installedShort, c.installedBuild, c.fileName),
            c.expected);
    }
}

TEST(VersionJump, BuildLineAnswering) {
    struct Case {
        std::string published, installedShort, installedBuild;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"12.3.4567", "1.2", "12.3.4567", "12.3.4567"},
        {"5.2.1", "2.1", "5.2.1", std::nullopt},  // short version's numbers as long as the build's
        {"12.3.4568", "1.2", "12.3.4567", "12.3.4567"},
        {"1.2.3", "1.2.4", "1.2.3", std::nullopt},        // reads like the short version as well
        {"12.3", "1.2", "4567", std::nullopt},            // the build has one number
        {"12.3.45678", "1.2", "12.3.456", std::nullopt},  // lengths two apart
        {"12.3.4567b", "1.2", "12.3.4567", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.published + " / " + c.installedShort + " / " + c.installedBuild);
        EXPECT_EQ(VersionJump::buildLineAnswering(c.published, c.installedShort, c.installedBuild),
                  c.expected);
    }
}

TEST(VersionNaming, NamesTheInstalledVersion) {
    struct Case {
        std::string version;
        JumpApp app;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"1.2 (345)", {"com.example.app", "1.2", "345"}, true},
        {"1.2 (345)", {"com.example.app", "1.2", "346"}, false},
        {"1.2.3.456", {"com.example.app", "1.2.3", "1.2.3.456"}, true},
        {"1.2.3.456", {"com.example.app", "1.2.3", "1.2.3.450"}, false},
        {"15.2.350", {"com.example.app", "15.2", "2015.2.350"}, true},
        {"v1.2.0", {"com.example.app", "1.2", ""}, true},
        {"1.2 (345)", {"com.example.app", "1.2", ""}, false},
        {"1.3 (345)", {"com.example.app", "1.2", "345"}, false},
        {"345", {"com.example.app", "1.2", "345"}, true},  // the build alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version + " / " + c.app.shortVersion + " (" + c.app.buildVersion + ")");
        EXPECT_EQ(VersionNaming::names(c.version, c.app), c.expected);
        EXPECT_EQ(VersionNaming::names(c.version, std::nullopt, c.app.shortVersion,
                                       c.app.buildVersion, true),
                  c.expected);
    }
    EXPECT_FALSE(VersionNaming::names("345", std::nullopt, "1.2", "345", false));
}

}  // namespace
}  // namespace quellmark
