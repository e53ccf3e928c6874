#pragma once
// Area-private: whole numbers that the store's records and its agent write as decimal text.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quellmark::appstore_detail {

/// An optional leading "+" or "-", then ASCII digits only (no white space), within the signed
/// 64-bit range; nothing for anything else.
inline std::optional<std::int64_t> signedDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    // Digits are read as an unsigned magnitude so that the lowest 64-bit value still fits.
    std::uint64_t magnitude = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, magnitude);
    if (ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    constexpr std::uint64_t kMax = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > kMax + 1) {
            return std::nullopt;
        }
        return magnitude == kMax + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > kMax) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude);
}

}  // namespace quellmark::appstore_detail
