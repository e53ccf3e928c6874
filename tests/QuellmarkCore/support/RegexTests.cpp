#include "QuellmarkCore/support/Regex.hpp"

#include "QuellmarkCore/support/Log.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quellmark {
namespace {

Regex compiled(std::string_view pattern, Regex::Options options = {}) {
    auto regex = Regex::compile(pattern, options);
    EXPECT_TRUE(regex.has_value()) << pattern;
    return regex.value_or(*Regex::compile("$^"));
}

TEST(Regex, FirstMatchReportsByteOffsetsAndGroupsInMultibyteText) {
    using Groups = std::vector<std::optional<std::string>>;
    struct Case {
        const char* name;
        const char* pattern;
        std::string text;
        std::size_t offset;
        std::size_t length;
        Groups groups;
    } cases[] = {
        {"after a two-byte letter",
         R"((\d+)\.(\d+))",
         "Versi\u00F3n 12.5 \U0001F680",
         9,
         4,
         {"12.5", "12", "5"}},
        {"after surrogate pairs", "(b)", "\U0001F600\U0001F600b", 8, 1, {"b", "b"}},
        {"match is an emoji, unmatched group",
         "\U0001F680(x)?",
         "a\U0001F680b",
         1,
         4,
         {"\U0001F680", std::nullopt}},
        {"after ill-formed bytes",
         "b",
         "\xFF\xFE"
         "b",
         2,
         1,
         {"b"}},
        {"group before the match", "(?<=(\u00F1))b", "a\u00F1b", 3, 1, {"b", "\u00F1"}},
        {"empty match", "x*", "abc", 0, 0, {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto match = compiled(c.pattern).firstMatch(c.text);
        ASSERT_TRUE(match.has_value());
        EXPECT_EQ(match->byteOffset, c.offset);
        EXPECT_EQ(match->byteLength, c.length);
        EXPECT_EQ(match->text, c.text.substr(c.offset, c.length));
        EXPECT_EQ(match->groups, c.groups);
    }
    EXPECT_FALSE(compiled("z").firstMatch("abc").has_value());
}

TEST(Regex, AllMatchesWalkLeftToRightUpToTheLimit) {
    const Regex words = compiled(R"(\w+)");
    const std::string text = "\u00E7a va, \u03A9!";
    const auto all = words.allMatches(text);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].text, "\u00E7a");
    EXPECT_EQ(all[1].text, "va");
    EXPECT_EQ(all[1].byteOffset, 4u);
    EXPECT_EQ(all[2].text, "\u03A9");
    EXPECT_EQ(all[2].byteOffset, 8u);
    EXPECT_EQ(all[2].byteLength, 2u);
    EXPECT_EQ(words.allMatches(text, 2).size(), 2u);
    EXPECT_TRUE(words.allMatches(text, 0).empty());

    const auto empties = compiled("x*").allMatches("\u00E9b");
    std::vector<std::size_t> offsets;
    for (const auto& m : empties) {
        offsets.push_back(m.byteOffset);
    }
    EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 2, 3}));
}

TEST(Regex, OptionsChangeCaseLinesAndDot) {
    struct Case {
        const char* name;
        const char* pattern;
        Regex::Options options;
        std::string text;
        bool expected;
    } cases[] = {
        {"case-sensitive by default", "\u00C4RGER", {}, "\u00E4rger", false},
        {"non-ascii case-insensitive", "\u00C4RGER", {.caseInsensitive = true}, "\u00E4rger", true},
        {"greek final sigma", "\u03A3", {.caseInsensitive = true}, "\u03C2", true},
        {"anchors at text ends by default", "^b$", {}, "a\nb\nc", false},
        {"anchors at lines", "^b$", {.anchorsMatchLines = true}, "a\nb\nc", true},
        {"dot stops at newline", "a.b", {}, "a\nb", false},
        {"dot matches newline", "a.b", {.dotMatchesLineSeparators = true}, "a\nb", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compiled(c.pattern, c.options).matches(c.text), c.expected) << c.name;
    }
}

TEST(Regex, WholeMatchAndInvalidPatterns) {
    const Regex digits = compiled(R"(\d+)");
    EXPECT_TRUE(digits.matches("12a"));
    EXPECT_FALSE(digits.matchesWhole("12a"));
    EXPECT_TRUE(digits.matchesWhole("\u0661\u0662"));  // \d is any script's decimal digit
    EXPECT_FALSE(Regex::compile("(unclosed").has_value());
    EXPECT_FALSE(Regex::compile("a{2,1}").has_value());
}

TEST(Regex, ReplacingAllUsesGroupTemplates) {
    struct Case {
        const char* pattern;
        std::string text;
        const char* templ;
        std::string expected;
    } cases[] = {
        {R"((\w+)@(\w+))", "user@host, x@y", "$2 at $1", "host at user, y at x"},
        {R"((\w+)@(\w+))", "user@host", R"(\$1)", "$1"},
        {"\u00FC", "M\u00FCnchen \u00FC", "ue", "Muenchen ue"},
        {"(a)|(b)", "ab", "[$1$2]", "[a][b]"},
        {"zzz", "keep \xFF bytes", "x", "keep \xFF bytes"},
        {"bytes", "\xFF bytes", "b", "\uFFFD b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compiled(c.pattern).replacingAll(c.text, c.templ), c.expected) << c.pattern;
    }
}

TEST(Regex, TextOverTheCapNeverMatches) {
    const Regex small = compiled("a$", {.maxInputBytes = 16});
    EXPECT_TRUE(small.matches(std::string(16, 'a')));
    EXPECT_FALSE(small.matches(std::string(17, 'a')));
    EXPECT_EQ(small.replacingAll(std::string(17, 'a'), "b"), std::string(17, 'a'));

    const Regex byDefault = compiled("a$");
    EXPECT_TRUE(byDefault.matches(std::string(Regex::kDefaultMaxInputBytes, 'a')));
    EXPECT_FALSE(byDefault.firstMatch(std::string(Regex::kDefaultMaxInputBytes + 1, 'a')));
}

TEST(Regex, CatastrophicBacktrackingEndsAsNoMatchAndIsLoggedOnce) {
    std::mutex lock;
    std::vector<std::string> debugLines;
    Log::setSink([&](const std::string&, LogLevel level, const std::string& message) {
        if (level == LogLevel::debug) {
            std::lock_guard guard(lock);
            debugLines.push_back(message);
        }
    });
    const Regex evil = compiled("(x+x+)+y", {.timeLimit = std::chrono::milliseconds(200)});
    const std::string text(64, 'x');
    EXPECT_FALSE(evil.matches(text));
    EXPECT_FALSE(evil.firstMatch(text).has_value());
    EXPECT_TRUE(evil.allMatches(text).empty());
    EXPECT_EQ(evil.replacingAll(text, "-"), text);
    Log::setSink({});

    ASSERT_EQ(debugLines.size(), 1u);
    EXPECT_NE(debugLines[0].find("stopped at its limit"), std::string::npos);
    // The same pattern still matches where it quickly can.
    EXPECT_TRUE(evil.matches("xxy"));
}

TEST(Regex, OneCompiledRegexServesManyThreads) {
    const Regex version = compiled(R"((\d+)\.(\d+))");
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string text = "\u00E9dition " + std::to_string(t) + ".5";
            for (int i = 0; i < 300; ++i) {
                const auto m = version.firstMatch(text);
                if (!m || m->byteOffset != 9 || m->groups[1] != std::to_string(t)) {
                    ++wrong[t];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace quellmark
