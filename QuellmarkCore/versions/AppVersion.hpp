#pragma once
// The one place where version texts are read and ordered.
//
// A version text is normalised (leading "v", build metadata after "+", ",", ":", commit hashes,
// release names such as "2023-1.2.3-20230415", a parenthesised build), cut into typed tokens
// (numbers, words ranked alpha < beta < rc < other, a single trailing letter) and compared token
// by token, the shorter list padded with zeros. The build operations decide where a build number
// travelling beside a version is found and when it may settle a comparison.
//
// Texts are UTF-8; lengths and positions count characters (grapheme clusters). Nothing here
// fails: an unreadable text gives no result, false, or a number token of value 0.
//
// Thread contract: static pure functions without state; call them from any thread at once.

#include "QuellmarkCore/support/ComparisonResult.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

class AppVersion {
  public:
    AppVersion() = delete;

    // --- Reading and ordering versions ---

    /// Ascending: `a` is older; descending: `a` is newer. "1.0" and "1.0.0" are the same.
    static ComparisonResult compare(std::string_view a, std::string_view b);
    /// `a` is newer than `than`.
    static bool isNewer(std::string_view a, std::string_view than);
    /// Holds at least one number and is not blank or "unknown".
    static bool isComparable(std::string_view text);
    /// The value of the first number ("v12.3" gives 12).
    static std::optional<std::int64_t> majorComponent(std::string_view text);
    /// The first run of number characters of the normalised text.
    static std::optional<std::string> firstNumber(std::string_view text);
    /// Characters of the first number after its leading zeros, at least 1 ("007.1" gives 1).
    static std::optional<std::int64_t> firstNumberDigits(std::string_view text);
    /// A prerelease word ("beta", "rc", "nightly", …) follows the first number, or "a"/"b" is
    /// written between two numbers ("2.0b3").
    static bool namesPrerelease(std::string_view text);
    /// 7 to 40 characters of 0-9 and a-f, holding at least one of each.
    static bool isCommitHash(std::string_view text);

    // --- Versions with builds ---

    struct MarketingAndBuild {
        std::string marketing;
        std::optional<std::string> build;
        friend bool operator==(const MarketingAndBuild&, const MarketingAndBuild&) = default;
    };
    /// "1.2 (345)" gives ("1.2", "345"); anything else the trimmed text and no build.
    static MarketingAndBuild splitMarketingAndBuild(std::string_view text);

    /// Two builds of the same form: both comparable with the same count of dotted pieces, and
    /// single pieces at most one character apart in length.
    static bool sharesBuildShape(std::string_view a, std::string_view b);
    /// Build `a` is behind build `b`: both non-blank once trimmed, of one shape, and `a` compares
    /// older.
    static bool isBuildBehind(std::string_view a, std::string_view b);

    /// The token comparison, except that the builds decide where the versions differ only in a
    /// way a build settles (a prerelease of the other, a trailing letter against its stem or
    /// against that letter numbered).
    static ComparisonResult compare(std::string_view a, std::optional<std::string_view> buildOfA,
                                    std::string_view b, std::optional<std::string_view> buildOfB);

    /// Whether a release is newer than the installed copy, reading builds written in
    /// parentheses or given apart. False for equal versions unless a release build says
    /// otherwise.
    static bool releaseIsNewer(std::string_view release,
                               std::optional<std::string_view> releaseBuild,
                               std::string_view installed, std::string_view installedBuild);

    struct BuildNumbers {
        std::string released;
        std::string installed;
        friend bool operator==(const BuildNumbers&, const BuildNumbers&) = default;
    };
    /// For a release with one more number than the installed short version, the trailing number
    /// of each side ("1.2.3.456" / "1.2.3" / "1.2.3.450" gives ("456", "450")). No result unless
    /// the three line up exactly.
    static std::optional<BuildNumbers> installedBuildNumbers(std::string_view release,
                                                             std::string_view shortVersion,
                                                             std::string_view build);
    /// The token comparison of the two trailing numbers above, when they exist.
    static std::optional<ComparisonResult> againstInstalledBuildNumber(
        std::string_view release, std::string_view shortVersion, std::string_view build);

    /// `a` is `b` with a trailing build of at least two number characters ("1.2.3.4567").
    static bool addsATrailingBuild(std::string_view a, std::string_view to);

    /// `version` is `other` with a packaging revision after "-" ("1.2.3-1"), unless the build
    /// shows the revision belongs to the version itself.
    static bool isPackagingRevision(std::string_view version, std::string_view of,
                                    std::string_view build);

    /// Homebrew cask versions: the version before "," first, then the build after it when both
    /// builds are plain numbers of the same shape.
    static ComparisonResult compareCaskVersions(std::string_view a, std::string_view b);
};

}  // namespace quellmark
