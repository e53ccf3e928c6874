#include "QuellmarkCore/platform/PreferredLanguages.hpp"

#include <algorithm>
#include <cstdlib>

namespace quellmark::preferred_languages {

namespace {

/// "de_CH.UTF-8@euro" -> "de-CH"; "C"/"POSIX" -> "en"; empty for nothing usable.
std::string tagOf(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty()) {
        return {};
    }
    if (locale == "C" || locale == "POSIX") {
        return "en";
    }
    std::string tag(locale);
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

std::string_view variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view{};
}

}  // namespace

std::vector<std::string> fromEnvironment(std::string_view language, std::string_view lcAll,
                                         std::string_view lcMessages, std::string_view lang) {
    std::vector<std::string> tags;
    const auto add = [&](std::string_view locale) {
        auto tag = tagOf(locale);
        if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end()) {
            tags.push_back(std::move(tag));
        }
    };
    while (!language.empty()) {
        const auto colon = language.find(':');
        add(language.substr(0, colon));
        language =
            colon == std::string_view::npos ? std::string_view{} : language.substr(colon + 1);
    }
    if (tags.empty()) {
        for (const auto locale : {lcAll, lcMessages, lang}) {
            if (!locale.empty()) {
                add(locale);
                break;
            }
        }
    }
    if (tags.empty()) {
        tags.push_back("en");
    }
    return tags;
}

std::vector<std::string> current() {
    return fromEnvironment(variable("LANGUAGE"), variable("LC_ALL"), variable("LC_MESSAGES"),
                           variable("LANG"));
}

}  // namespace quellmark::preferred_languages
