#include "QuellmarkCore/sources/curated/CuratedRule.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <vector>

namespace quellmark {

namespace {

// The value written under `key`; null when `object` is no object or lacks the key.
const nlohmann::json* catalogueMember(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool isAsciiDigitText(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The characters RFC 3986 lets an address hold as they stand; anything else (a blank, a brace, a
// non-ASCII byte) makes the text no address rather than being percent-encoded on its behalf.
bool isAddressCharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    constexpr std::string_view kOthers = "-._~:/?#[]@!$&'()*+,;=%";
    return kOthers.find(c) != std::string_view::npos;
}

// Strict address syntax before libcurl (which repairs or tolerates more) reads the text:
// "scheme://" and an authority, allowed characters only, well-formed percent escapes, one "#" at
// most, and brackets only around an IPv6 host.
bool hasStrictAddressSyntax(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || text.substr(colon, 3) != "://") {
        return false;
    }
    const auto authorityEnd = text.find_first_of("/?#", colon + 3);
    if (authorityEnd == colon + 3) {
        return false;  // "https:///a" names no host; libcurl would take "a" for one
    }
    bool fragment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!isAddressCharacter(c)) {
            return false;
        }
        if (c == '%' &&
            (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))) {
            return false;
        }
        if ((c == '[' || c == ']') && i >= authorityEnd) {
            return false;
        }
        if (c == '#') {
            if (fragment) {
                return false;
            }
            fragment = true;
        }
    }
    return true;
}

void replaceEvery(std::string& text, std::string_view placeholder, std::string_view value) {
    std::size_t from = 0;
    while ((from = text.find(placeholder, from)) != std::string::npos) {
        text.replace(from, placeholder.size(), value);
        from += value.size();
    }
}

// Windows-1252 at 0x80-0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<std::string> windows1252Text(std::string_view data) {
    std::vector<char32_t> points;
    points.reserve(data.size());
    for (const char byte : data) {
        const auto b = static_cast<unsigned char>(byte);
        if (b >= 0x80 && b <= 0x9F) {
            const char32_t mapped = kWindows1252High[b - 0x80];
            if (mapped == 0) {
                return std::nullopt;
            }
            points.push_back(mapped);
        } else {
            points.push_back(b);
        }
    }
    return unicode::fromCodePoints(points);
}

std::string latin1Text(std::string_view data) {
    std::vector<char32_t> points(data.begin(), data.end());
    for (std::size_t i = 0; i < data.size(); ++i) {
        points[i] = static_cast<unsigned char>(data[i]);
    }
    return unicode::fromCodePoints(points);
}

// Unicode White_Space (the space separators, tab and the line ends) or the byte-order mark.
bool isPagePreambleSpace(char32_t c) {
    return c == 0xFEFF || unicode::isWhitespace(c) || unicode::isNewline(c);
}

/// Drops what may stand before a page's first tag; false when the text cannot be a page.
bool dropPagePreamble(std::u32string_view& text) {
    constexpr std::u32string_view kDeclaration = U"<?xml", kDeclarationEnd = U"?>";
    constexpr std::u32string_view kComment = U"<!--", kCommentEnd = U"-->";
    while (true) {
        while (!text.empty() && isPagePreambleSpace(text.front())) {
            text.remove_prefix(1);
        }
        std::u32string_view close;
        if (text.starts_with(kDeclaration)) {
            text.remove_prefix(kDeclaration.size());
            close = kDeclarationEnd;
        } else if (text.starts_with(kComment)) {
            text.remove_prefix(kComment.size());
            close = kCommentEnd;
        } else {
            return true;
        }
        const auto end = text.find(close);
        if (end == std::u32string_view::npos) {
            return false;
        }
        text.remove_prefix(end + close.size());
    }
}

}  // namespace

const std::set<std::string, std::less<>>& CuratedRule::chips() {
    static const std::set<std::string, std::less<>> kChips{"arm64", "x86_64"};
    return kChips;
}

std::optional<Url> CuratedRule::httpsAddress(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string trimmed = unicode::trimWhitespaceAndNewlines(*text);
    if (!hasStrictAddressSyntax(trimmed)) {
        return std::nullopt;
    }
    auto url = Url::parse(trimmed);
    if (!url || url->scheme() != "https" || url->host().empty()) {
        return std::nullopt;
    }
    return url;
}

