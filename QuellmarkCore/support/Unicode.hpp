#pragma once
// Unicode-aware text helpers over UTF-8 strings.
//
// "Characters" are extended grapheme clusters (what a person sees as one character: "é" written
// as e + combining accent, a flag, a family emoji joined by ZWJ). Anything that counts, cuts or
// walks characters goes through here, never through std::string::size().
//
// Input need not be valid UTF-8: each ill-formed sequence reads as U+FFFD (one per maximal
// ill-formed subpart). Functions that return slices of the input (prefix, substring, characters,
// trims) return the original bytes; functions that build new text (case mapping, fromCodePoints,
// sanitizedUtf8) always return valid UTF-8.
//
// Thread contract: every function may be called from any thread at once. Grapheme breaking keeps
// one iterator per thread, so the scan's hot loops pay no set-up per call; pure-ASCII text takes a
// byte path with identical answers.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark::unicode {

/// Number of grapheme clusters.
std::size_t characterCount(std::string_view text);
/// The first `n` grapheme clusters (the whole text when it has fewer).
std::string prefixCharacters(std::string_view text, std::size_t n);
/// `count` grapheme clusters starting at cluster `start`; shorter (or empty) past the end.
std::string substringCharacters(std::string_view text, std::size_t start, std::size_t count);
/// Every grapheme cluster, in order.
std::vector<std::string> characters(std::string_view text);

/// The code points; U+FFFD for each ill-formed sequence.
std::vector<char32_t> codePoints(std::string_view text);
/// UTF-8 for the code points; surrogates and values above U+10FFFF become U+FFFD.
std::string fromCodePoints(std::span<const char32_t> codePoints);

/// General category N* (Nd, Nl, No): "7", "٣", "Ⅻ", "½".
bool isNumberCharacter(char32_t c);
/// General category Nd, in any script ("٣", "३", "３"); not Nl/No.
bool isDecimalDigit(char32_t c);
/// 0-9 for a decimal digit of any script, nullopt otherwise.
std::optional<int> decimalDigitValue(char32_t c);
/// General category L*.
bool isLetter(char32_t c);
/// Tab and the space separators (Zs); not newlines.
bool isWhitespace(char32_t c);
/// U+000A-U+000D, U+0085, U+2028, U+2029.
bool isNewline(char32_t c);
/// '0'-'9' only.
bool isAsciiDigit(char32_t c);

/// Removes tab and Zs characters at both ends.
std::string trimWhitespace(std::string_view text);
/// Removes whitespace and newlines (as above) at both ends.
std::string trimWhitespaceAndNewlines(std::string_view text);

/// Locale-independent full case mapping ("ß" upper-cases to "SS").
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
/// The canonical precomposed form (NFC): "e" + combining acute becomes "é".
std::string precomposed(std::string_view text);
/// Full default case folding, for comparisons ("Straße" and "STRASSE" fold alike).
std::string caseFolded(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
/// True when the folded needle occurs in the folded haystack; an empty needle is always contained.
bool containsIgnoringCase(std::string_view haystack, std::string_view needle);

/// The text with every ill-formed sequence replaced by U+FFFD; valid text comes back unchanged.
std::string sanitizedUtf8(std::string_view bytes);
/// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

}  // namespace quellmark::unicode
