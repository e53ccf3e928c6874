#pragma once
// How long a cached security result stays valid: a deadline that the evidence read while making
// the result lowers. A check that caches its result makes one, hands it down with its work, and
// reads the deadline afterwards.
//
// A pass owns one from its start and hands it down explicitly (work moves between pool threads);
// a report made where none was handed down is simply not made.
// Thread contract: any thread; one private mutex guards the deadline.

#include <mutex>
#include <optional>

#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

class SecurityCacheValidity {
  public:
    struct Deadline {
        Date date;
        bool inclusive = false;  // still valid at `date` itself

        /// Whether what was used is still valid at `now`: before `date`, or at it when inclusive.
        bool covers(Date now) const noexcept { return now < date || (inclusive && now == date); }
        friend bool operator==(const Deadline&, const Deadline&) = default;
    };

    /// Lowers the deadline to `date`: a later date changes nothing; an earlier one replaces it
    /// (with this call's `inclusive`); an equal one keeps it inclusive only when both are.
    void limit(Date date, bool inclusive);
    std::optional<Deadline> deadline() const;

  private:
    mutable std::mutex lock_;
    std::optional<Deadline> deadline_;
};

}  // namespace quellmark
