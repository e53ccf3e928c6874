#pragma once
// The curated catalogue's rules: the lenient readers and address tests that the catalogue decoder
// uses, and the check rules that give a check's fields their meaning at run time (a version read
// from a JSON answer by a dotted path, from a page by a pattern, from an AUS XML answer or from a
// per-macOS page; beta and minimum macOS versions; web pages and gzip bodies recognised).
//
// The rules do no input or output: callers fetch and hand over the body. Page text is the body
// decoded as UTF-8, else Windows-1252, else ISO-8859-1. Patterns are ICU syntax, compiled at each
// use without options, searched for their first match, of which group 1 is read; outside text
// longer than `kMaxPatternInputBytes`, or a search beyond the regex time limit, does not match.
// The throwing rules throw `CuratedFeedError::badRule`, except `evaluate` on a JSON body that
// does not parse (or whose top level is not an array or object), which throws JsonDecodeError.
//
// Thread contract: static pure functions; any thread at once.

#include "QuellmarkCore/sources/curated/CuratedFeed.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quellmark {

class CuratedRule {
  public:
    CuratedRule() = delete;

    /// The text as a pattern that matches it literally: every ASCII character that is not a
    /// letter, digit, blank or underscore is escaped.
    static std::string literalPattern(std::string_view text);

    // --- Field readers of the catalogue decoder ---

    /// What a lenient reader found: the value, or absent; `unreadable` when the key was written
    /// with a value that was refused.
    template <class T>
    struct Lenient {
        std::optional<T> value;
        bool unreadable = false;
        friend bool operator==(const Lenient&, const Lenient&) = default;
    };

    /// The keys a chip map may use: "arm64" and "x86_64".
    static const std::set<std::string, std::less<>>& chips();

    /// The text, trimmed, as an https address with a host; characters an address may not hold
    /// are refused, never repaired.
    static std::optional<Url> httpsAddress(std::optional<std::string_view> text);
    /// Whether the template is an https address once "{version}", "{displayVersion}" and
    /// "{macOSMajor}" are filled with "1".
    static bool isHTTPSOnceFilled(std::string_view templateText);
    /// Text under `key` of `object`: missing or null (absent, false); not text, or blank
    /// (absent, true); otherwise the text as written.
    static Lenient<std::string> lenientString(const nlohmann::json& object, std::string_view key);
    /// `lenientString`, then refused (absent, true) when the text is not an https address.
    static Lenient<std::string> lenientHTTPS(const nlohmann::json& object, std::string_view key);
    /// A non-empty map of texts keyed by chips only, no value blank; anything else written is
    /// (absent, true).
    static Lenient<CuratedFeed::ChipMap> lenientChipMap(const nlohmann::json& object,
                                                        std::string_view key);
    /// ASCII digits only once spaces and tabs are trimmed, fitting a signed 64-bit integer.
    static bool isWholeNumber(std::string_view text);

    // --- Check rules ---

    /// "{macOSMajor}": stands for the running macOS's major number.
    static constexpr std::string_view macOSMajorPlaceholder = "{macOSMajor}";
    /// Regular expressions never search more outside text than a feed body may hold.
    static constexpr std::size_t kMaxPatternInputBytes = 16 * 1024 * 1024;
    /// How much of the start of an answer the page test reads.
    static constexpr std::size_t kWebPageProbeBytes = 4096;
    /// Inflating works in steps of this many bytes.
    static constexpr std::size_t kInflateStepBytes = 65'536;

    /// What the first update of an AUS answer offers.
    struct AUSUpdate {
        std::string appVersion;                     // trimmed, never empty
        std::optional<std::string> buildID;         // only a 14-digit build ID
        std::optional<std::string> displayVersion;  // trimmed, absent when empty
        friend bool operator==(const AUSUpdate&, const AUSUpdate&) = default;
    };

