#include "QuellmarkCore/models/AppVersion.hpp"

#include "QuellmarkCore/models/VersionText.hpp"
#include "QuellmarkCore/models/VersionTokens.hpp"

#include <algorithm>
#include <array>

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

std::string_view cutAtFirst(std::string_view text, char c) {
    const vt::Chars chars(text);
    const auto at = chars.find(c);
    return at ? chars.slice(0, *at) : text;
}

/// Cuts the text at the first "-" that introduces a commit hash ("1.2.3-beta-abc1234-x").
std::string_view droppingCommitHash(std::string_view text) {
    const vt::Chars chars(text);
    for (auto dash = chars.find('-'); dash; dash = chars.find('-', *dash + 1)) {
        const auto next = chars.find('-', *dash + 1).value_or(chars.size());
        if (AppVersion::isCommitHash(chars.slice(*dash + 1, next))) {
            return chars.slice(0, *dash);
        }
    }
    return text;
}

/// Cuts "1.2.3 commit abc1234" and "1.2.3 abc1234 (arm)" before the hash.
std::string_view droppingSpacedCommitHash(std::string_view text) {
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

/// "2023-1.2.3-20230415" becomes "1.2.3": a year (with an optional second number) before and a
/// long build number after a dotted version.
std::string_view droppingReleaseName(std::string_view text) {
    const auto pieces = vt::split(text, '-');
    if (pieces.size() != 3) {
        return text;
    }
    const auto year = vt::split(pieces[0], '.');
    if (year.size() > 2 || !std::all_of(year.begin(), year.end(), vt::isAsciiDigits) ||
        year[0].size() != 4) {
        return text;
    }
    const auto version = vt::split(pieces[1], '.');
    if (version.size() < 2 || !std::all_of(version.begin(), version.end(), vt::isAsciiDigits)) {
        return text;
    }
    std::size_t longest = 0;
    for (auto piece : version) {
        longest = std::max(longest, piece.size());
    }
    if (!vt::isAsciiDigits(pieces[2]) || pieces[2].size() <= longest) {
        return text;
    }
    return pieces[1];
}

constexpr int kNoKind = -1;

struct Tokenizer {
    Tokens tokens;
    std::string_view buffer;  // a slice of the normalised text
    int kind = kNoKind;       // 1: number characters, 0: other characters
    std::string_view lastWord;

    void flush() {
        if (buffer.empty()) {
            return;
        }
        if (kind == 1) {
            tokens.push_back({Token::Kind::number, vt::readInt64(buffer).value_or(0)});
            lastWord = {};
        } else if (!vt::lowerIsOneOf(buffer, kReleaseLabels)) {
            tokens.push_back({Token::Kind::word, wordRank(buffer)});
            lastWord = buffer;
        }
        buffer = {};
    }

    static std::int64_t wordRank(std::string_view word) {
        if (vt::lowerIsOneOf(word, kAlphaWords)) {
            return 0;
        }
        if (vt::lowerIsOneOf(word, kBetaWords)) {
            return 1;
        }
        if (vt::lowerIs(word, "rc")) {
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
    return t.value == 0 ? std::pair<int, std::int64_t>{1, 0} : std::pair<int, std::int64_t>{3, t.value};
}

Tokens tokenizeNormalised(std::string_view text) {
    const vt::Chars chars(text);
    Tokenizer t;
    t.tokens.reserve(8);
    std::size_t bufferStart = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const auto ch = chars[i];
        if (vt::isChar(ch, '.') || vt::isChar(ch, '-') || vt::isChar(ch, '_') ||
            vt::isChar(ch, ' ')) {
            t.flush();
            t.kind = kNoKind;
            continue;
        }
        const int kind = vt::isNumber(ch) ? 1 : 0;
        if (t.kind != kNoKind && t.kind != kind) {
            t.flush();
        }
        if (t.buffer.empty()) {
            bufferStart = chars.offset(i);
        }
        t.kind = kind;
        t.buffer = text.substr(bufferStart, chars.offset(i + 1) - bufferStart);
    }
    t.flush();

    auto& tokens = t.tokens;
    if (tokens.size() >= 2 && tokens.back().kind == Token::Kind::word &&
        tokens[tokens.size() - 2].kind == Token::Kind::number && !t.lastWord.empty() &&
        vt::characterCount(t.lastWord) == 1) {
        if (const auto position = letterPosition(t.lastWord)) {
            tokens.back() = {Token::Kind::letter, *position};
        }
    }
    const auto firstNonWord = std::find_if(tokens.begin(), tokens.end(), [](const Token& token) {
        return token.kind != Token::Kind::word;
    });
    tokens.erase(tokens.begin(), firstNonWord);
    return tokens;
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

std::string normalised(std::string_view validUtf8) {
    std::string_view text = vt::trimWhitespace(validUtf8);
    if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) {
        const vt::Chars chars(text);
        if (chars[0].size() == 1) {  // not "v" with a combining mark
            text.remove_prefix(1);
        }
    }
    text = cutAtFirst(text, '+');
    text = cutAtFirst(text, ',');
    text = cutAtFirst(text, ':');
    text = droppingCommitHash(text);
    text = droppingSpacedCommitHash(text);
    text = droppingReleaseName(text);

    const vt::Chars chars(text);
    const auto paren = chars.find('(');
    if (!paren) {
        return std::string(text);
    }
    std::string result(chars.slice(0, *paren));
    std::string numbers;
    for (std::size_t i = *paren + 1; i < chars.size(); ++i) {
        if (vt::isNumber(chars[i])) {
            numbers += chars[i];
        }
    }
    if (!numbers.empty()) {
        result += '.';
        result += numbers;
    }
    return result;
}

Tokens tokenize(std::string_view text) {
    const vt::Utf8Text utf8(text);
    return tokenizeNormalised(normalised(utf8.view()));
}

}  // namespace versiontokens

namespace vk = versiontokens;

ComparisonResult AppVersion::compare(std::string_view a, std::string_view b) {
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
