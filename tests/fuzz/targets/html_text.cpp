// Release notes in HTML from any feed, read as text: no crash, time in proportion to the size,
// the hidden markup removed without growing the text, well-formed UTF-8 out, and plain text
// trimmed.

#include "QuellmarkCore/sources/sparkle/HTMLText.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {
namespace {

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

QUELLMARK_FUZZ_TARGET(html_text) {
    withinLinearTime(data.size(), [&] {
        const std::string plain = HTMLText::plain(text(data));
        check(plain.empty() || (!isAsciiSpace(plain.front()) && !isAsciiSpace(plain.back())),
              "plain text that is not trimmed");
        check(unicode::isValidUtf8(plain), "plain text that is not well-formed UTF-8");
        const std::string shown = HTMLText::withoutHiddenMarkup(text(data));
        check(unicode::isValidUtf8(shown), "HTML without hidden markup that is not well-formed");
        // Ill-formed bytes come out as U+FFFD; beyond that, removing never adds.
        check(shown.size() <= unicode::sanitizedUtf8(text(data)).size(),
              "removing hidden markup made the text longer");
    });
}

}  // namespace quellmark::fuzz
