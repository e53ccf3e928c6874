// The retention rules over fixed dates: age, supersession, abandoned unfinished copies, the size
// budget, and the small rules for budgets, undo labels and housekeeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/install/BackupRetention.hpp"
#include "QuellmarkCore/install/InstallerConfig.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
namespace br = backup_retention;
using namespace std::chrono_literals;

const br::Time retentionNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 10} + 12h;

br::StoredCopy retentionCopy(const std::string& app, const std::string& name,
                             std::optional<std::chrono::seconds> age, std::int64_t bytes = 100,
                             bool budgeted = true, const std::string& root = "/d") {
    std::optional<br::Time> modified;
    if (age) {
        modified = retentionNow - *age;
    }
    return {fs::path(root) / app / name, modified, bytes, budgeted};
}

std::vector<std::string> retentionNames(std::vector<fs::path> urls) {
    std::vector<std::string> names;
    for (const auto& url : urls) {
        names.push_back(url.parent_path().parent_path().filename().string() + "/" +
                        url.parent_path().filename().string() + "/" + url.filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

constexpr std::chrono::seconds retentionDay{86'400};

TEST(BackupRetentionTest, ReclaimsByAgeAndSupersession) {
    // Settled copies 10, 5 and 2 days old: only the newest settled stays.
    const std::vector<br::StoredCopy> three{
        retentionCopy("a", "backup-1-A.zip", 10 * retentionDay),
        retentionCopy("a", "backup-2-B.app", 5 * retentionDay),
        retentionCopy("a", "backup-3-C.zip", 2 * retentionDay)};
    EXPECT_EQ(retentionNames(br::reclaimable(three, 30, std::nullopt, retentionNow)),
              (std::vector<std::string>{"d/a/backup-1-A.zip", "d/a/backup-2-B.app"}));

    // An unsettled copy does not supersede the newest settled one.
    const std::vector<br::StoredCopy> young{retentionCopy("a", "backup-1-A.zip", 3h),
                                           retentionCopy("a", "backup-2-B.zip", 10 * retentionDay)};
    EXPECT_TRUE(br::reclaimable(young, 30, std::nullopt, retentionNow).empty());

    // The only copy expires by age, and only with a retention.
    const std::vector<br::StoredCopy> only{retentionCopy("a", "backup-1-A.zip", 8 * retentionDay)};
    EXPECT_EQ(br::reclaimable(only, 7, std::nullopt, retentionNow).size(), 1u);
    EXPECT_TRUE(br::reclaimable(only, std::nullopt, std::nullopt, retentionNow).empty());

    // A copy exactly at the cutoff has not expired; exactly at the settle line it has settled.
    const std::vector<br::StoredCopy> edges{retentionCopy("b", "backup-1-A.zip", 7 * retentionDay),
                                            retentionCopy("c", "backup-1-A.zip", retentionDay),
                                            retentionCopy("c", "backup-2-A.zip", retentionDay + 1s)};
    EXPECT_EQ(retentionNames(br::reclaimable(edges, 7, std::nullopt, retentionNow)),
              (std::vector<std::string>{"d/c/backup-2-A.zip"}));

    // Groups cross roots; copies without a date or a backup's name are ignored.
    const std::vector<br::StoredCopy> mixed{
        retentionCopy("a", "backup-1-A.zip", 4 * retentionDay, 100, false, "/chosen"),
        retentionCopy("a", "backup-2-B.zip", 2 * retentionDay),
        retentionCopy("a", "backup-3-C.zip", std::nullopt),
        retentionCopy("a", "notes.txt", 400 * retentionDay)};
    EXPECT_EQ(retentionNames(br::reclaimable(mixed, 30, std::nullopt, retentionNow)),
              (std::vector<std::string>{"chosen/a/backup-1-A.zip"}));
}

TEST(BackupRetentionTest, ReclaimsAbandonedUnfinishedCopies) {
    const auto started = [](std::chrono::seconds ago) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>((retentionNow - ago).time_since_epoch());
        return "backup-" + std::to_string(seconds.count()) + "-X.zip.partial";
    };
    const std::vector<br::StoredCopy> copies{retentionCopy("a", started(25h), 0s),
                                             retentionCopy("a", started(23h), 0s),
                                             retentionCopy("a", "backup-x-X.zip.partial", 0s),
                                             retentionCopy("a", "backup-1-X.partial", 0s)};
    EXPECT_EQ(retentionNames(br::reclaimable(copies, 30, 1, retentionNow)),
              (std::vector<std::string>{"d/a/" + started(25h)}));
    EXPECT_TRUE(br::isAbandoned(copies[0].url, retentionNow));
    EXPECT_FALSE(br::isAbandoned(copies[1].url, retentionNow));
    EXPECT_FALSE(br::isAbandoned(copies[2].url, retentionNow));
}

TEST(BackupRetentionTest, TrimsOldestSettledCopiesToTheBudget) {
    const std::int64_t gb = 1'000'000'000;
    const std::vector<br::StoredCopy> two{
        retentionCopy("a", "backup-1-A.zip", 5 * retentionDay, 800'000'000),
        retentionCopy("b", "backup-1-A.zip", 3 * retentionDay, 800'000'000)};
    EXPECT_EQ(retentionNames(br::reclaimable(two, 30, gb, retentionNow)),
              (std::vector<std::string>{"d/a/backup-1-A.zip"}));

    // Today's copies stay even when they alone exceed the budget; unbudgeted ones never count.
    const std::vector<br::StoredCopy> today{
        retentionCopy("a", "backup-1-A.zip", 2 * retentionDay, gb),
        retentionCopy("b", "backup-1-A.zip", 3h, 3 * gb),
        retentionCopy("c", "backup-1-A.zip", 4 * retentionDay, 9 * gb, false, "/chosen")};
    EXPECT_EQ(retentionNames(br::reclaimable(today, 30, gb, retentionNow)),
              (std::vector<std::string>{"d/a/backup-1-A.zip"}));

    // What a smaller budget would delete that the larger did not.
    const auto trimmed = br::trimmedByBudget(two, 30, 2 * gb, gb, retentionNow);
    ASSERT_EQ(trimmed.size(), 1u);
    EXPECT_EQ(trimmed[0], two[0]);
    EXPECT_TRUE(br::trimmedByBudget(two, 30, gb, gb, retentionNow).empty());
}

TEST(BackupRetentionTest, BudgetsDaysAndLabels) {
    const std::vector<std::pair<std::int64_t, std::int64_t>> choices{
        {3, 2}, {4, 5}, {7, 5}, {8, 10}, {15, 20}, {35, 50}, {-4, 0}, {10'000, 50}, {0, 0}};
    for (const auto& [given, chosen] : choices) {
        EXPECT_EQ(br::budgetChoice(given), chosen) << given;
    }
    EXPECT_EQ(br::budgetBytes(0), std::nullopt);
    EXPECT_EQ(br::budgetBytes(5), 5'000'000'000);

    const auto ago = [](double days) {
        return retentionNow - std::chrono::duration_cast<br::Clock::duration>(
                                  std::chrono::duration<double>(days * 86'400));
    };
    EXPECT_EQ(br::daysLeft(ago(6.5), 7, retentionNow), 0);
    EXPECT_EQ(br::daysLeft(ago(5.2), 7, retentionNow), 1);
    EXPECT_EQ(br::daysLeft(ago(2), 7, retentionNow), 5);
    EXPECT_EQ(br::daysLeft(ago(30), 7, retentionNow), 0);
    EXPECT_EQ(br::undoLabel(0), "Undo, today");
    EXPECT_EQ(br::undoLabel(1), "Undo, 1 day left");
    EXPECT_EQ(br::undoLabel(5), "Undo, 5 days left");

    EXPECT_TRUE(br::housekeepingIsDue(retentionNow + 1h, retentionNow));
    EXPECT_TRUE(br::housekeepingIsDue(retentionNow - retentionDay, retentionNow));
    EXPECT_FALSE(br::housekeepingIsDue(retentionNow - 23h, retentionNow));
}

TEST(BackupRetentionTest, KeepsTheBackupOnlyWhenSomethingWasReplaced) {
    const std::vector<std::pair<InstallResult, bool>> cases{
        {{InstallResult::Installed{"2.0"}}, true},
        {{InstallResult::InstalledWithoutVersionChange{"1.0"}}, true},
        {{InstallResult::FailedAndRolledBack{"x", false}}, true},
        {{InstallResult::FailedAndRolledBack{"x", true}}, false},
        {{InstallResult::RequiresVendorInstaller{"/p"}}, false},
        {{InstallResult::BlockedByIdentityChange{"a", "b"}}, false},
        {{InstallResult::SkippedRunning{}}, false},
        {{InstallResult::Stopped{}}, false}};
    for (const auto& [result, keeps] : cases) {
        EXPECT_EQ(br::keepsBackup(result), keeps) << result.value.index();
    }
}

}  // namespace
}  // namespace quellmark
