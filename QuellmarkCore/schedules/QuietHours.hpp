#pragma once
// Two small tests many places share: whether a moment lies in the person's quiet hours, and
// whether the last recorded install of an application can still be undone.
// Thread contract: pure functions; the date and calendar are the caller's; any thread.

#include <cstdint>
#include <optional>
#include <string_view>

#include "QuellmarkCore/support/Calendar.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

struct UpdatePreferences;

namespace QuietHours {

/// Whole hours of the local day: quiet from `start` up to (not including) `end`; a start after the
/// end runs across midnight; equal start and end mean no quiet hours at all. Not clamped.
bool isQuiet(bool enabled, std::int64_t start, std::int64_t end, Date date,
             const Calendar& calendar);
/// The same with the preferences' switch and hours.
bool isQuiet(const UpdatePreferences& preferences, Date date, const Calendar& calendar);

}  // namespace QuietHours

namespace UndoEligibility {

/// True unless both versions are known and the one on disk now differs from the one the install
/// put there (nothing proves the install was replaced otherwise).
bool canUndo(std::optional<std::string_view> recordedTo,
             std::optional<std::string_view> installedNow);

}  // namespace UndoEligibility
}  // namespace quellmark
