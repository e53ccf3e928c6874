#include "QuellmarkCore/versions/VersionText.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

#include <limits>

namespace quellmark::versiontext {

namespace {

constexpr bool isAsciiByte(char c) noexcept {
    return static_cast<unsigned char>(c) < 0x80;
}

/// Decodes the code point that starts at `i` of valid UTF-8 and moves `i` past it.
char32_t decodeAt(std::string_view text, std::size_t& i) noexcept {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + length > text.size()) {
        length = text.size() - i;
    }
    char32_t cp = length == 1   ? lead
                  : length == 2 ? (lead & 0x1F)
                  : length == 3 ? (lead & 0x0F)
                                : (lead & 0x07);
    for (std::size_t k = 1; k < length; ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    return cp;
}

/// Start of the code point that ends at `end` (exclusive) of valid UTF-8.
std::size_t codePointStartBefore(std::string_view text, std::size_t end) noexcept {
    std::size_t i = end - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
        --i;
    }
    return i;
}

char32_t firstCodePoint(std::string_view ch) noexcept {
    std::size_t i = 0;
    return decodeAt(ch, i);
}

bool isSpaceCodePoint(char32_t cp) {
    if (cp < 0x80) {
        return cp == U' ' || cp == U'\t';
    }
    return unicode::isWhitespace(cp) && !unicode::isNewline(cp);
}

bool isNewlineCodePoint(char32_t cp) {
    if (cp < 0x80) {
        return cp >= 0x0A && cp <= 0x0D;
    }
    return unicode::isNewline(cp);
}

template <class Predicate>
std::string_view trimCodePoints(std::string_view text, Predicate trims) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!trims(decodeAt(text, next))) {
            break;
        }
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = codePointStartBefore(text, end);
        std::size_t probe = start;
        if (!trims(decodeAt(text, probe))) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

