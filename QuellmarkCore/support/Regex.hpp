#pragma once
// Regular expressions in ICU's syntax over UTF-8 text, safe to run on outside input.
//
// Pages, feeds and file contents from outside reach these patterns, so every search is bounded:
// text longer than `Options::maxInputBytes` never matches, and a search that runs longer than
// `Options::timeLimit` (a catastrophically backtracking pattern, say) stops and counts as no match.
// Both are logged once per pattern at debug level.
//
// Offsets and lengths in a Match are byte offsets into the UTF-8 text that was searched. Ill-formed
// UTF-8 in the text reads as U+FFFD; matched texts are the original bytes.
//
// Thread contract: a compiled Regex is immutable and may be used from any number of threads at
// once; each search runs its own matcher. Copies share the compiled pattern.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

/// How a Regex matches and how far it may go (Regex::Options).
struct RegexOptions {
    static constexpr std::size_t kDefaultMaxInputBytes = 1024 * 1024;
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{1000};

    bool caseInsensitive = false;
    /// ^ and $ match at line starts and ends as well as at the ends of the text.
    bool anchorsMatchLines = false;
    /// . matches line separators too.
    bool dotMatchesLineSeparators = false;
    /// Longer text is never searched: it does not match.
    std::size_t maxInputBytes = kDefaultMaxInputBytes;
    /// Wall-clock budget of one call (firstMatch, allMatches, replacingAll...).
    std::chrono::milliseconds timeLimit = kDefaultTimeLimit;
};

class Regex {
  public:
    static constexpr std::size_t kDefaultMaxInputBytes = RegexOptions::kDefaultMaxInputBytes;
    static constexpr std::chrono::milliseconds kDefaultTimeLimit = RegexOptions::kDefaultTimeLimit;
    using Options = RegexOptions;

    struct Match {
        std::string text;
        /// [0] is the whole match; a group that took no part in the match is nullopt.
        std::vector<std::optional<std::string>> groups;
        std::size_t byteOffset = 0;
        std::size_t byteLength = 0;
    };

    /// nullopt when the pattern is not valid ICU syntax.
    static std::optional<Regex> compile(std::string_view pattern, Options options = {});

    std::optional<Match> firstMatch(std::string_view text) const;
    /// Non-overlapping matches from left to right, at most `limit`. When the time limit strikes
    /// partway, nothing is returned rather than a partial list.
    std::vector<Match> allMatches(std::string_view text, std::size_t limit = SIZE_MAX) const;
    /// Whether the pattern matches anywhere in the text.
    bool matches(std::string_view text) const;
    /// Whether the pattern matches the whole text.
    bool matchesWhole(std::string_view text) const;
    /// Every match replaced by `templ`, where $0-$9 (and ${name}) stand for groups and a backslash
    /// takes the next character literally. Text without a match, over the cap, or whose search
    /// times out comes back unchanged; otherwise the result is well-formed UTF-8.
    std::string replacingAll(std::string_view text, std::string_view templ) const;

    const std::string& pattern() const noexcept;

    struct Impl;

  private:
    explicit Regex(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

}  // namespace quellmark
