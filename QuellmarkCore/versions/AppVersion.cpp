#include "QuellmarkCore/versions/AppVersion.hpp"

#include "QuellmarkCore/versions/VersionText.hpp"
#include "QuellmarkCore/versions/VersionTokens.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace quellmark {

namespace vt = versiontext;

namespace {

// Words that mark a prerelease.
constexpr std::array<std::string_view, 9> kPrereleaseWords = {
    "nightly", "beta", "dev", "rc", "canary", "preview", "insiders", "alpha", "pre"};

}  // namespace

namespace versiontokens {

namespace {

// Words that only say "this is the release"; they are dropped from a version.
constexpr std::array<std::string_view, 5> kReleaseLabels = {"gm", "final", "release", "stable",
                                                            "ga"};
constexpr std::array<std::string_view, 2> kAlphaWords = {"a", "alpha"};
constexpr std::array<std::string_view, 2> kBetaWords = {"b", "beta"};

std::string_view cutAtFirst(std::string_view text, bool ascii, char c) {
    if (text.find(c) == std::string_view::npos) {
        return text;
    }
    const vt::Chars chars(text, ascii);
    const auto at = chars.find(c);
    return at ? chars.slice(0, *at) : text;
}

/// A commit hash is seven or more bytes of 0-9 and a-f in a row; text without such a run holds
/// none, and need not be cut into characters to look for one.
bool mayHoldCommitHash(std::string_view text) noexcept {
    std::size_t run = 0;
    for (const char c : text) {
        run = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ? run + 1 : 0;
        if (run == 7) {
            return true;
        }
    }
    return false;
}

/// Cuts the text at the first "-" that introduces a commit hash ("1.2.3-beta-abc1234-x").
std::string_view droppingCommitHash(std::string_view text, bool ascii) {
    if (text.find('-') == std::string_view::npos || !mayHoldCommitHash(text)) {
        return text;
    }
    const vt::Chars chars(text, ascii);
    for (auto dash = chars.find('-'); dash; dash = chars.find('-', *dash + 1)) {
        const auto next = chars.find('-', *dash + 1).value_or(chars.size());
        if (AppVersion::isCommitHash(chars.slice(*dash + 1, next))) {
            return chars.slice(0, *dash);
        }
    }
    return text;
}

/// Cuts "1.2.3 commit abc1234" and "1.2.3 abc1234 (arm)" before the hash.
std::string_view droppingSpacedCommitHash(std::string_view text, bool ascii) {
    if (text.find(' ') == std::string_view::npos || !mayHoldCommitHash(text)) {
        return text;  // one piece, or no hash: nothing to cut
    }
    if (ascii) {
        // Bytes are characters: walk the pieces in place rather than collect them.
        std::size_t start = 0;
        std::size_t previousStart = std::string_view::npos;  // of the piece before this one
        std::size_t pieceIndex = 0;
        while (true) {
            const auto space = text.find(' ', start);
            const auto piece = text.substr(start, space == std::string_view::npos ? space
                                                                                  : space - start);
            if (AppVersion::isCommitHash(piece)) {
                if (pieceIndex == 0) {
                    return text;
                }
                // Keep the text before the space ahead of the hash, and drop a "commit" there.
                std::size_t end = start - 1;
                if (pieceIndex >= 2 &&
                    vt::lowerIs(text.substr(previousStart, end - previousStart), "commit")) {
                    end = previousStart - 1;
                }
                return vt::trimWhitespace(text.substr(0, end));
            }
            if (space == std::string_view::npos) {
                return text;
            }
            previousStart = start;
            start = space + 1;
            ++pieceIndex;
        }
    }
    const auto pieces = vt::split(text, ' ');
    const auto hash = std::find_if(pieces.begin(), pieces.end(),
                                   [](std::string_view p) { return AppVersion::isCommitHash(p); });
    if (hash == pieces.end() || hash == pieces.begin()) {
        return text;
    }
    auto kept = static_cast<std::size_t>(hash - pieces.begin());
    if (kept >= 2 && vt::lowerIs(pieces[kept - 1], "commit")) {
        --kept;
    }
    // The kept pieces joined with single spaces are exactly the text up to the last kept piece.
    const auto& last = pieces[kept - 1];
    const auto end = static_cast<std::size_t>(last.data() - text.data()) + last.size();
    return vt::trimWhitespace(text.substr(0, end));
}

/// Dotted pieces that are all non-empty runs of ASCII digits; the longest piece's length.
std::optional<std::size_t> dottedDigits(std::string_view text, std::size_t minPieces,
                                        std::size_t maxPieces) {
    std::size_t pieces = 0;
    std::size_t longest = 0;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        const auto piece = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (!vt::isAsciiDigits(piece)) {
            return std::nullopt;
        }
        ++pieces;
        longest = std::max(longest, piece.size());
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (pieces < minPieces || pieces > maxPieces) {
        return std::nullopt;
    }
    return longest;
}

/// "2023-1.2.3-20230415" becomes "1.2.3": a year (with an optional second number) before and a
/// long build number after a dotted version.
std::string_view droppingReleaseName(std::string_view text, bool ascii) {
    // Every part is ASCII digits and dots, so only ASCII text can qualify.
    const auto first = text.find('-');
    if (!ascii || first == std::string_view::npos) {
        return text;
    }
    const auto second = text.find('-', first + 1);
    if (second == std::string_view::npos || text.find('-', second + 1) != std::string_view::npos) {
        return text;
    }
    const auto year = text.substr(0, first);
    const auto version = text.substr(first + 1, second - first - 1);
    const auto build = text.substr(second + 1);
    // One or two numbers before the version, the first of them a four-digit year.
    if (!dottedDigits(year, 1, 2) || year.substr(0, year.find('.')).size() != 4) {
        return text;
    }
    const auto versionLongest = dottedDigits(version, 2, SIZE_MAX);
    if (!versionLongest || !vt::isAsciiDigits(build) || build.size() <= *versionLongest) {
        return text;
    }
    return version;
}

constexpr int kNoKind = -1;

struct Tokenizer {
    Tokens tokens;
    std::string_view buffer;  // a slice of the normalised text
    int kind = kNoKind;       // 1: number characters, 0: other characters
    std::string_view lastWord;
    std::size_t bufferCharacters = 0;    // characters in `buffer`
    std::size_t lastWordCharacters = 0;  // characters in `lastWord`