    /// One to three dot-separated pieces of ASCII digits, trimmed; absent otherwise.
    static std::optional<std::string> plainVersion(std::optional<std::string_view> text);
    /// The first piece of a macOS version when it is ASCII digits ("14.2.1" gives "14").
    static std::optional<std::string> macOSMajor(std::string_view version);
    /// The minimum macOS version a "regex" check's `minimumOSPattern` finds on the page, else the
    /// entry's own `minimumOS`; either only as a plain version.
    static std::optional<std::string> minimumOS(const CuratedFeed::Entry& entry,
                                                std::string_view body);
    /// The version a "json" check's `path` or a "regex" check's `pattern` reads from the body;
    /// throws as the header comment says.
    static std::string evaluate(const CuratedFeed::Check& check, std::string_view body);
    /// The version a "permacos" page lists for the macOS major `major`; absent when the page
    /// lists other majors only; throws when the pattern no longer fits the page.
    static std::optional<std::string> perMacOSVersion(const CuratedFeed::Check& check,
                                                      std::string_view major,
                                                      std::string_view body);
    /// A version a "regex" check's `betaPattern` finds that is newer than `ahead`.
    static std::optional<std::string> betaVersion(const CuratedFeed::Check& check,
                                                  std::string_view ahead, std::string_view body);
    /// Whether the first 4096 bytes, as text and lower-cased, after white space, byte-order
    /// marks, XML declarations and comments, begin with "<!doctype html" or "<html".
    static bool isWebPage(std::string_view data);
    /// The first gzip member of `data`, inflated; throws for a damaged or cut stream, an input
    /// of 4 GiB or more, and an output longer than `limit`.
    static std::string inflatedGzip(std::string_view data, std::int64_t limit);
    /// The first `update` directly under an `updates` root; absent for an `updates` root without
    /// one; throws for anything else and for an update without an appVersion.
    static std::optional<AUSUpdate> ausUpdate(std::string_view data);

    /// Text decoded as UTF-8, else Windows-1252, else ISO-8859-1, as UTF-8.
    static std::optional<std::string> pageText(std::string_view data);

    // --- Download choice ---

    /// The address this Mac should download a found version from.
    struct ChosenDownload {
        std::optional<Url> url;
        /// A candidate was refused as Apple silicon only, or, with none found on an Intel Mac,
        /// the entry names Apple-silicon downloads alone.
        bool refusedForThisChip = false;
        /// `url` was filled in from the entry's address template, not read from an answer.
        bool fromTemplate = false;
        friend bool operator==(const ChosenDownload&, const ChosenDownload&) = default;
    };

    /// The first address of, in order: the chip's dotted path and pattern and the all-chip path
    /// over the download page (or the check document when the check names no page), the regex
    /// check's download pattern, a json check's download pattern over the document, the chip's
    /// template, the all-chip template; on "x86_64" one that names Apple silicon only is passed
    /// over. Throws `badRule` only through `download`, before anything else.
    static ChosenDownload chosenDownload(const CuratedFeed::Entry& entry, std::string_view version,
                                         const std::optional<std::string>& displayVersion,
                                         const std::optional<std::string>& macOSMajor,
                                         std::string_view document, const Url& documentURL,
                                         const std::optional<std::string>& page,
                                         const std::optional<Url>& pageURL,
                                         std::string_view architecture);
    /// A "regex" check's `downloadPattern` over the body: group 1 of the first match, trimmed, an
    /// address whose scheme is written "https"; throws `badRule` when any of that fails. Absent
    /// for every other check.
    static std::optional<Url> download(const CuratedFeed::Check& check, std::string_view body);
    /// The text at a dotted path of a JSON body (objects only) as an https download.
    static std::optional<Url> address(std::string_view path, std::string_view json,
                                      const Url& base);
    /// A found address, trimmed, "&amp;" read as "&", escaped where needed, resolved against the
    /// page it was found on; only https with a host.
    static std::optional<Url> httpsDownload(std::string_view text, const Url& base);
    /// Every character an address may not hold percent-encoded (UTF-8 bytes, upper-case hex);
    /// existing escapes stay.
    static std::string encodingInvalidCharacters(std::string_view text);
    /// The entry names downloads for Apple silicon and none for Intel or for all chips.
    static bool namesAppleSiliconAlone(const CuratedFeed::Entry& entry);
};

}  // namespace quellmark
