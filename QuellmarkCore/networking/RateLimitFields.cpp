#include "QuellmarkCore/networking/RateLimitFields.hpp"

#include <charconv>
#include <cmath>

namespace quellmark::rateLimitFields {

namespace {

// system_clock counts nanoseconds in 64 bits (about ±292 years around 1970); stay well inside.
constexpr double kLargestUnixSeconds = 9.0e9;
constexpr double kCenturySeconds = 100.0 * 365.25 * 86400.0;

}  // namespace

std::optional<std::int64_t> decimalInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // Read the magnitude unsigned so that the smallest 64-bit value is still accepted.
    std::uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    constexpr auto largest = static_cast<std::uint64_t>(INT64_MAX);
    if (!negative) {
        if (magnitude > largest)
            return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > largest + 1)
        return std::nullopt;
    if (magnitude == largest + 1)
        return INT64_MIN;
    return -static_cast<std::int64_t>(magnitude);
}

std::optional<double> floatingPoint(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string_view trimmedSpacesAndTabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::optional<Date> dateFromUnixSeconds(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > kLargestUnixSeconds)
        return std::nullopt;
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

std::chrono::nanoseconds boundedSeconds(double seconds) {
    if (std::isnan(seconds))
        return std::chrono::nanoseconds(0);
    const double bounded = std::fmax(-kCenturySeconds, std::fmin(kCenturySeconds, seconds));
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(bounded));
}

}  // namespace quellmark::rateLimitFields
