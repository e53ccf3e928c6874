#include "QuellmarkCore/process/ProcessText.hpp"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>

namespace quellmark::process_text {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

/// Length of a lead byte's sequence and the allowed range of its second byte (0 when invalid).
struct Lead {
    int length;
    unsigned char low;
    unsigned char high;
};

Lead leadFor(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF)
        return {2, 0x80, 0xBF};
    if (b == 0xE0)
        return {3, 0xA0, 0xBF};
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
        return {3, 0x80, 0xBF};
    if (b == 0xED)
        return {3, 0x80, 0x9F};  // no surrogates
    if (b == 0xF0)
        return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3)
        return {4, 0x80, 0xBF};
    if (b == 0xF4)
        return {4, 0x80, 0x8F};  // nothing above U+10FFFF
    return {0, 0, 0};
}

}  // namespace

std::string decodeUtf8Lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        const Lead lead = leadFor(b);
        if (lead.length == 0) {
            out.append(kReplacement);
            ++i;
            continue;
        }
        // Walk the continuation bytes; a sequence that breaks off is replaced once, as a whole
        // (its valid prefix), and decoding resumes at the byte that broke it.
        std::size_t taken = 1;
        bool complete = true;
        for (int k = 1; k < lead.length; ++k) {
            if (i + taken >= bytes.size()) {
                complete = false;
                break;
            }
            const auto c = static_cast<unsigned char>(bytes[i + taken]);
            const unsigned char low = (k == 1) ? lead.low : 0x80;
            const unsigned char high = (k == 1) ? lead.high : 0xBF;
            if (c < low || c > high) {
                complete = false;
                break;
            }
            ++taken;
        }
        if (complete) {
            out.append(bytes.substr(i, taken));
        } else {
            out.append(kReplacement);
        }
        i += taken;
    }
    return out;
}

std::string lastCharacters(std::string text, std::int64_t count) {
    if (count <= 0) {
        return {};
    }
    // A character takes at least one byte, so a text within the limit in bytes is within it in
    // characters too; only longer texts need the grapheme walk.
    if (static_cast<std::uint64_t>(count) >= text.size()) {
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> ut(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status),
        &utext_close);
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> it(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status), &ubrk_close);
    if (U_FAILURE(status)) {
        return text;
    }
    ubrk_setUText(it.get(), ut.get(), &status);
    if (U_FAILURE(status)) {
        return text;
    }
    std::int32_t boundary = ubrk_last(it.get());
    for (std::int64_t n = 0; n < count; ++n) {
        const std::int32_t previous = ubrk_previous(it.get());
        if (previous == UBRK_DONE) {
            return text;
        }
        boundary = previous;
    }
    return text.substr(static_cast<std::size_t>(boundary));
}

}  // namespace quellmark::process_text
