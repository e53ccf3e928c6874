#include "QuellmarkCore/versions/AppVersion.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace quellmark {
namespace {

constexpr auto asc = ComparisonResult::ascending;
constexpr auto same = ComparisonResult::same;
constexpr auto desc = ComparisonResult::descending;

const char* name(ComparisonResult r) {
    return r == asc ? "ascending" : r == desc ? "descending" : "same";
}

struct CompareCase {
    std::string a;
    std::string b;
    ComparisonResult expected;
};

// Descending means the first text is newer.
const std::vector<CompareCase> kCompareCases = {
    {"1.0", "1.0.0", same},
    {"1.0.0.0.0", "1", same},
    {"1.0", "1.0b1", desc},  // the word ranks below the zero that pads the shorter list
    {"1.0a", "1.0", desc},
    {"1.0.1", "1.0a", desc},
    {"1.0z", "1.0.1", asc},
    {"1.0 b", "1.0", desc},  // a single "b" after a number is a letter
    {"1.0 beta", "1.0", asc},
    {"2.0 beta 3", "2.0", asc},
    {"2.0.0-rc.1", "2.0.0", asc},
    {"1.0rc1", "1.0b2", desc},
    {"1.0-alpha", "1.0-beta", asc},
    {"1.0 preview", "1.0 rc", desc},  // "preview" is an ordinary word of rank 3
    {"v2.1", "2.1", same},
    {"V2.1", "2.1", same},
    {"v1.12.0", "1.12.1", asc},
    {"V10", "v9.9", desc},
    {"v1..2", "1.2", same},
    {"v", "", same},
    {"v1.0b1", "1.0", asc},  // a "v" before more than numbers and dots
    {"Version 2", "2", same},
    {"version 2", "2", same},  // "ersion" is a leading word and is dropped
    {"1.0 final", "1.0", same},
    {"1.0 GA", "1.0", same},
    {"1.0_2", "1.0.2", same},
    {"1.2.3+45", "1.2.3", same},
    {"1.2.3-abc1234", "1.2.3", same},
    {"1.2.3 commit abc1234", "1.2.3", same},
    {"1.2.3 abc1234 (arm)", "1.2.3", same},
    {"1.2.3-beta-abc1234-x", "1.2.3-beta", same},
    {"2023-1.2.3-20230415", "1.2.3", same},
    {"2023-10.20.30-456", "10.20.30", same},
    {"2023-10.20.30-45", "2023.10.20.30.45", same},  // last part not longer: no release name
    {"2023.1-1.2.3-20230415", "1.2.3", same},
    {"20231-1.2.3-20230415", "20231.1.2.3.20230415", same},  // not a four-digit year
    {"2023.1.1-1.2.3-20230415", "2023.1.1.1.2.3.20230415", same},
    {"2023-1-12", "2023.1.12", same},  // a version of one number
    {"2023-1..3-456", "2023.1.3.456", same},
    {"1.2 (345)", "1.2.345", same},
    {"1.0 (Build 5A12)", "1.0.512", same},
    {"1.0 (beta)", "1.0", same},
    {"1.2,345", "1.2", same},
    {"1:1.2", "1", same},
    // A number too large for 64 bits saturates: it stays above every number that fits.
    {"99999999999999999999", "0", desc},
    {"1.99999999999999999999", "1.1", desc},
    {"20240101123456789012", "2", desc},
    {"v20240101123456789012-beta", "v2-beta", desc},  // also beside words and marks
    {"99999999999999999999", "9223372036854775807", same},
    {"1.99999999999999999999", "1.99999999999999999998", same},
    {"9223372036854775807", "9223372036854775806", desc},
    {"9223372036854775808", "1", desc},  // one past the largest 64-bit number
    {"10", "9.9", desc},
    {"1.0.B", "1.0.b", same},
    {"1.0a.5", "1.0", asc},  // a number after the word: it stays a word
    {"beta", "0", same},
    {"beta", "", same},
    {"beta", "1.0", asc},
    {" 1.2 ", "1.2", same},
    // Digits of other scripts are number characters but do not read as a number.
    {"\u0661.\u0662", "0", same},
    {"1.\u0662", "1.0", same},
    {"1.\uFF12", "1.1", asc},
    // The Kelvin sign lower-cases to "k": a trailing letter like "k".
    {"1.0\u212A", "1.0k", same},
    {"1.0-\u03B2eta", "1.0-beta", desc},  // not the word "beta": an ordinary word
    {"1.2\xFF", "1.2", asc},              // invalid UTF-8 reads as a word
};

TEST(AppVersionCompare, OrdersTheTable) {
    for (const auto& row : kCompareCases) {
        SCOPED_TRACE("'" + row.a + "' against '" + row.b + "'");
        EXPECT_EQ(name(AppVersion::compare(row.a, row.b)), std::string(name(row.expected)));
        EXPECT_EQ(AppVersion::compare(row.b, row.a), reversed(row.expected));
        EXPECT_EQ(AppVersion::isNewer(row.a, row.b), row.expected == desc);
    }
}

TEST(AppVersionCompare, IsATotalOrderOverEveryTextOfTheTable) {
    std::vector<std::string> texts;
    for (const auto& row : kCompareCases) {
        texts.push_back(row.a);
        texts.push_back(row.b);
    }
    const auto n = texts.size();
    std::vector<std::vector<ComparisonResult>> r(n, std::vector<ComparisonResult>(n));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            r[i][j] = AppVersion::compare(texts[i], texts[j]);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(r[i][i], same) << texts[i];
        for (std::size_t j = 0; j < n; ++j) {
            ASSERT_EQ(r[i][j], reversed(r[j][i])) << texts[i] << " / " << texts[j];
            for (std::size_t k = 0; k < n; ++k) {
                if (r[i][j] != desc && r[j][k] != desc) {
                    ASSERT_NE(r[i][k], desc)
                        << texts[i] << " <= " << texts[j] << " <= " << texts[k];
                }
            }
        }
    }
}

