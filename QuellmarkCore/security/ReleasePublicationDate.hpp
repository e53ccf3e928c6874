#pragma once
// The publication date of a release as feeds write it.
//
// Pure; any thread.

#include "QuellmarkCore/support/Date.hpp"

#include <optional>
#include <string_view>

namespace quellmark {

class ReleasePublicationDate {
  public:
    /// An RFC 3339 date-time (with or without fractional seconds, the first ten characters a
    /// real year-month-day date), else an RFC 822 date with or without its weekday ("Wed, 01 May
    /// 2024 12:00:00 +0000"); nullopt for anything else and for text over 96 characters.
    static std::optional<Date> parse(std::string_view text);
};

}  // namespace quellmark
