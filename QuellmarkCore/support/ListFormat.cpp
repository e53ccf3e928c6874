#include "QuellmarkCore/support/ListFormat.hpp"

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace quellmark {

std::string localizedList(const std::vector<std::string>& names) {
    std::vector<icu::UnicodeString> items;
    items.reserve(names.size());
    for (const auto& name : names) {
        items.push_back(icu::UnicodeString::fromUTF8(name));
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> formatter(
        icu::ListFormatter::createInstance(icu::Locale::getDefault(), status));
    if (formatter && U_SUCCESS(status)) {
        icu::UnicodeString joined;
        formatter->format(items.data(), static_cast<int32_t>(items.size()), joined, status);
        if (U_SUCCESS(status)) {
            std::string text;
            joined.toUTF8String(text);
            return text;
        }
    }
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

}  // namespace quellmark
