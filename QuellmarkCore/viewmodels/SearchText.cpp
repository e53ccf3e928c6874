#include "QuellmarkCore/viewmodels/SearchText.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

std::string SearchText::trimmed(std::string_view text, Trim trim) {
    return trim == Trim::spacesAndTabs ? unicode::trimWhitespace(text)
                                       : unicode::trimWhitespaceAndNewlines(text);
}

std::string SearchText::query(std::string_view text, Trim trim) {
    return unicode::lowercased(trimmed(text, trim));
}

}  // namespace quellmark
