#pragma once
// Area-private: sizes and builds written as decimal text by feeds and vendor services.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quellmark::sparkle_detail {

/// An optional leading "+" or "-", then ASCII digits only (no white space), within the signed
/// 64-bit range; nullopt for anything else.
inline std::optional<std::int64_t> decimalInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace quellmark::sparkle_detail
