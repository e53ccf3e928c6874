#pragma once
// The age rule for confirmation dates: evidence a source confirmed within the last day counts as
// fresh. Shared by the merge of source reports and by the security checks.
// Thread contract: pure functions; `isFresh` touches the given validity scope only under its lock.

#include <chrono>
#include <optional>
#include <span>

#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

class SecurityCacheValidity;

class SecurityEvidenceFreshness {
  public:
    SecurityEvidenceFreshness() = delete;

    static constexpr std::chrono::seconds kWindow{86'400};

    /// The earliest date; none when the list is empty, any date is absent, or any lies after now.
    static std::optional<Date> oldestConfirmation(std::span<const std::optional<Date>> dates,
                                                  Date now);
    /// Not after `now` and at most one day old (exactly one day still counts). When fresh and a
    /// validity scope is given, the scope's deadline is lowered to the date plus one day
    /// (inclusive), so a result cached on this evidence lives no longer than the evidence.
    static bool isFresh(std::optional<Date> date, Date now, SecurityCacheValidity* scope = nullptr);
};

}  // namespace quellmark
