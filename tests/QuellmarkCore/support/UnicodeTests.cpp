#include "QuellmarkCore/support/Unicode.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quellmark::unicode {
namespace {

struct ClusterCase {
    const char* name;
    std::string text;
    std::vector<std::string> clusters;
};

TEST(Unicode, GraphemeClustersAreCountedAndSplitAsPeopleSeeThem) {
    const std::vector<ClusterCase> cases = {
        {"empty", "", {}},
        {"ascii", "abc", {"a", "b", "c"}},
        {"crlf is one", "a\r\nb", {"a", "\r\n", "b"}},
        {"combining acute", "e\u0301tude", {"e\u0301", "t", "u", "d", "e"}},
        {"two combining marks", "a\u0323\u0301b", {"a\u0323\u0301", "b"}},
        {"family zwj sequence",
         "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466!",
         {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", "!"}},
        {"skin tone modifier", "\U0001F44D\U0001F3FD", {"\U0001F44D\U0001F3FD"}},
        {"flags pair up",
         "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7",
         {"\U0001F1E9\U0001F1EA", "\U0001F1EB\U0001F1F7"}},
        {"hangul jamo form one syllable", "\u1100\u1161\u11A8", {"\u1100\u1161\u11A8"}},
        {"precomposed hangul", "\uD55C\uAD6D", {"\uD55C", "\uAD6D"}},
        {"ascii then mark", "ab\u0308c", {"a", "b\u0308", "c"}},
        {"ill-formed byte is its own character",
         "a\xFF"
         "b",
         {"a", "\xFF", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(characterCount(c.text), c.clusters.size());
        EXPECT_EQ(characters(c.text), c.clusters);
    }
}

TEST(Unicode, PrefixAndSubstringCutOnClusterBoundaries) {
    const std::string flags = "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EE\U0001F1F9";
    const std::string accented = "e\u0301tude";
    struct Case {
        const char* name;
        std::string got;
        std::string expected;
    } cases[] = {
        {"prefix keeps the mark", prefixCharacters(accented, 1), "e\u0301"},
        {"prefix zero", prefixCharacters(accented, 0), ""},
        {"prefix longer than text", prefixCharacters(accented, 99), accented},
        {"prefix ascii crlf", prefixCharacters("\r\nx", 1), "\r\n"},
        {"middle flag", substringCharacters(flags, 1, 1), "\U0001F1EB\U0001F1F7"},
        {"runs past end", substringCharacters(flags, 2, 5), "\U0001F1EE\U0001F1F9"},
        {"starts past end", substringCharacters(flags, 3, 1), ""},
        {"zero count", substringCharacters(flags, 0, 0), ""},
        {"ascii middle", substringCharacters("abcdef", 2, 3), "cde"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.name;
    }
}

TEST(Unicode, ClusterIteratorsAreIndependentPerThread) {
    const std::string text = "e\u0301\U0001F1E9\U0001F1EA\u1100\u1161\u11A8x";
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                if (characterCount(text) != 4 ||
                    prefixCharacters(text, 2) != "e\u0301\U0001F1E9\U0001F1EA") {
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

TEST(Unicode, CodePointsReplaceEachIllFormedSubpart) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<char32_t> expected;
        std::string sanitized;
    } cases[] = {
        {"valid mixed", "a\u00E9\U0001F600", {U'a', 0xE9, 0x1F600}, "a\u00E9\U0001F600"},
        {"stray continuation",
         "a\x80"
         "b",
         {U'a', 0xFFFD, U'b'},
         "a\uFFFD"
         "b"},
        {"truncated sequence is one", "\xE2\x82", {0xFFFD}, "\uFFFD"},
        {"truncated before ascii",
         "\xE2\x82"
         "x",
         {0xFFFD, U'x'},
         "\uFFFD"
         "x"},
        {"encoded surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}, "\uFFFD\uFFFD\uFFFD"},
        {"overlong slash", "\xC0\xAF", {0xFFFD, 0xFFFD}, "\uFFFD\uFFFD"},
        {"beyond U+10FFFF",
         "\xF4\x90\x80\x80",
         {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD},
         "\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codePoints(c.text), c.expected);
        EXPECT_EQ(sanitizedUtf8(c.text), c.sanitized);
        EXPECT_EQ(isValidUtf8(c.text), c.sanitized == c.text);
    }
    const char32_t points[] = {U'A', 0x1F600, 0xD800, 0x110000};
    EXPECT_EQ(fromCodePoints(points), "A\U0001F600\uFFFD\uFFFD");
}

TEST(Unicode, NumberDigitAndLetterClasses) {
    struct Case {
        char32_t c;
        bool number;
        std::optional<int> digit;
        bool letter;
    } cases[] = {
        {U'7', true, 7, false},    {0x0663, true, 3, false},  // Arabic-Indic three
        {0x06F8, true, 8, false},                             // extended Arabic-Indic eight
        {0x096F, true, 9, false},                             // Devanagari nine
        {0xFF15, true, 5, false},                             // fullwidth five
        {0x216B, true, {}, false},                            // Roman numeral twelve (Nl)
        {0x00BD, true, {}, false},                            // one half (No)
        {0x00B2, true, {}, false},  // superscript two (No, has a digit value but is not Nd)
        {U'a', false, {}, true},   {0x00E9, false, {}, true},
        {0x4E00, false, {}, true},  // CJK "one" is a letter, not a number character
        {U'-', false, {}, false},  {U' ', false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<unsigned>(c.c));
        EXPECT_EQ(isNumberCharacter(c.c), c.number);
        EXPECT_EQ(isDecimalDigit(c.c), c.digit.has_value());
        EXPECT_EQ(decimalDigitValue(c.c), c.digit);
        EXPECT_EQ(isLetter(c.c), c.letter);
        EXPECT_EQ(isAsciiDigit(c.c), c.c >= U'0' && c.c <= U'9');
    }
}

TEST(Unicode, WhitespaceNewlinesAndTrimming) {
    struct ClassCase {
        char32_t c;
        bool whitespace;
        bool newline;
    } classes[] = {
        {U'\t', true, false},  {U' ', true, false},   {0x00A0, true, false}, {0x2003, true, false},
        {0x3000, true, false}, {U'\n', false, true},  {U'\r', false, true},  {0x000B, false, true},
        {0x0085, false, true}, {0x2028, false, true}, {0x2029, false, true}, {0x200B, false, false},
        {U'x', false, false},
    };
    for (const auto& c : classes) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<unsigned>(c.c));
        EXPECT_EQ(isWhitespace(c.c), c.whitespace);
        EXPECT_EQ(isNewline(c.c), c.newline);
    }

    struct TrimCase {
        std::string got;
        std::string expected;
    } trims[] = {
        {trimWhitespace("\t\u00A0 a b \u3000"), "a b"},
        {trimWhitespace("\n a \n"), "\n a \n"},
        {trimWhitespace(" \t "), ""},
        {trimWhitespace(""), ""},
        {trimWhitespace(" a \xFF"), "a \xFF"},
        {trimWhitespaceAndNewlines("\r\n\t a\u2028 \u0085"), "a"},
        {trimWhitespaceAndNewlines("\n\n"), ""},
        {trimWhitespaceAndNewlines("x \n y"), "x \n y"},
    };
    for (std::size_t i = 0; i < std::size(trims); ++i) {
        EXPECT_EQ(trims[i].got, trims[i].expected) << "row " << i;
    }
}

TEST(Unicode, CaseMappingIsFullAndLocaleIndependent) {
    EXPECT_EQ(lowercased("\u00C0\u00C9\u00CE ABC"), "\u00E0\u00E9\u00EE abc");
    EXPECT_EQ(uppercased("stra\u00DFe"), "STRASSE");
    EXPECT_EQ(lowercased("I"), "i");  // never the dotless i of a Turkish locale
    EXPECT_EQ(lowercased("\u0130"), "i\u0307");
    EXPECT_EQ(lowercased("A\xFF"), "a\uFFFD");  // always valid UTF-8 out
    EXPECT_EQ(caseFolded("Stra\u00DFe"), "strasse");
}

TEST(Unicode, CaseInsensitiveEqualityAndContainment) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
        bool contains;  // a contains b
    } cases[] = {
        {"Hello", "hELLO", true, true},
        {"\u00C9COLE", "\u00E9cole", true, true},
        {"Stra\u00DFe", "STRASSE", true, true},
        {"\u212A", "k", true, true},  // Kelvin sign folds to k
        {"\u03A3\u038A\u03A3\u03A5\u03A6\u039F\u03A3", "\u03C3\u03AF\u03C3\u03C5\u03C6\u03BF\u03C2",
         true, true},  // final sigma
        {"abc", "abd", false, false},
        {"abc", "abcd", false, false},
        {"Visual Studio Code", "STUDIO", false, true},
        {"Gr\u00F6\u00DFe", "\u00D6SS", false, true},
        {"anything", "", false, true},
        {"", "", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal);
        EXPECT_EQ(equalsIgnoringCase(c.b, c.a), c.equal);
        EXPECT_EQ(containsIgnoringCase(c.a, c.b), c.contains);
    }
}

}  // namespace
}  // namespace quellmark::unicode
