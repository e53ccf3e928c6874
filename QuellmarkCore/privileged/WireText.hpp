#pragma once
// Text checks shared by the records that cross to root and back. Everything is pure and counts
// characters as grapheme clusters.
//
// Thread contract: pure functions; any thread.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace quellmark::wire_text {

/// Well-formed UTF-8 of at most `max` characters with no scalar below 0x20 and no DEL.
bool isPlainText(std::string_view text, std::size_t max);
bool isNonEmptyPlainText(std::string_view text, std::size_t max);
/// Every byte an ASCII scalar from space to tilde, and none of them "/".
bool isPrintableAsciiWithoutSlash(std::string_view text);
bool isAsciiLetterOrDigit(char c);
/// The pieces between separators; empty pieces kept or dropped.
std::vector<std::string_view> split(std::string_view text, char separator, bool keepEmpty);
/// A safe absolute path ending in ".app" (letter case kept) with at least two components: an
/// installed application bundle that root may replace.
bool isBundleDestination(std::string_view path);

/// The case among `cases` whose raw value is exactly `raw`.
template <class Cases, class RawValue>
auto caseNamed(std::string_view raw, const Cases& cases, RawValue rawValue)
    -> std::optional<typename Cases::value_type> {
    for (const auto candidate : cases) {
        if (rawValue(candidate) == raw) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace quellmark::wire_text
