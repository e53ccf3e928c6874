#pragma once
// The disk budgets offered for kept copies of replaced applications, and how a stored number of
// gigabytes is read as one of them. So far only the budget half; retention of copies comes with
// the installer.
// Thread contract: constants and pure functions; any thread.

#include <array>
#include <cstdint>
#include <optional>

namespace quellmark::backup_retention {

/// No budget.
inline constexpr std::int64_t noBudget = 0;
/// The budgets offered, in decimal gigabytes, in this order.
inline constexpr std::array<std::int64_t, 6> budgetChoices{1, 2, 5, 10, 20, 50};

/// The offered budget (or `noBudget`) nearest to `gigabytes`; the larger at equal distance. Any
/// negative number gives `noBudget`.
std::int64_t budgetChoice(std::int64_t gigabytes) noexcept;

/// The nearest choice in bytes (10^9 per gigabyte); nothing for no budget.
std::optional<std::int64_t> budgetBytes(std::int64_t gigabytes) noexcept;

}  // namespace quellmark::backup_retention
