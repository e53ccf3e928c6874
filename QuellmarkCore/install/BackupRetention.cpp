#include "QuellmarkCore/install/BackupRetention.hpp"

#include "QuellmarkCore/install/BackupFolder.hpp"
#include "QuellmarkCore/install/InstallerConfig.hpp"
#include "QuellmarkCore/support/Localized.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace quellmark::backup_retention {
namespace {

constexpr std::chrono::seconds kDay{86'400};
// Far beyond any retention offered, and small enough that the arithmetic in nanoseconds cannot
// overflow.
constexpr int kLongestRetentionDays = 100'000;

std::chrono::seconds retention(int days) {
    return std::clamp(days, -kLongestRetentionDays, kLongestRetentionDays) * kDay;
}

struct Entry {
    fs::path url;
    Time date;
    std::optional<std::int64_t> bytes;
};

struct Candidate {
    fs::path url;
    Time date;
    std::int64_t bytes;
};

}  // namespace

std::vector<fs::path> reclaimable(const std::vector<StoredCopy>& copies,
                                  std::optional<int> retentionDays,
                                  std::optional<std::int64_t> budgetBytes, Time now) {
    const Time cutoff = retentionDays && *retentionDays <= kLongestRetentionDays
                            ? now - retention(*retentionDays)
                            : Time::min();
    const Time settleLine = now - settleTime;
    std::vector<fs::path> reclaimed;
    std::set<fs::path> seen;
    const auto reclaim = [&](const fs::path& url) {
        if (seen.insert(url).second) {
            reclaimed.push_back(url);
        }
    };

    // Grouped by the per-application folder's name, so one application's copies in the chosen
    // and the default root supersede each other.
    std::map<std::string, std::vector<Entry>> groups;
    for (const auto& copy : copies) {
        if (const auto start = backup_folder::unfinishedBackupStart(copy.url)) {
            if (*start < settleLine) {
                reclaim(copy.url);
            }
            continue;
        }
        if (backup_folder::isQuellmarkBackup(copy.url) && copy.modified) {
            groups[copy.url.parent_path().filename().string()].push_back(
                {copy.url, *copy.modified,
                 copy.budgeted ? std::optional<std::int64_t>(copy.bytes) : std::nullopt});
        }
    }

    std::vector<Candidate> candidates;
    for (const auto& [name, entries] : groups) {
        std::optional<Time> newestSettled;
        for (const auto& entry : entries) {
            if (entry.date <= settleLine && (!newestSettled || entry.date > *newestSettled)) {
                newestSettled = entry.date;
            }
        }
        for (const auto& entry : entries) {
            if (entry.date < cutoff || (newestSettled && entry.date < *newestSettled)) {
                reclaim(entry.url);
            } else if (entry.bytes) {
                candidates.push_back({entry.url, entry.date, *entry.bytes});
            }
        }
    }
    if (!budgetBytes) {
        return reclaimed;
    }
    std::int64_t total = 0;
    for (const auto& candidate : candidates) {
        total += candidate.bytes;
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.date < b.date; });
    for (const auto& candidate : candidates) {
        // Unsettled copies count toward the total but are never trimmed.
        if (*budgetBytes >= total || candidate.date > settleLine) {
            break;
        }
        reclaim(candidate.url);
        total -= candidate.bytes;
    }
    return reclaimed;
}

std::vector<StoredCopy> trimmedByBudget(const std::vector<StoredCopy>& copies,
                                        std::optional<int> retentionDays,
                                        std::optional<std::int64_t> from,
                                        std::optional<std::int64_t> to, Time now) {
    const auto before = reclaimable(copies, retentionDays, from, now);
    const auto after = reclaimable(copies, retentionDays, to, now);
    const std::set<fs::path> already(before.begin(), before.end());
    const std::set<fs::path> then(after.begin(), after.end());
    std::vector<StoredCopy> trimmed;
    for (const auto& copy : copies) {
        if (then.contains(copy.url) && !already.contains(copy.url)) {
            trimmed.push_back(copy);
        }
    }
    return trimmed;
}

bool isAbandoned(const fs::path& url, Time now) {
    const auto start = backup_folder::unfinishedBackupStart(url);
    return start && *start < now - settleTime;
}

std::int64_t budgetChoice(std::int64_t gigabytes) noexcept {
    // Clamped first so that the distances below cannot overflow.
    const std::int64_t clamped = std::clamp<std::int64_t>(gigabytes, -1, 1000);
    std::int64_t best = noBudget;
    for (const std::int64_t choice : budgetChoices) {
        // Choices rise, so "not farther" lets the larger one win a tie.
        if (std::abs(choice - clamped) <= std::abs(best - clamped)) {
            best = choice;
        }
    }
    return best;
}

std::optional<std::int64_t> budgetBytes(std::int64_t gigabytes) noexcept {
    const std::int64_t choice = budgetChoice(gigabytes);
    if (choice == noBudget) {
        return std::nullopt;
    }
    return choice * 1'000'000'000;
}

std::int64_t daysLeft(Time backupDate, int retentionDays, Time now) noexcept {
    const Time expiry = backupDate + retention(retentionDays);
    const auto days = std::chrono::floor<std::chrono::duration<std::int64_t, std::ratio<86'400>>>(
        expiry - now);
    return std::max<std::int64_t>(days.count(), 0);
}

std::string undoLabel(std::int64_t daysLeft) {
    if (daysLeft <= 0) {
        return "Undo, today";
    }
    if (daysLeft == 1) {
        return tr("Undo, 1 day left");
    }
    return fmt::format(fmt::runtime(tr("Undo, {} days left")), daysLeft);
}

bool keepsBackup(const InstallResult& result) noexcept {
    if (std::holds_alternative<InstallResult::Installed>(result.value) ||
        std::holds_alternative<InstallResult::InstalledWithoutVersionChange>(result.value)) {
        return true;
    }
    if (const auto* failed = std::get_if<InstallResult::FailedAndRolledBack>(&result.value)) {
        return !failed->restored;
    }
    return false;
}

bool housekeepingIsDue(Time last, Time now) noexcept {
    return now < last || now - last >= housekeepingInterval;
}

}  // namespace quellmark::backup_retention
