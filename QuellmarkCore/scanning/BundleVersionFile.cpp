#include "QuellmarkCore/scanning/BundleVersionFile.hpp"

#include <vector>

#include "QuellmarkCore/models/CappedFileRead.hpp"
#include "QuellmarkCore/models/ReaderText.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

bool isLineBreak(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

}  // namespace

std::optional<std::string> BundleVersionFile::versionInText(std::string_view text) {
    const auto points = unicode::codePoints(text);
    std::size_t index = 0;
    while (index < points.size()) {
        // One line: up to the next break (CR LF counts as one; empty lines fall away).
        std::size_t end = index;
        while (end < points.size() && !isLineBreak(points[end])) {
            ++end;
        }
        // The first word of the line.
        std::size_t wordStart = index;
        while (wordStart < end && unicode::isWhitespace(points[wordStart])) {
            ++wordStart;
        }
        std::size_t wordEnd = wordStart;
        while (wordEnd < end && !unicode::isWhitespace(points[wordEnd])) {
            ++wordEnd;
        }
        if (wordEnd > wordStart) {
            const std::string word =
                unicode::fromCodePoints(std::span(points).subspan(wordStart, wordEnd - wordStart));
            if (scanning_detail::isDottedNumber(word)) {
                return word;
            }
        }
        index = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> BundleVersionFile::version(const std::filesystem::path& file) {
    const auto bytes = capped_read::readWithinLimit(file, {true, kMaxBytes});
    if (!bytes) {
        return std::nullopt;
    }
    return versionInText(unicode::sanitizedUtf8(*bytes));
}

}  // namespace quellmark