    void flush() {
        if (buffer.empty()) {
            return;
        }
        if (kind == 1) {
            tokens.push_back({Token::Kind::number, numberValue(buffer)});
            lastWord = {};
        } else {
            // Outside ASCII the case mapping goes through ICU: map the word once, not per list.
            std::string lowerStorage;
            const bool ascii = vt::isAscii(buffer);
            if (!ascii) {
                lowerStorage = vt::lowered(buffer);
            }
            const std::string_view lower = ascii ? buffer : std::string_view(lowerStorage);
            if (!vt::asciiLowerIsOneOf(lower, kReleaseLabels)) {
                tokens.push_back({Token::Kind::word, wordRank(lower)});
                lastWord = buffer;
                lastWordCharacters = bufferCharacters;
            }
        }
        buffer = {};
        bufferCharacters = 0;
    }

    /// ASCII digits read as their value, the largest value when they do not fit (so a huge
    /// number stays above every smaller one); number characters of other scripts as 0.
    static std::int64_t numberValue(std::string_view digits) {
        if (const auto value = vt::readInt64(digits)) {
            return *value;
        }
        return vt::isAsciiDigits(digits) ? std::numeric_limits<std::int64_t>::max() : 0;
    }

    /// `lower` is ASCII text or text already lower-cased.
    static std::int64_t wordRank(std::string_view lower) {
        if (vt::asciiLowerIsOneOf(lower, kAlphaWords)) {
            return 0;
        }
        if (vt::asciiLowerIsOneOf(lower, kBetaWords)) {
            return 1;
        }
        constexpr std::array<std::string_view, 1> kRc = {"rc"};
        if (vt::asciiLowerIsOneOf(lower, kRc)) {
            return 2;
        }
        return 3;
    }
};

/// Position 1 to 26 when the character lower-cases to "a" to "z".
std::optional<std::int64_t> letterPosition(std::string_view ch) {
    if (ch.size() == 1) {
        const char c = ch[0];
        if (c >= 'a' && c <= 'z') {
            return c - 'a' + 1;
        }
        if (c >= 'A' && c <= 'Z') {
            return c - 'A' + 1;
        }
        return std::nullopt;
    }
    const std::string lower = vt::lowered(ch);
    if (lower.size() == 1 && lower[0] >= 'a' && lower[0] <= 'z') {
        return lower[0] - 'a' + 1;
    }
    return std::nullopt;
}

/// Sorting key: words by rank, then number(0), letters, positive numbers.
std::pair<int, std::int64_t> orderKey(const Token& t) noexcept {
    switch (t.kind) {
        case Token::Kind::word:
            return {0, t.value};
        case Token::Kind::letter:
            return {2, t.value};
        case Token::Kind::number:
            break;
    }
    return t.value == 0 ? std::pair<int, std::int64_t>{1, 0}
                        : std::pair<int, std::int64_t>{3, t.value};
}

/// Feeds the characters [begin, end) of one class to the tokenizer; shared by both walks below.
void walkCharacter(Tokenizer& t, std::string_view text, std::size_t begin, std::size_t end,
                   bool separator, bool number, std::size_t& bufferStart) {
    if (separator) {
        t.flush();
        t.kind = kNoKind;
        return;
    }
    const int kind = number ? 1 : 0;
    if (t.kind != kNoKind && t.kind != kind) {
        t.flush();
    }
    if (t.buffer.empty()) {
        bufferStart = begin;
    }
    t.kind = kind;
    t.buffer = text.substr(bufferStart, end - bufferStart);
    ++t.bufferCharacters;
}

Tokens tokenizeNormalised(std::string_view text, bool ascii) {
    Tokenizer t;
    std::size_t bufferStart = 0;
    if (ascii) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            walkCharacter(t, text, i, i + 1, c == '.' || c == '-' || c == '_' || c == ' ',
                          c >= '0' && c <= '9', bufferStart);
        }
    } else {
        const vt::Chars chars(text, false);
        for (std::size_t i = 0; i < chars.size(); ++i) {
            const auto ch = chars[i];
            const bool separator = vt::isChar(ch, '.') || vt::isChar(ch, '-') ||
                                   vt::isChar(ch, '_') || vt::isChar(ch, ' ');
            walkCharacter(t, text, chars.offset(i), chars.offset(i + 1), separator,
                          !separator && vt::isNumber(ch), bufferStart);
        }
    }
    t.flush();

