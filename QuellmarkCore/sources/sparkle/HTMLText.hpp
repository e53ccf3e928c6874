#pragma once
// HTML release notes turned into plain text.
//
// Notes arrive as HTML from feeds, vendor pages and release pages. `plain` is what the program
// shows, quotes and searches; `withoutHiddenMarkup` only drops comments and style and script
// blocks, for code that renders the notes in another form.
//
// The input is outside text: every pattern runs through our Regex with an input cap and a time
// limit, so a hostile page cannot hold a scan. Text longer than `kMaxInputBytes` is cut to that
// many bytes (at a character boundary) before it is read, so an oversized page still comes out
// as plain text rather than untouched markup. Both give well-formed UTF-8: an ill-formed
// sequence comes out as U+FFFD.
//
// Thread contract: pure functions on compiled-once patterns; any thread, at once.

#include <cstddef>
#include <string>
#include <string_view>

namespace quellmark {

class HTMLText {
  public:
    /// A closed comment, or a style or script element up to its matching end tag.
    static constexpr std::string_view kClosedHiddenMarkup =
        R"((?is)<!--.*?-->|<(style|script)\b[^>]*>.*?</\1\s*>)";
    /// The same, except that a comment, style or script left open runs to the end of the text.
    static constexpr std::string_view kRawText =
        R"((?is)<!--.*?(?:-->|\z)|<(style|script)\b[^>]*>.*?(?:</\1\s*>|\z))";
    /// Elements whose content is never shown.
    static constexpr std::string_view kUnshownElements =
        R"((?is)<(head|title|noscript|template)\b[^>]*>.*?</\1\s*>)";

    /// Bytes of HTML read at most; release notes are a few kilobytes, and no more than 4,000
    /// characters of them are ever shown.
    static constexpr std::size_t kMaxInputBytes = 256 * 1024;

    /// The text a person reads: hidden and unshown markup removed, block ends as line breaks,
    /// list items as bullets, the common entities decoded, white space collapsed, trimmed.
    static std::string plain(std::string_view html);
    /// The same HTML without closed comments, style and script blocks, trimmed.
    static std::string withoutHiddenMarkup(std::string_view html);
};

}  // namespace quellmark