TEST(AppVersionCompare, GivesTheSameAnswersOnSeveralThreadsAtOnce) {
    std::vector<ComparisonResult> expected;
    for (const auto& row : kCompareCases) {
        expected.push_back(AppVersion::compare(row.a, row.b));
    }
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                for (std::size_t i = 0; i < kCompareCases.size(); ++i) {
                    if (AppVersion::compare(kCompareCases[i].a, kCompareCases[i].b) !=
                        expected[i]) {
                        ++mismatches[t];
                    }
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(AppVersionReading, IsComparable) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},     {"   ", false},   {"Unknown", false}, {"UNKNOWN", false},
        {"beta", false}, {"a", false},     {"v1", true},       {" 1 ", true},
        {"1.0a", true},  {"\u0663", true},  // a number token, of value 0
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(AppVersion::isComparable(text), expected) << "'" << text << "'";
    }
}

TEST(AppVersionReading, IsCommitHash) {
    const std::string forty = "0123456789abcdef0123456789abcdef01234567";
    const std::vector<std::pair<std::string, bool>> cases = {
        {"abc1234", true},  {"abcdef0", true}, {"1234567", false},  {"deadbeef", false},
        {"ABC1234", false}, {"abc123", false}, {forty, true},       {forty + "8", false},
        {"abc123g", false}, {"", false},       {"abc 1234", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(AppVersion::isCommitHash(text), expected) << "'" << text << "'";
    }
}

TEST(AppVersionReading, FirstNumbersAndMajorComponent) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> major;
        std::optional<std::string> first;
        std::optional<std::int64_t> digits;
    };
    const std::vector<Case> cases = {
        {"v12.3", 12, "12", 2},
        {"0.9", 0, "0", 1},
        {"007.1", 7, "007", 1},
        {"Version 7.1", 7, "7", 1},
        {"beta", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"1.2 (345)", 1, "1", 1},
        {"nightly 20240315", 20240315, "20240315", 8},
        {"99999999999999999999.1", std::numeric_limits<std::int64_t>::max(),
         "99999999999999999999", 20},
        {"\u0663\u0664.1", 0, "\u0663\u0664", 2},  // two characters, not a readable number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        EXPECT_EQ(AppVersion::majorComponent(c.text), c.major);
        EXPECT_EQ(AppVersion::firstNumber(c.text), c.first);
        EXPECT_EQ(AppVersion::firstNumberDigits(c.text), c.digits);
    }
}

TEST(AppVersionReading, NamesPrerelease) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"1.0-preview", true}, {"3.0 Beta", true}, {"1.0rc1", true},
        {"2.0b3", true},       {"2.0a1", true},    {"2.0 beta 3", true},
        {"1.0 NIGHTLY", true}, {"1.0-pre", true},  {"Preview 1.0", false},
        {"2.0 b3", false},     {"2.0b", false},    {"1.0B3", false},
        {"1.0", false},        {"beta", false},    {"1.0-beta-abc1234", true},
        {"1.0 (beta)", false},  // the parenthesised word is dropped by normalising
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(AppVersion::namesPrerelease(text), expected) << "'" << text << "'";
    }
}

}  // namespace
}  // namespace quellmark
