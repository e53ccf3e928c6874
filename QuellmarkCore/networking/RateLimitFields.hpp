#pragma once
// Readers of the rate-limit header fields, shared by the allowance and the caching client.
// Every conversion is checked: an absurd value from a server reads as absent, never overflows.

#include "QuellmarkCore/support/Date.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quellmark::rateLimitFields {

/// An optional leading "+" or "-", then ASCII digits only, within 64 bits.
std::optional<std::int64_t> decimalInteger(std::string_view text);

/// The whole text is one finite floating-point number (an optional sign, digits, a fraction, an
/// exponent); anything else, "inf" and "nan" included, is absent.
std::optional<double> floatingPoint(std::string_view text);

/// Spaces and tabs removed from both ends.
std::string_view trimmedSpacesAndTabs(std::string_view text);

/// A date from seconds since 1970-01-01T00:00:00Z; absent when the clock's type cannot hold it.
std::optional<Date> dateFromUnixSeconds(double seconds);

/// Seconds as a clock duration, held within a century either way so that adding it to any
/// present time point cannot overflow.
std::chrono::nanoseconds boundedSeconds(double seconds);

}  // namespace quellmark::rateLimitFields
