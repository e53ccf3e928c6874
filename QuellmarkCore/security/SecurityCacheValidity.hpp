#pragma once
// How long a cached security result stays valid: a deadline that the evidence read while making
// the result lowers. A check that caches its result makes one, hands it down with its work, and
// reads the deadline afterwards.
//
// Only the deadline is here so far; the security checks that own the scope come later.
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
