#include "QuellmarkCore/sources/sparkle/ReleaseNotesLink.hpp"

#include "QuellmarkCore/sources/sparkle/HTMLText.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

std::optional<std::string> ReleaseNotesLink::text(std::string_view html) {
    std::string plain = unicode::trimWhitespaceAndNewlines(HTMLText::plain(html));
    if (plain.empty()) {
        return std::nullopt;
    }
    if (unicode::characterCount(plain) <= kCharacterLimit) {
        return plain;
    }
    std::string cut =
        unicode::trimWhitespaceAndNewlines(unicode::prefixCharacters(plain, kCharacterLimit));
    cut += "\u2026";
    return cut;
}

bool ReleaseNotesLink::isFetchable(UpdateChannel channel, const std::optional<Url>& url) {
    // Url keeps schemes lower-cased, so "HTTPS" written in capitals compares equal here.
    return channel == UpdateChannel::sparkle && url.has_value() && url->scheme() == "https";
}

}  // namespace quellmark
