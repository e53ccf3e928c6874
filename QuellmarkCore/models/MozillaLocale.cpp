#include "QuellmarkCore/models/MozillaLocale.hpp"

#include "QuellmarkCore/models/ZipEntry.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/Regex.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quellmark {
namespace {

const Regex& codePattern() {
    static const Regex pattern = [] {
        auto compiled = Regex::compile(R"re(^[A-Za-z]{2,3}(-[A-Za-z0-9]{1,8})*$)re");
        if (!compiled) {
            std::abort();  // a constant pattern
        }
        return std::move(*compiled);
    }();
    return pattern;
}

bool allOf(std::string_view part, int (*test)(int)) {
    return std::all_of(part.begin(), part.end(),
                       [&](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}
int isAsciiLetter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
int isAsciiDigit(int c) {
    return c >= '0' && c <= '9';
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

std::optional<std::string> localeBytes(const std::filesystem::path& root) {
    if (auto file = readFileIfSmall(root / "default.locale", MozillaLocale::kMaxLocaleBytes)) {
        return file;
    }
    if (auto entry =
            ZipEntry::read("default.locale", root / "omni.ja", MozillaLocale::kMaxLocaleBytes)) {
        return std::string(entry->begin(), entry->end());
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> MozillaLocale::declared(const std::filesystem::path& bundle) {
    for (const std::string_view root : kRoots) {
        const auto bytes = localeBytes(bundle / root);
        if (!bytes) {
            continue;
        }
        const std::string text = unicode::trimWhitespaceAndNewlines(unicode::sanitizedUtf8(*bytes));
        if (text.empty()) {
            continue;
        }
        return code(text);
    }
    return std::nullopt;
}

std::optional<std::string> MozillaLocale::code(std::string_view defaultLocaleText) {
    std::string trimmed = unicode::trimWhitespaceAndNewlines(defaultLocaleText);
    if (trimmed.size() >= 36 || !codePattern().matchesWhole(trimmed)) {
        return std::nullopt;
    }
    return trimmed;
}

std::optional<std::string> MozillaLocale::homebrewLanguage(std::string_view code) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dash = code.find('-', start);
        parts.push_back(code.substr(start, dash == std::string_view::npos ? dash : dash - start));
        if (dash == std::string_view::npos) {
            break;
        }
        start = dash + 1;
    }
    const std::string_view language = parts[0];
    if (language.size() < 2 || language.size() > 3 || !allOf(language, isAsciiLetter)) {
        return std::nullopt;
    }
    std::string out;
    std::transform(language.begin(), language.end(), std::back_inserter(out), lower);
    std::size_t next = 1;
    if (next < parts.size() && parts[next].size() == 4 && allOf(parts[next], isAsciiLetter)) {
        out += '-';
        out += upper(parts[next][0]);
        std::transform(parts[next].begin() + 1, parts[next].end(), std::back_inserter(out), lower);
        ++next;
    }
    if (next < parts.size()) {
        const std::string_view region = parts[next];
        if (region.size() == 2 && allOf(region, isAsciiLetter)) {
            out += '-';
            std::transform(region.begin(), region.end(), std::back_inserter(out), upper);
        } else if (region.size() == 3 && allOf(region, isAsciiDigit)) {
            out += '-';
            out += region;
        }
    }
    return out;
}

std::optional<std::string> MozillaLocale::homebrewLanguage(
    const std::filesystem::path& bundle,
    const std::function<std::optional<std::string>(const std::filesystem::path&)>& declared) {
    const auto found = declared ? declared(bundle) : std::nullopt;
    return found ? homebrewLanguage(*found) : std::nullopt;
}

}  // namespace quellmark
