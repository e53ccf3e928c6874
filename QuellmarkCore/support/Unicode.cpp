#include "QuellmarkCore/support/Unicode.hpp"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace quellmark::unicode {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

const std::uint8_t* bytes(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

// Decodes the code point at `i` and advances past it; ill-formed sequences give U+FFFD and advance
// by one maximal subpart, the same way ICU's own UTF-8 readers do.
char32_t nextCodePoint(std::string_view text, std::ptrdiff_t& i) {
    const auto* s = bytes(text);
    const auto length = static_cast<std::ptrdiff_t>(text.size());
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(s, i, length, c);
    return static_cast<char32_t>(c);
}

// Steps back over the code point that ends at `i`. Anything but a well-formed sequence ending
// exactly there counts as one ill-formed byte (ICU's own backward reader takes 32-bit offsets).
char32_t previousCodePoint(std::string_view text, std::ptrdiff_t& i) {
    const auto* s = bytes(text);
    std::ptrdiff_t lead = i - 1;
    while (lead > 0 && i - lead < 4 && (s[lead] & 0xC0) == 0x80) {
        --lead;
    }
    std::ptrdiff_t after = lead;
    const char32_t c = nextCodePoint(text, after);
    if (after == i) {
        i = lead;
        return c;
    }
    --i;
    return kReplacement;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = kReplacement;
    }
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// --- Grapheme clusters ------------------------------------------------------------------------

// In ASCII every byte is its own cluster except that CR LF is one.
std::size_t asciiClusterEnd(std::string_view text, std::size_t i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        return i + 2;
    }
    return i + 1;
}

// Every rule that keeps two code points together needs one of them to have a grapheme break
// property other than Other (CR, LF, controls, marks, joiners, Hangul jamo, regional
// indicators). Where every code point is Other, each one is a cluster: most non-ASCII version and
// name text ("2.0 β", "Café") needs no break iterator.
bool eachCodePointIsACluster(std::string_view text) {
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(text.size());) {
        const auto c = static_cast<UChar32>(nextCodePoint(text, i));
        if (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) != U_GCB_OTHER) {
            return false;
        }
    }
    return true;
}

// One character break iterator per thread: creating one costs far more than a short text's scan.
icu::BreakIterator* threadBreakIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) {
            made.reset();
        }
        return made;
    }();
    return iterator.get();
}

// Calls `visit(start, end)` for each code point until it returns false. Byte offsets.
template <class Visit>
void forEachCodePoint(std::string_view text, Visit& visit) {
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(text.size());) {
        const auto start = static_cast<std::size_t>(i);
        nextCodePoint(text, i);
        if (!visit(start, static_cast<std::size_t>(i))) {
            return;
        }
    }
}

// Calls `visit(start, end)` for each cluster until it returns false. Byte offsets.
template <class Visit>
void forEachCluster(std::string_view text, Visit&& visit) {
    if (text.empty()) {
        return;
    }
    if (isAscii(text)) {
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t end = asciiClusterEnd(text, i);
            if (!visit(i, end)) {
                return;
            }
            i = end;
        }
        return;
    }
    if (eachCodePointIsACluster(text)) {
        forEachCodePoint(text, visit);
        return;
    }
    icu::BreakIterator* iterator = threadBreakIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
    if (iterator != nullptr && U_SUCCESS(status)) {
        iterator->setText(&ut, status);
    }
    if (iterator == nullptr || U_FAILURE(status)) {
        // Without break data the best remaining unit is the code point.
        utext_close(&ut);
        forEachCodePoint(text, visit);
        return;
    }
    // The UTF-8 UText's native indexes are byte offsets into `text`.
    std::int32_t start = iterator->first();
    for (std::int32_t end = iterator->next(); end != icu::BreakIterator::DONE;
         end = iterator->next()) {
        if (!visit(static_cast<std::size_t>(start), static_cast<std::size_t>(end))) {
            break;
        }
        start = end;
    }
    utext_close(&ut);
}

// Byte offset just after the first `n` clusters (text.size() when there are fewer).
std::size_t offsetAfterClusters(std::string_view text, std::size_t n) {
    if (n == 0) {
        return 0;
    }
    std::size_t seen = 0;
    std::size_t offset = text.size();
    forEachCluster(text, [&](std::size_t, std::size_t end) {
        if (++seen == n) {
            offset = end;
            return false;
        }
        return true;
    });
    return offset;
}

// --- Case mapping -----------------------------------------------------------------------------

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
char asciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

enum class CaseOperation { lower, upper, fold };