    auto& tokens = t.tokens;
    if (tokens.size() >= 2 && tokens.back().kind == Token::Kind::word &&
        tokens[tokens.size() - 2].kind == Token::Kind::number && !t.lastWord.empty() &&
        t.lastWordCharacters == 1) {
        if (const auto position = letterPosition(t.lastWord)) {
            tokens.back() = {Token::Kind::letter, *position};
        }
    }
    const auto firstNonWord = std::find_if(tokens.begin(), tokens.end(), [](const Token& token) {
        return token.kind != Token::Kind::word;
    });
    tokens.erase(tokens.begin(), firstNonWord);
    return std::move(tokens);
}

}  // namespace

ComparisonResult compare(const Token& a, const Token& b) noexcept {
    const auto ka = orderKey(a);
    const auto kb = orderKey(b);
    return ka < kb ? ComparisonResult::ascending
                   : (kb < ka ? ComparisonResult::descending : ComparisonResult::same);
}

ComparisonResult compare(const Tokens& a, const Tokens& b) noexcept {
    constexpr Token zero{Token::Kind::number, 0};
    const std::size_t length = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i) {
        const auto result = compare(i < a.size() ? a[i] : zero, i < b.size() ? b[i] : zero);
        if (result != ComparisonResult::same) {
            return result;
        }
    }
    return ComparisonResult::same;
}

namespace {

/// The normalised text: a slice of the input, or of `storage` when a parenthesised build had to
/// be folded in.
std::string_view normalisedInto(std::string_view validUtf8, bool ascii, std::string& storage) {
    std::string_view text = vt::trimWhitespace(validUtf8);
    if (!text.empty() && (text[0] == 'v' || text[0] == 'V') &&
        (ascii || vt::Chars(text)[0].size() == 1)) {  // not "v" with a combining mark
        text.remove_prefix(1);
    }
    text = cutAtFirst(text, ascii, '+');
    text = cutAtFirst(text, ascii, ',');
    text = cutAtFirst(text, ascii, ':');
    text = droppingCommitHash(text, ascii);
    text = droppingSpacedCommitHash(text, ascii);
    text = droppingReleaseName(text, ascii);

    if (text.find('(') == std::string_view::npos) {
        return text;
    }
    const vt::Chars chars(text, ascii);
    const auto paren = chars.find('(');
    if (!paren) {
        return text;
    }
    storage.assign(chars.slice(0, *paren));
    std::string numbers;
    for (std::size_t i = *paren + 1; i < chars.size(); ++i) {
        if (vt::isNumber(chars[i])) {
            numbers += chars[i];
        }
    }
    if (!numbers.empty()) {
        storage += '.';
        storage += numbers;
    }
    return storage;
}

}  // namespace

std::string normalised(std::string_view validUtf8) {
    std::string storage;
    return std::string(normalisedInto(validUtf8, vt::isAscii(validUtf8), storage));
}

namespace {

/// Most versions are ASCII digits and dots alone ("12.4.1"): no cleaning applies to them and
/// every piece is a number. Read those in one walk into `tokens` (empty before); false, with
/// `tokens` to be discarded, for any other text.
bool plainDottedTokens(std::string_view text, Tokens& tokens) {
    constexpr auto kLargest = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    bool inNumber = false;
    for (const char c : text) {
        if (c == '.') {
            if (inNumber) {
                tokens.push_back({Token::Kind::number, value});
            }
            value = 0;
            inNumber = false;
        } else if (c >= '0' && c <= '9') {
            const int digit = c - '0';
            value = value > (kLargest - digit) / 10 ? kLargest : value * 10 + digit;
            inNumber = true;
        } else {
            return false;
        }
    }
    if (inNumber) {
        tokens.push_back({Token::Kind::number, value});
    }
    return true;
}

}  // namespace

