#pragma once
// Area-private text tests shared by the version readers.

#include <string_view>

namespace quellmark::scanning_detail {

inline bool isAsciiDigits(std::string_view text) {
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

/// Pieces split at every "." (empty ones kept), at least `minPieces`, each made only of 0-9:
/// "1.2" and "10.0.3" are dotted numbers; "7", "1..2", ".5" and "1.2a" are not.
inline bool isDottedNumber(std::string_view text, std::size_t minPieces = 2) {
    std::size_t pieces = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string_view piece = text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!isAsciiDigits(piece)) {
            return false;
        }
        ++pieces;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return pieces >= minPieces;
}

}  // namespace quellmark::scanning_detail
