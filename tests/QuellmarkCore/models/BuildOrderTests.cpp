// Build-only updates, date-led versions and Sparkle build order.
#include "QuellmarkCore/models/BuildOnlyUpdate.hpp"
#include "QuellmarkCore/models/DateStamp.hpp"
#include "QuellmarkCore/models/SparkleBuildOrder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quellmark {
namespace {

constexpr auto asc = ComparisonResult::ascending;
constexpr auto same = ComparisonResult::same;
constexpr auto desc = ComparisonResult::descending;
using Opt = std::optional<std::string_view>;

TEST(BuildOnlyUpdate, FindsTheTwoBuilds) {
    using B = BuildOnlyUpdate::Builds;
    struct Case {
        std::string installedVersion, installedBuild;
        Opt offeredVersion, offeredBuild;
        std::optional<B> expected;
    };
    const std::vector<Case> cases = {
        {"1.2", "345", "1.2", "346", B{"345", "346"}},
        {"1.2", "345", "1.2 (346)", std::nullopt, B{"345", "346"}},
        {"1.2 (345)", "", "1.2", "346", B{"345", "346"}},
        {"1.2", " 345 ", "1.2", " 346", B{"345", "346"}},     // builds trimmed
        {"1.2", "345", "1.2 (999)", "346", B{"345", "346"}},  // the build given apart wins
        {"1.2", "345", "1.3", "346", std::nullopt},
        {"1.2", "345", "1.2", "345", std::nullopt},
        {"1.2", "345", std::nullopt, "346", std::nullopt},
        {"1.2", "", "1.2", "346", std::nullopt},  // nothing installed to compare with
        {"1.2", "345", "1.2", "beta", std::nullopt},
        {"beta", "345", "beta", "346", std::nullopt},  // marketing versions not comparable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installedVersion + " (" + c.installedBuild + ") / " +
                     std::string(c.offeredVersion.value_or("-")) + " (" +
                     std::string(c.offeredBuild.value_or("-")) + ")");
        EXPECT_EQ(BuildOnlyUpdate::builds(c.installedVersion, c.installedBuild, c.offeredVersion,
                                          c.offeredBuild),
                  c.expected);
    }
}

TEST(DateStamp, RecognisesDateNumbers) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"20240315", true},
        {"2024031512", true},
        {"20240315123456", true},
        {"202403151", false},
        {"20241301", false},
        {"20240001", false},
        {"20240300", false},
        {"19891231", false},
        {"21000101", false},
        {"19900101", true},
        {"20991231", true},
        {"20240230", true},
        {"2024031", false},
        {"2024-03-15", false},
        {"2024031a", false},
        {"\u0662\u0660\u0662\u0664\u0660\u0663\u0661\u0665", false},  // not ASCII digits
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(DateStamp::isDate(text), expected) << text;
    }
}

TEST(DateStamp, LeadsAndWrittenAsDate) {
    struct Case {
        std::string text;
        bool leads, writtenAsDate;
    };
    const std::vector<Case> cases = {
        {"20240315", true, true}, {"2024.1", false, true},          {"v2024", false, true},
        {"2099", false, true},    {"1989.1", false, false},         {"2100.5", false, false},
        {"1.0", false, false},    {"nightly 20240315", true, true}, {"beta", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateStamp::leads(c.text), c.leads) << c.text;
        EXPECT_EQ(DateStamp::writtenAsDate(c.text), c.writtenAsDate) << c.text;
    }
}

TEST(DateStamp, ComparesByDate) {
    struct Case {
        std::string a, b;
        ComparisonResult expected;
    };
    const std::vector<Case> cases = {
        {"20240315.1", "20240316", asc},
        {"20240315", "2024031512", same},  // the same day written with more digits
        {"20240315.2", "20240315.1", desc},
        {"1.2", "1.10", asc},
        {"20240315", "1.0", desc},  // only one date: the ordinary comparison
        {"2024031523", "2024031501", desc},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateStamp::compare(c.a, c.b), c.expected) << c.a << " / " << c.b;
    }
}

