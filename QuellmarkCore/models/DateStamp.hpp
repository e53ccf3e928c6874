#pragma once
// Versions that lead with a date, such as 20240315 or 20240315.1: recognising date numbers,
// ordering two date-led versions by their date, and finding the installed text to hold against a
// date-led release.
//
// Thread contract: static pure functions; any thread.

#include "QuellmarkCore/support/ComparisonResult.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quellmark {

class DateStamp {
  public:
    DateStamp() = delete;

    /// The installed text that carries a date: the installed build (`ofBuild`) or a recorded
    /// version.
    struct Date {
        std::string text;
        bool ofBuild = false;
        friend bool operator==(const Date&, const Date&) = default;
    };
    /// The release leads with a date, but nothing installed does.
    struct Nothing {
        friend bool operator==(const Nothing&, const Nothing&) = default;
    };
    using Counterpart = std::variant<Date, Nothing>;

    /// 8, 10, 12 or 14 ASCII digits whose first eight read as a date from 1990 to 2099 (month
    /// 1-12, day 1-31; the calendar plays no part).
    static bool isDate(std::string_view text);
    /// The first number of the version is a date number.
    static bool leads(std::string_view text);
    /// The first number is a date number or a four-digit year from 1990 to 2099.
    static bool writtenAsDate(std::string_view text);
    /// Two date-led versions by their dates (the same date written with more or fewer digits is
    /// the same); anything else by the ordinary version comparison.
    static ComparisonResult compare(std::string_view a, std::string_view b);
    /// What installed text to hold against a date-led release; no result when the release does
    /// not lead with a date or the installed short version is itself written as a date or
    /// cannot be compared.
    static std::optional<Counterpart> counterpart(std::string_view published,
                                                  std::string_view installedShort,
                                                  std::string_view installedBuild,
                                                  std::optional<std::string_view> recorded);
};

}  // namespace quellmark
