#pragma once
// Points in time and their text forms.
//
// A `Date` is a system-clock time point (nanoseconds in UTC). Text forms are parsed and formatted
// without the C locale or the local time zone, so results do not depend on the machine.
// Thread contract: free functions without shared state; callable from any thread.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

using Date = std::chrono::system_clock::time_point;

namespace dates {

/// Seconds between 2001-01-01T00:00:00Z and `date` (negative before it).
double secondsSinceReferenceDate(Date date);
/// The inverse. A value beyond the range a `Date` can hold is clamped to that range; NaN gives the
/// reference date itself.
Date fromSecondsSinceReferenceDate(double seconds);
/// Whether `seconds` (since the reference date) can be held by a `Date` without clamping.
bool isRepresentableSecondsSinceReferenceDate(double seconds);

/// "2024-05-01T12:00:00Z", "2024-05-01T12:00:00.250Z", "2024-05-01T14:00:00+02:00" (also "+0200",
/// "+02"). A zone is required: a time without one is not guessed at. 't'/'z' and a space in place
/// of 'T' are accepted. Fractions beyond nanoseconds are truncated. Anything else -> nullopt.
std::optional<Date> parseIso8601(std::string_view text);
/// "2024-05-01T12:00:00Z" in UTC, whole seconds (the fraction is dropped).
std::string formatIso8601(Date date);

/// RFC 822/1123 dates as found in feeds and HTTP headers: "Wed, 01 May 2024 12:00:00 GMT".
/// The weekday is optional and not checked against the date; seconds are optional; the month and
/// weekday may be abbreviated or full, in any case; a two-digit year means 2000-2049 below 50 and
/// 1950-1999 otherwise. The zone is required: GMT, UTC, UT, Z, the North American names EST, EDT,
/// CST, CDT, MST, MDT, PST, PDT, or a numeric offset "+0200" / "+02:00".
std::optional<Date> parseRfc822(std::string_view text);
/// "Wed, 01 May 2024 12:00:00 GMT", the form HTTP uses.
std::string formatRfc1123(Date date);

}  // namespace dates
}  // namespace quellmark
