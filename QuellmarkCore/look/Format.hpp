#pragma once
// The shared wording of a day, a time relative to now, a number of minutes and a size in bytes,
// in the current locale (ICU's default, or the locale given).
// Thread contract: callable from any thread; each thread keeps formatters of its own.

#include <cstdint>
#include <string>
#include <string_view>

#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

struct Format {
    /// Anything newer than this, the future included, is "just now".
    static constexpr double justNowSeconds = 60;

    /// The locale's medium date, without the time ("Dec 17, 2026"), in the local time zone.
    static std::string day(Date date, std::string_view locale = {});
    /// The locale's medium date and short time ("Dec 17, 2026, 9:14 AM"), in the local time zone.
    static std::string dayAndTime(Date date, std::string_view locale = {});
    /// "just now" under a minute ago (or ahead); otherwise the locale's wording of how long ago, in
    /// the largest whole unit ("5 minutes ago", "3 days ago").
    static std::string relative(Date date, Date now, std::string_view locale = {});
    /// "about a minute" for 1, "about N minutes" otherwise.
    static std::string minutes(std::int64_t count, std::string_view locale = {});
    /// Decimal units, one decimal without a trailing ".0": megabytes below a gigabyte (at least
    /// "0.1 MB" for any bytes at all, "0 MB" for none or a negative count), gigabytes from a
    /// gigabyte on ("1.5 GB", "12 GB"). 1 MB is 1,000,000 bytes, 1 GB 1,000,000,000.
    static std::string bytes(std::int64_t count);
};

}  // namespace quellmark