TEST(DateStamp, FindsTheInstalledCounterpart) {
    using C = DateStamp::Counterpart;
    struct Case {
        std::string published, installedShort, installedBuild;
        Opt recorded;
        std::optional<C> expected;
    };
    const std::vector<Case> cases = {
        {"20240315", "1.0", "20240301", std::nullopt, C{DateStamp::Date{"20240301", true}}},
        {"20240315", "1.0", "345", "20240301", C{DateStamp::Date{"20240301", false}}},
        {"20240315", "1.0", "20240302", "20240301", C{DateStamp::Date{"20240302", true}}},
        {"20240315", "1.0", "345", std::nullopt, C{DateStamp::Nothing{}}},
        {"20240315", "1.0", "345", "1.0", C{DateStamp::Nothing{}}},
        {"1.2", "1.0", "20240301", std::nullopt, std::nullopt},
        {"20240315", "2024.1", "20240301", std::nullopt, std::nullopt},
        {"20240315", "unknown", "20240301", std::nullopt, std::nullopt},
        {"nightly 20240315", "1.0", "345", std::nullopt, C{DateStamp::Nothing{}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.published + " / " + c.installedShort + " / " + c.installedBuild);
        EXPECT_EQ(
            DateStamp::counterpart(c.published, c.installedShort, c.installedBuild, c.recorded),
            c.expected);
    }
}

// Shaped like the release record: the build order takes any record with these fields.
struct SparkleRelease {
    std::string latestVersion;
    std::optional<std::string> buildVersion;
    std::optional<bool> buildIsSparkleVersion;
};

TEST(SparkleBuildOrder, IsBehindForBuildsOfOneShape) {
    struct Case {
        std::string a, b;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"345", "346", true},      {"99", "100", true},   {"345", "1.2.346", false},
        {"1.2.9", "1.2.10", true}, {"", "346", false},    {" \n", "346", false},
        {"346", "345", false},     {"345", "345", false}, {" 345\n", "346", true},
        {"345", "34567", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SparkleBuildOrder::isBehind(c.a, c.b), c.expected) << c.a << " / " << c.b;
    }
}

TEST(SparkleBuildOrder, ReadsTheReleaseBuildOnlyWhenItIsASparkleBuild) {
    EXPECT_TRUE(SparkleBuildOrder::isBehind(SparkleRelease{"1.0", "345", true}, "346"));
    EXPECT_FALSE(SparkleBuildOrder::isBehind(SparkleRelease{"1.0", "345", std::nullopt}, "346"));
    EXPECT_FALSE(SparkleBuildOrder::isBehind(SparkleRelease{"1.0", "345", false}, "346"));
    EXPECT_FALSE(SparkleBuildOrder::isBehind(SparkleRelease{"1.0", std::nullopt, true}, "346"));
}

TEST(SparkleBuildOrder, OrdersReleases) {
    struct Case {
        SparkleRelease a, b;
        bool expected;
        const char* why;
    };
    const std::vector<Case> cases = {
        {{"2.0", "345", true}, {"1.0", "346", true}, false, "a's Sparkle build is behind"},
        {{"1.0", "346", true}, {"2.0", "345", true}, true, "b's Sparkle build is behind"},
        {{"1.0", "346", false}, {"2.0", "345", true}, false, "not both Sparkle: versions decide"},
        {{"2.0", "345", true}, {"1.0", "1.2.3", true}, true, "no shared shape: versions decide"},
        {{"1.0", "345", true}, {"1.0", "345", true}, false, "equal builds and versions"},
        {{"1.0", "346", std::nullopt},
         {"1.0", "345", std::nullopt},
         true,
         "same version, release build higher"},
        {{"1.0", std::nullopt, std::nullopt},
         {"1.0", std::nullopt, std::nullopt},
         false,
         "same version, no builds"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SparkleBuildOrder::isNewer(c.a, c.b), c.expected) << c.why;
    }
}

}  // namespace
}  // namespace quellmark
