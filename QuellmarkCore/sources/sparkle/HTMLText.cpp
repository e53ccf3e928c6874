#include "QuellmarkCore/sources/sparkle/HTMLText.hpp"

#include "QuellmarkCore/support/Regex.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <array>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace quellmark {
namespace {

// Per pass. Real notes take microseconds; only a page built to make the lazy patterns backtrack
// comes near it, and that pass then leaves its text as it was.
constexpr std::chrono::milliseconds kTimeLimit{1000};

Regex compiled(std::string_view pattern) {
    RegexOptions options;
    options.maxInputBytes = HTMLText::kMaxInputBytes;
    options.timeLimit = kTimeLimit;
    auto regex = Regex::compile(pattern, options);
    // The patterns are fixed; one that does not compile is a programming error.
    if (!regex) {
        std::abort();
    }
    return std::move(*regex);
}

// Templates treat "$" and the backslash specially; none of ours contains either.
struct Replacement {
    Regex regex;
    std::string_view with;
};

const Regex& rawText() {
    static const Regex regex = compiled(HTMLText::kRawText);
    return regex;
}

const Regex& unshownElements() {
    static const Regex regex = compiled(HTMLText::kUnshownElements);
    return regex;
}

const Regex& closedHiddenMarkup() {
    static const Regex regex = compiled(HTMLText::kClosedHiddenMarkup);
    return regex;
}

const std::array<Replacement, 9>& tagReplacements() {
    static const std::array<Replacement, 9> table{{
        {compiled(R"((?i)<br\s*/?>)"), "\n"},
        {compiled(R"((?i)</p>)"), "\n\n"},
        {compiled(R"((?i)</h[1-6]>)"), "\n\n"},
        {compiled(R"((?i)<li\b[^>]*>)"), "\u2022 "},
        {compiled(R"((?i)</li>)"), "\n"},
        {compiled(R"((?i)</ul>|</ol>)"), "\n"},
        {compiled(R"((?i)</(div|tr|table|blockquote|section|article|pre)>)"), "\n"},
        {compiled(R"((?i)</t[dh]>)"), " "},
        {compiled(R"(<[^>]+>)"), ""},
    }};
    return table;
}

const std::array<Replacement, 3>& spacingReplacements() {
    static const std::array<Replacement, 3> table{{
        {compiled(R"([ \t]+)"), " "},
        {compiled(R"( *\n *)"), "\n"},
        {compiled(R"(\n{3,})"), "\n\n"},
    }};
    return table;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kEntities{{
    {"&amp;", "&"},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&quot;", "\""},
    {"&#39;", "'"},
    {"&apos;", "'"},
    {"&nbsp;", " "},
    {"&mdash;", ", "},
    {"&ndash;", "-"},
    {"&hellip;", "..."},
}};

// Every occurrence, left to right, without rescanning what was put in.
std::string replacingLiteral(std::string_view text, std::string_view target,
                             std::string_view with) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(target, from);
        if (at == std::string_view::npos) {
            break;
        }
        out.append(text.substr(from, at - from));
        out.append(with);
        from = at + target.size();
    }
    out.append(text.substr(from));
    return out;
}

// At most `limit` bytes, never ending inside a UTF-8 sequence.
std::string_view capped(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// The capped input made well-formed first: the patterns give ill-formed bytes back as U+FFFD
// only when they match, so without this the output's bytes depended on whether markup was found.
std::string wellFormed(std::string_view html) {
    return unicode::sanitizedUtf8(capped(html, HTMLText::kMaxInputBytes));
}

}  // namespace

std::string HTMLText::plain(std::string_view html) {
    std::string text = rawText().replacingAll(wellFormed(html), "");
    text = unshownElements().replacingAll(text, "");
    for (const auto& step : tagReplacements()) {
        text = step.regex.replacingAll(text, step.with);
    }
    for (const auto& [entity, replacement] : kEntities) {
        text = replacingLiteral(text, entity, replacement);
    }
    for (const auto& step : spacingReplacements()) {
        text = step.regex.replacingAll(text, step.with);
    }
    return unicode::trimWhitespaceAndNewlines(text);
}

std::string HTMLText::withoutHiddenMarkup(std::string_view html) {
    return unicode::trimWhitespaceAndNewlines(
        closedHiddenMarkup().replacingAll(wellFormed(html), ""));
}

}  // namespace quellmark
