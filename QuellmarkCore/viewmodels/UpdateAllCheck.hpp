#pragma once
// Whether Update All first checks for new updates: only under the setting, and only when the
// last completed check is not fresh (ten minutes; the Settings window says the same), failed, is
// unknown, or is dated in the future.
//
// Thread contract: static pure functions; any thread. The current time is the caller's.

#include <chrono>
#include <optional>

#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

struct UpdatePreferences;

class UpdateAllCheck {
  public:
    /// A completed check younger than this makes a new one before Update All unnecessary.
    static constexpr std::chrono::seconds freshFor{600};

    UpdateAllCheck() = delete;

    static bool checksFirst(const UpdatePreferences& preferences,
                            std::optional<Date> lastCompletedCheck, bool lastCheckFailed,
                            Date now);
};

}  // namespace quellmark