Tokens tokenize(std::string_view text) {
    if (Tokens plain; plainDottedTokens(text, plain)) {
        return plain;
    }
    // "v2.1": cleaning drops the leading "v" and leaves a plain dotted text, which it keeps as
    // it is; read that directly too.
    if (text.size() > 1 && (text[0] == 'v' || text[0] == 'V')) {
        if (Tokens plain; plainDottedTokens(text.substr(1), plain)) {
            return plain;
        }
    }
    const vt::Utf8Text utf8(text);
    std::string storage;
    return tokenizeNormalised(normalisedInto(utf8.view(), utf8.ascii(), storage), utf8.ascii());
}

}  // namespace versiontokens

namespace vk = versiontokens;

ComparisonResult AppVersion::compare(std::string_view a, std::string_view b) {
    if (a == b) {
        return ComparisonResult::same;  // the same text reads as the same tokens
    }
    return vk::compare(vk::tokenize(a), vk::tokenize(b));
}

bool AppVersion::isNewer(std::string_view a, std::string_view than) {
    return compare(a, than) == ComparisonResult::descending;
}

bool AppVersion::isComparable(std::string_view text) {
    const vt::Utf8Text utf8(text);
    const auto trimmed = vt::trimWhitespace(utf8.view());
    if (trimmed.empty() || vt::lowerIs(trimmed, "unknown")) {
        return false;
    }
    const auto tokens = vk::tokenize(trimmed);
    return std::any_of(tokens.begin(), tokens.end(),
                       [](const vk::Token& t) { return t.kind == vk::Token::Kind::number; });
}

std::optional<std::int64_t> AppVersion::majorComponent(std::string_view text) {
    for (const auto& token : vk::tokenize(text)) {
        if (token.kind == vk::Token::Kind::number) {
            return token.value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> AppVersion::firstNumber(std::string_view text) {
    const vt::Utf8Text utf8(text);
    const std::string normal = vk::normalised(utf8.view());
    const vt::Chars chars(normal);
    std::size_t i = 0;
    while (i < chars.size() && !vt::isNumber(chars[i])) {
        ++i;
    }
    if (i == chars.size()) {
        return std::nullopt;
    }
    std::size_t end = i;
    while (end < chars.size() && vt::isNumber(chars[end])) {
        ++end;
    }
    return std::string(chars.slice(i, end));
}

std::optional<std::int64_t> AppVersion::firstNumberDigits(std::string_view text) {
    const auto number = firstNumber(text);
    if (!number) {
        return std::nullopt;
    }
    const auto significant = vt::characterCount(vt::withoutLeadingZeros(*number));
    return static_cast<std::int64_t>(std::max<std::size_t>(significant, 1));
}

bool AppVersion::namesPrerelease(std::string_view text) {
    const vt::Utf8Text utf8(text);
    const std::string normal = vk::normalised(utf8.view());
    const vt::Chars chars(normal);

    struct Run {
        std::string_view text;
        bool digits;
        bool joined;
    };
    std::vector<Run> runs;
    std::size_t start = 0;
    bool inRun = false;
    bool runDigits = false;
    bool runJoined = false;
    const auto close = [&](std::size_t end) {
        if (inRun) {
            runs.push_back({chars.slice(start, end), runDigits, runJoined});
        }
        inRun = false;
    };
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const bool number = vt::isNumber(chars[i]);
        if (!number && !vt::isLetter(chars[i])) {
            close(i);
            continue;
        }
        if (inRun && runDigits == number) {
            continue;
        }
        const bool joined = inRun;  // the class changed inside a stretch of letters and numbers
        close(i);
        inRun = true;
        start = i;
        runDigits = number;
        runJoined = joined;
    }
    close(chars.size());

    const auto firstDigits =
        std::find_if(runs.begin(), runs.end(), [](const Run& run) { return run.digits; });
    if (firstDigits == runs.end()) {
        return false;
    }
    for (auto run = firstDigits + 1; run != runs.end(); ++run) {
        if (run->digits) {
            continue;
        }
        if (vt::lowerIsOneOf(run->text, kPrereleaseWords)) {
            return true;
        }
        if ((run->text == "a" || run->text == "b") && run->joined) {
            const auto next = run + 1;
            if (next != runs.end() && next->digits && next->joined) {
                return true;
            }
        }
    }
    return false;
}

bool AppVersion::isCommitHash(std::string_view text) {
    // Only ASCII qualifies, so bytes are characters here.
    if (text.size() < 7 || text.size() > 40) {
        return false;
    }
    bool digit = false;
    bool letter = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c >= 'a' && c <= 'f') {
            letter = true;
        } else {
            return false;
        }
    }
    return digit && letter;
}

}  // namespace quellmark