bool CuratedRule::isHTTPSOnceFilled(std::string_view templateText) {
    std::string filled(templateText);
    replaceEvery(filled, "{version}", "1");
    replaceEvery(filled, "{displayVersion}", "1");
    replaceEvery(filled, macOSMajorPlaceholder, "1");
    return httpsAddress(filled).has_value();
}

CuratedRule::Lenient<std::string> CuratedRule::lenientString(const nlohmann::json& object,
                                                             std::string_view key) {
    const nlohmann::json* value = catalogueMember(object, key);
    if (value == nullptr || value->is_null()) {
        return {};
    }
    if (!value->is_string()) {
        return {std::nullopt, true};
    }
    const auto& text = value->get_ref<const std::string&>();
    if (unicode::trimWhitespaceAndNewlines(text).empty()) {
        return {std::nullopt, true};
    }
    return {text, false};
}

CuratedRule::Lenient<std::string> CuratedRule::lenientHTTPS(const nlohmann::json& object,
                                                            std::string_view key) {
    auto read = lenientString(object, key);
    if (read.value && !httpsAddress(*read.value)) {
        return {std::nullopt, true};
    }
    return read;
}

CuratedRule::Lenient<CuratedFeed::ChipMap> CuratedRule::lenientChipMap(const nlohmann::json& object,
                                                                       std::string_view key) {
    const nlohmann::json* value = catalogueMember(object, key);
    if (value == nullptr || value->is_null()) {
        return {};
    }
    const Lenient<CuratedFeed::ChipMap> refused{std::nullopt, true};
    if (!value->is_object() || value->empty()) {
        return refused;
    }
    CuratedFeed::ChipMap map;
    for (const auto& [chip, element] : value->items()) {
        if (!element.is_string()) {
            return refused;
        }
        map.emplace(chip, element.get<std::string>());
    }
    for (const auto& [chip, text] : map) {
        if (!chips().contains(chip) || unicode::trimWhitespaceAndNewlines(text).empty()) {
            return refused;
        }
    }
    return {std::move(map), false};
}

bool CuratedRule::isWholeNumber(std::string_view text) {
    const std::string trimmed = unicode::trimWhitespace(text);
    if (!isAsciiDigitText(trimmed)) {
        return false;
    }
    std::int64_t value = 0;
    const auto [end, error] =
        std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    return error == std::errc{} && end == trimmed.data() + trimmed.size();
}

std::optional<std::string> CuratedRule::pageText(std::string_view data) {
    if (unicode::isValidUtf8(data)) {
        return std::string(data);
    }
    if (auto text = windows1252Text(data)) {
        return text;
    }
    return latin1Text(data);
}

bool CuratedRule::isWebPage(std::string_view data) {
    const auto text = pageText(data.substr(0, kWebPageProbeBytes));
    if (!text) {
        return false;
    }
    const auto points = unicode::codePoints(unicode::lowercased(*text));
    std::u32string_view rest(points.data(), points.size());
    if (!dropPagePreamble(rest)) {
        return false;
    }
    return rest.starts_with(U"<!doctype html") || rest.starts_with(U"<html");
}

std::optional<std::string> CuratedRule::plainVersion(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    std::string trimmed = unicode::trimWhitespaceAndNewlines(*text);
    std::size_t pieces = 0;
    std::size_t from = 0;
    while (true) {
        const auto dot = trimmed.find('.', from);
        const auto piece = std::string_view(trimmed).substr(
            from, dot == std::string::npos ? std::string::npos : dot - from);
        if (++pieces > 3 || !isAsciiDigitText(piece)) {
            return std::nullopt;
        }
        if (dot == std::string::npos) {
            break;
        }
        from = dot + 1;
    }
    return trimmed;
}

std::optional<std::string> CuratedRule::macOSMajor(std::string_view version) {
    const std::string trimmed = unicode::trimWhitespaceAndNewlines(version);
    std::string first = trimmed.substr(0, trimmed.find('.'));
    if (!isAsciiDigitText(first)) {
        return std::nullopt;
    }
    return first;
}

}  // namespace quellmark
