// Release notes in HTML from any feed, read as text: no crash, time in proportion to the size,
// the hidden markup removed without growing the text, and plain text trimmed.

#include "QuellmarkCore/sources/sparkle/HTMLText.hpp"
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
        const std::string shown = HTMLText::withoutHiddenMarkup(text(data));
        check(shown.size() <= data.size(), "removing hidden markup made the text longer");
    });
}

}  // namespace quellmark::fuzz