constexpr char asciiLower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lowerWord) noexcept {
    if (text.size() != lowerWord.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (asciiLower(text[i]) != lowerWord[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

Utf8Text::Utf8Text(std::string_view raw) : ascii_(isAscii(raw)) {
    if (ascii_ || unicode::isValidUtf8(raw)) {
        view_ = raw;
    } else {
        owned_ = unicode::sanitizedUtf8(raw);
        view_ = owned_;
    }
}

bool isAscii(std::string_view text) noexcept {
    for (char c : text) {
        if (!isAsciiByte(c)) {
            return false;
        }
    }
    return true;
}

Chars::Chars(std::string_view validUtf8) : Chars(validUtf8, isAscii(validUtf8)) {}

Chars::Chars(std::string_view validUtf8, bool knownAscii) : text_(validUtf8), ascii_(knownAscii) {
    if (ascii_) {
        return;
    }
    const auto clusters = unicode::characters(text_);
    bounds_.reserve(clusters.size() + 1);
    std::uint32_t position = 0;
    for (const auto& cluster : clusters) {
        bounds_.push_back(position);
        position += static_cast<std::uint32_t>(cluster.size());
    }
    bounds_.push_back(static_cast<std::uint32_t>(text_.size()));
}

std::optional<std::size_t> Chars::find(char c, std::size_t from) const {
    if (ascii_) {
        const auto at = text_.find(c, from);
        return at == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(at);
    }
    for (std::size_t i = from; i < size(); ++i) {
        if (isChar((*this)[i], c)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> Chars::findLast(char c) const {
    if (ascii_) {
        const auto at = text_.rfind(c);
        return at == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(at);
    }
    for (std::size_t i = size(); i > 0; --i) {
        if (isChar((*this)[i - 1], c)) {
            return i - 1;
        }
    }
    return std::nullopt;
}

std::size_t characterCount(std::string_view validUtf8) {
    return isAscii(validUtf8) ? validUtf8.size() : unicode::characterCount(validUtf8);
}

bool isNumber(std::string_view ch) {
    if (ch.empty()) {
        return false;
    }
    if (isAsciiByte(ch[0])) {
        return ch[0] >= '0' && ch[0] <= '9';
    }
    return unicode::isNumberCharacter(firstCodePoint(ch));
}

bool isLetter(std::string_view ch) {
    if (ch.empty()) {
        return false;
    }
    if (isAsciiByte(ch[0])) {
        return (ch[0] >= 'a' && ch[0] <= 'z') || (ch[0] >= 'A' && ch[0] <= 'Z');
    }
    return unicode::isLetter(firstCodePoint(ch));
}

bool allNumbers(std::string_view validUtf8) {
    if (isAscii(validUtf8)) {
        for (char c : validUtf8) {
            if (c < '0' || c > '9') {
                return false;
            }
        }
        return true;
    }
    const Chars chars(validUtf8);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (!isNumber(chars[i])) {
            return false;
        }
    }
    return true;
}

bool isAsciiDigits(std::string_view text) noexcept {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

std::string_view trimWhitespace(std::string_view validUtf8) {
    return trimCodePoints(validUtf8, isSpaceCodePoint);
}

std::string_view trimWhitespaceAndNewlines(std::string_view validUtf8) {
    return trimCodePoints(
        validUtf8, [](char32_t cp) { return isSpaceCodePoint(cp) || isNewlineCodePoint(cp); });
}

std::string lowered(std::string_view validUtf8) {
    if (!isAscii(validUtf8)) {
        return unicode::lowercased(validUtf8);
    }
    std::string result(validUtf8);
    for (char& c : result) {
        c = asciiLower(c);
    }
    return result;
}

bool lowerIsOneOf(std::string_view validUtf8, std::span<const std::string_view> words) {
    if (isAscii(validUtf8)) {
        for (auto word : words) {
            if (equalsIgnoringAsciiCase(validUtf8, word)) {
                return true;
            }
        }
        return false;
    }
    // Some characters outside ASCII lower-case into ASCII letters (the Kelvin sign into "k").
    const std::string lower = unicode::lowercased(validUtf8);
    for (auto word : words) {
        if (lower == word) {
            return true;
        }
    }
    return false;
}

bool lowerIs(std::string_view validUtf8, std::string_view word) {
    return lowerIsOneOf(validUtf8, std::span<const std::string_view>(&word, 1));
}

std::vector<std::string_view> split(std::string_view validUtf8, char separator) {
    std::vector<std::string_view> pieces;
    const Chars chars(validUtf8);
    std::size_t start = 0;
    for (auto at = chars.find(separator); at; at = chars.find(separator, *at + 1)) {
        pieces.push_back(chars.slice(start, *at));
        start = *at + 1;
    }
    pieces.push_back(chars.slice(start, chars.size()));
    return pieces;
}

std::vector<std::string_view> splitDroppingEmpty(std::string_view validUtf8, char separator) {
    auto pieces = split(validUtf8, separator);
    std::erase_if(pieces, [](std::string_view piece) { return piece.empty(); });
    return pieces;
}

std::string_view withoutLeadingZeros(std::string_view text) noexcept {
    const auto first = text.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::optional<std::int64_t> readInt64(std::string_view text) noexcept {
    if (!isAsciiDigits(text)) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    if (text.size() <= 18) {  // cannot overflow
        for (char c : text) {
            value = value * 10 + (c - '0');
        }
        return value;
    }
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    for (char c : text) {
        const int digit = c - '0';
        if (value > (kMax - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::string fillIn(std::string_view sentence, std::initializer_list<std::string_view> arguments) {
    std::string result;
    result.reserve(sentence.size() + 32);
    for (std::size_t i = 0; i < sentence.size(); ++i) {
        if (sentence[i] == '{' && i + 2 < sentence.size() && sentence[i + 1] >= '0' &&
            sentence[i + 1] <= '9' && sentence[i + 2] == '}') {
            const auto index = static_cast<std::size_t>(sentence[i + 1] - '0');
            if (index < arguments.size()) {
                result += *(arguments.begin() + index);
                i += 2;
                continue;
            }
        }
        result += sentence[i];
    }
    return result;
}

}  // namespace quellmark::versiontext
