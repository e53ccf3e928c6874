#include "QuellmarkCore/connections/CountryNames.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace quellmark {

std::optional<std::string> countryDisplayName(std::string_view code) {
    if (code.size() != 2) {
        return std::nullopt;
    }
    std::string region(code);
    for (auto& c : region) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c < 'A' || c > 'Z') {
            return std::nullopt;
        }
    }
    const icu::Locale locale("", region.c_str());
    icu::UnicodeString name;
    locale.getDisplayCountry(icu::Locale::getDefault(), name);
    std::string text;
    name.toUTF8String(text);
    // ICU gives the code back for a region it has no name for.
    if (text.empty() || text == region) {
        return std::nullopt;
    }
    return text;
}

}  // namespace quellmark
