#include "QuellmarkCore/privileged/WireText.hpp"

#include <algorithm>

#include "QuellmarkCore/privileged/PrivilegedSwapWire.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark::wire_text {

bool isPlainText(std::string_view text, std::size_t max) {
    // Control characters are single bytes in UTF-8, so a byte scan finds every one of them.
    const bool noControl = std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    if (!noControl || !unicode::isValidUtf8(text)) {
        return false;
    }
    return text.size() <= max || unicode::characterCount(text) <= max;
}

bool isNonEmptyPlainText(std::string_view text, std::size_t max) {
    return !text.empty() && isPlainText(text, max);
}

bool isPrintableAsciiWithoutSlash(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte <= 0x7E && c != '/';
    });
}

bool isAsciiLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::vector<std::string_view> split(std::string_view text, char separator, bool keepEmpty) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        const auto part = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (keepEmpty || !part.empty()) {
            parts.push_back(part);
        }
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

bool isBundleDestination(std::string_view path) {
    return PrivilegedSwapWire::isSafeAbsolutePath(path) && path.ends_with(".app") &&
           split(path, '/', false).size() >= 2;
}

}  // namespace quellmark::wire_text
