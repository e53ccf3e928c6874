#pragma once
// What is known about the system's own updates: the list of the last good run, the failure of
// the last run with the list and date carried from before it, or nothing yet (or checking off).
//
// Thread contract: a plain value; any thread.

#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/models/SystemUpdate.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

class SystemUpdateState {
  public:
    enum class Case { current, failed, unknown };

    SystemUpdateState() = default;  // unknown
    static SystemUpdateState current(std::vector<SystemUpdate> updates, Date checkedAt);
    static SystemUpdateState failed(std::string reason, std::vector<SystemUpdate> lastGood,
                                    std::optional<Date> checkedAt);
    static SystemUpdateState unknown() { return {}; }

    Case which() const noexcept { return case_; }
    /// The list of `current`, the last good list of `failed`, empty for `unknown`.
    const std::vector<SystemUpdate>& updates() const noexcept { return updates_; }
    /// The date of `current`, the carried date of `failed`, none for `unknown`.
    std::optional<Date> checkedAt() const noexcept { return checkedAt_; }
    /// The reason of `failed`; none otherwise.
    std::optional<std::string> failureReason() const;

    friend bool operator==(const SystemUpdateState&, const SystemUpdateState&) = default;

  private:
    Case case_ = Case::unknown;
    std::vector<SystemUpdate> updates_;
    std::optional<Date> checkedAt_;
    std::string reason_;
};

}  // namespace quellmark
