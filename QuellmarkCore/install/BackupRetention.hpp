#pragma once
// Which stored copies of replaced applications may be deleted, the disk budgets offered for them,
// the undo label with the days a copy has left, and when housekeeping is due. The caller lists
// the copies with their dates and sizes and passes the time, so every rule is a pure function.
// Days are 86,400 s (no calendar arithmetic); gigabytes are 10^9 bytes.
// Thread contract: constants and pure functions; any thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quellmark {
struct InstallResult;
}

namespace quellmark::backup_retention {

using Clock = std::chrono::system_clock;
using Time = Clock::time_point;

/// A copy younger than this is never superseded or trimmed; an unfinished one older is abandoned.
inline constexpr std::chrono::seconds settleTime{86'400};
/// The period of backup housekeeping.
inline constexpr std::chrono::seconds housekeepingInterval{86'400};
/// The budget, in gigabytes, when none is chosen.
inline constexpr std::int64_t defaultBudgetGB = 5;
/// No budget.
inline constexpr std::int64_t noBudget = 0;
/// The budgets offered, in decimal gigabytes, in this order.
inline constexpr std::array<std::int64_t, 6> budgetChoices{1, 2, 5, 10, 20, 50};

/// One stored copy.
struct StoredCopy {
    std::filesystem::path url;
    /// When it was completed; nothing when unreadable.
    std::optional<Time> modified;
    /// Bytes allocated on disk.
    std::int64_t bytes = 0;
    /// It lies in the default backups root; only those count toward the budget.
    bool budgeted = false;

    friend bool operator==(const StoredCopy&, const StoredCopy&) = default;
};

/// The copies to delete: expired by age, superseded by a newer settled copy of the same
/// application (grouped by the per-application folder's name), abandoned unfinished ones, and,
/// over the budget, the oldest settled budgeted ones. Each path at most once.
std::vector<std::filesystem::path> reclaimable(const std::vector<StoredCopy>& copies,
                                               std::optional<int> retentionDays,
                                               std::optional<std::int64_t> budgetBytes, Time now);

/// The copies, in the given order, that budget `to` deletes and budget `from` does not.
std::vector<StoredCopy> trimmedByBudget(const std::vector<StoredCopy>& copies,
                                        std::optional<int> retentionDays,
                                        std::optional<std::int64_t> from,
                                        std::optional<std::int64_t> to, Time now);

/// An unfinished copy started more than a day before `now`.
bool isAbandoned(const std::filesystem::path& url, Time now);

/// The offered budget (or `noBudget`) nearest to `gigabytes`; the larger at equal distance. Any
/// negative number gives `noBudget`.
std::int64_t budgetChoice(std::int64_t gigabytes) noexcept;

/// The nearest choice in bytes (10^9 per gigabyte); nothing for no budget.
std::optional<std::int64_t> budgetBytes(std::int64_t gigabytes) noexcept;

/// Whole days from `now` until the copy expires; 0 when under one.
std::int64_t daysLeft(Time backupDate, int retentionDays, Time now) noexcept;

/// "Undo, today", "Undo, 1 day left" or "Undo, N days left".
std::string undoLabel(std::int64_t daysLeft);

/// Whether the copy made before an install is kept after it.
bool keepsBackup(const InstallResult& result) noexcept;

/// The clock went back, or a full interval has passed since `last`.
bool housekeepingIsDue(Time last, Time now) noexcept;

}  // namespace quellmark::backup_retention
