#pragma once
// The typed tokens that versions are compared by (private to models/; AppVersion.cpp defines
// them, the build rules of AppVersionBuilds.cpp reuse them).
//
// Thread contract: pure functions; any thread.

#include "QuellmarkCore/support/ComparisonResult.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark::versiontokens {

struct Token {
    enum class Kind : std::uint8_t { word, number, letter };
    Kind kind;
    /// word: rank 0 ("a", "alpha"), 1 ("b", "beta"), 2 ("rc"), 3 (any other word);
    /// number: its value (0 when it did not read); letter: 1 ("a") to 26 ("z").
    std::int64_t value;

    friend bool operator==(const Token&, const Token&) = default;
};

/// Order of two tokens: every word (by rank) < number(0) < letter(1…26) < number(1) < number(2)…
ComparisonResult compare(const Token& a, const Token& b) noexcept;

using Tokens = std::vector<Token>;

/// The cleaning every reading starts with (trims, drops a leading "v", build metadata, commit
/// hashes, a release name around the version, and folds a parenthesised build into the version).
/// The input must be valid UTF-8.
std::string normalised(std::string_view validUtf8);

/// The tokens of a text (normalised first). Any input; invalid UTF-8 is read as U+FFFD.
Tokens tokenize(std::string_view text);

/// Pads the shorter list with number(0); the first differing pair decides.
ComparisonResult compare(const Tokens& a, const Tokens& b) noexcept;

inline bool endsWithLetter(const Tokens& tokens) noexcept {
    return !tokens.empty() && tokens.back().kind == Token::Kind::letter;
}

}  // namespace quellmark::versiontokens
