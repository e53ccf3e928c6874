#include "QuellmarkCore/downloads/UnpackFailure.hpp"

#include "QuellmarkCore/downloads/Extractor.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <vector>

namespace quellmark::unpack_failure {

namespace {

// The end of the first line: any line break the system's text functions know, in UTF-8.
std::string_view unpackFirstLine(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r') return text.substr(0, i);
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            return text.substr(0, i);
        }
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            const auto third = static_cast<unsigned char>(text[i + 2]);
            if (third == 0xA8 || third == 0xA9) return text.substr(0, i);
        }
    }
    return text;
}

bool unpackIsDeprecationWarning(std::string_view line) {
    return line.starts_with("hdiutil: WARNING:") && line.find("is deprecated") != std::string_view::npos;
}

}  // namespace

bool namesTheAttach(std::string_view text) {
    return unpackFirstLine(text).starts_with("hdiutil attach ");
}

UnpackFailure reading(std::string_view text) {
    const std::string lower = unicode::lowercased(text);
    if (lower.find("no space left on device") != std::string::npos) return UnpackFailure::diskFull;
    if (lower.find("operation not permitted") != std::string::npos ||
        lower.find("permission denied") != std::string::npos) {
        return UnpackFailure::refusedByMacOS;
    }
    if (namesTheAttach(text)) {
        if (Extractor::isTransientAttachFailure(text)) return UnpackFailure::diskImageBusy;
        if (Extractor::isRefusedMount(text)) return UnpackFailure::mountRefused;
    }
    return UnpackFailure::archive;
}

std::optional<std::string> detail(std::string_view text) {
    std::string kept;
    bool first = true;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!unpackIsDeprecationWarning(line)) {
            if (!first) kept += '\n';
            kept += line;
            first = false;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::string trimmed = unicode::trimWhitespaceAndNewlines(kept);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

}  // namespace quellmark::unpack_failure