std::string mapCase(std::string_view text, CaseOperation operation) {
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out) {
            c = operation == CaseOperation::upper ? asciiUpper(c) : asciiLower(c);
        }
        return out;
    }
    // ICU passes ill-formed bytes through untouched; the result must be valid UTF-8.
    const std::string clean = sanitizedUtf8(text);
    std::string out;
    out.reserve(clean.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    const icu::StringPiece piece(clean.data(), static_cast<std::int32_t>(clean.size()));
    // The root locale (""), not the process locale: a Turkish locale must not change identifiers.
    switch (operation) {
        case CaseOperation::lower:
            icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status);
            break;
        case CaseOperation::upper:
            icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status);
            break;
        case CaseOperation::fold:
            icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, piece, sink, nullptr, status);
            break;
    }
    if (U_FAILURE(status)) {
        return clean;
    }
    return out;
}

template <class Predicate>
std::string trimmed(std::string_view text, Predicate&& drop) {
    std::ptrdiff_t begin = 0;
    const auto size = static_cast<std::ptrdiff_t>(text.size());
    while (begin < size) {
        std::ptrdiff_t next = begin;
        if (!drop(nextCodePoint(text, next))) {
            break;
        }
        begin = next;
    }
    std::ptrdiff_t end = size;
    while (end > begin) {
        std::ptrdiff_t previous = end;
        if (!drop(previousCodePoint(text, previous))) {
            break;
        }
        end = previous;
    }
    return std::string(
        text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

}  // namespace

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    forEachCluster(text, [&](std::size_t, std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string prefixCharacters(std::string_view text, std::size_t n) {
    return std::string(text.substr(0, offsetAfterClusters(text, n)));
}

std::string substringCharacters(std::string_view text, std::size_t start, std::size_t count) {
    if (count == 0) {
        return {};
    }
    std::size_t index = 0;
    std::size_t from = text.size();
    std::size_t to = text.size();
    forEachCluster(text, [&](std::size_t clusterStart, std::size_t clusterEnd) {
        if (index >= start) {
            if (index == start) {
                from = clusterStart;
            }
            if (index - start + 1 == count) {
                to = clusterEnd;
                return false;
            }
        }
        ++index;
        return true;
    });
    return std::string(text.substr(from, to - from));
}

std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    forEachCluster(text, [&](std::size_t start, std::size_t end) {
        out.emplace_back(text.substr(start, end - start));
        return true;
    });
    return out;
}

std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(text.size());) {
        out.push_back(nextCodePoint(text, i));
    }
    return out;
}

std::string fromCodePoints(std::span<const char32_t> codePoints) {
    std::string out;
    out.reserve(codePoints.size());
    for (char32_t c : codePoints) {
        appendUtf8(out, c);
    }
    return out;
}

bool isNumberCharacter(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}

bool isDecimalDigit(char32_t c) {
    return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

std::optional<int> decimalDigitValue(char32_t c) {
    if (!isDecimalDigit(c)) {
        return std::nullopt;
    }
    const std::int32_t value = u_charDigitValue(static_cast<UChar32>(c));
    if (value < 0 || value > 9) {
        return std::nullopt;
    }
    return value;
}

bool isLetter(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

bool isWhitespace(char32_t c) {
    if (c == U'\t' || c == U' ') {
        return true;
    }
    return c >= 0x80 && u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isNewline(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isAsciiDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

std::string trimWhitespace(std::string_view text) {
    return trimmed(text, isWhitespace);
}

std::string trimWhitespaceAndNewlines(std::string_view text) {
    return trimmed(text, [](char32_t c) { return isWhitespace(c) || isNewline(c); });
}

std::string lowercased(std::string_view text) {
    return mapCase(text, CaseOperation::lower);
}
std::string uppercased(std::string_view text) {
    return mapCase(text, CaseOperation::upper);
}
std::string precomposed(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString normalized;
    if (U_SUCCESS(status)) {
        normalized = normalizer->normalize(source, status);
    }
    std::string out;
    (U_SUCCESS(status) ? normalized : source).toUTF8String(out);
    return out;
}

std::string caseFolded(std::string_view text) {
    return mapCase(text, CaseOperation::fold);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (isAscii(a) && isAscii(b)) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](char x, char y) { return asciiLower(x) == asciiLower(y); });
    }
    return caseFolded(a) == caseFolded(b);
}

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) {
        return true;
    }
    if (isAscii(haystack) && isAscii(needle)) {
        auto found = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                                 [](char x, char y) { return asciiLower(x) == asciiLower(y); });
        return found != haystack.end();
    }
    return caseFolded(haystack).find(caseFolded(needle)) != std::string::npos;
}

bool isValidUtf8(std::string_view text) {
    const auto* s = bytes(text);
    const auto length = static_cast<std::ptrdiff_t>(text.size());
    for (std::ptrdiff_t i = 0; i < length;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

std::string sanitizedUtf8(std::string_view text) {
    if (isValidUtf8(text)) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size() + 8);
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(text.size());) {
        appendUtf8(out, nextCodePoint(text, i));
    }
    return out;
}

}  // namespace quellmark::unicode
