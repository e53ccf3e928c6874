// An install and an undo ended for good at each of their steps (a forked copy of the test leaves
// with `_exit` from the installer's step hook: no unwinding, no clean-up, as a kill), then the
// start-up recovery: the application is the old or the new copy, the backups are the ones the
// retention rules promise, and nothing else is left.
#include "tests/QuellmarkCore/installer/SwapFixture.hpp"

#include "QuellmarkCore/install/BackupFolder.hpp"
#include "QuellmarkCore/support/FilesystemKey.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>

namespace quellmark::swap_testing {
namespace {

/// What lies below the fixture's folders, as relative names: files, bundles and the installer's
/// own hidden items (not entered), a backup's name reduced to its shape.
std::vector<std::string> killTree(const SwapFixture& f) {
    static const std::regex backupName("backup-[0-9]+-[0-9A-Fa-f-]+");
    std::vector<std::string> found;
    for (const fs::path& top : {f.apps, f.backups, f.temporary}) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(top, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            const std::string name = it->path().filename().string();
            const bool whole = name.ends_with(".app") || name.starts_with(".quellmark-") ||
                               name.starts_with("quellmark-undo-") || name.ends_with(".partial");
            if (whole) {
                it.disable_recursion_pending();
            }
            if (whole || !it->is_directory()) {
                const std::string relative = it->path().lexically_relative(f.dir.path()).string();
                found.push_back(std::regex_replace(relative, backupName, "backup"));
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

/// Runs `operation` in a forked copy of this process that leaves at `step` without any clean-up;
/// true when it reached the step.
bool endsAt(const std::string& step, const std::function<void(Installer::Files::Step)>& operation) {
    const pid_t child = ::fork();
    if (child == 0) {
        operation([step](std::string_view reached) {
            if (reached == step) {
                ::_exit(0);
            }
        });
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string killBackup(std::string_view shape = "zip") {
    return "support/Backups.noindex/" + FilesystemKey::component(kSwapEditorID) + "/backup." +
           std::string(shape);
}

/// Each row: the step an install ends at, the copy in place after the start-up recovery and what
/// is left below the fixture's folders.
using KillRows =
    std::vector<std::pair<std::string, std::pair<std::string, std::vector<std::string>>>>;

void expectInstallKills(const KillRows& rows, bool backupsBesideApps) {
    for (const auto& [step, expected] : rows) {
        SCOPED_TRACE(step);
        SwapFixture f;
        if (backupsBesideApps) {
            f.sameVolume = Installer::onOneVolume;
        }
        ASSERT_TRUE(endsAt(step, [&](Installer::Files::Step hook) {
            f.reached = hook;
            f.install();
        }));
        f.reached = nullptr;
        f.installer().recoverAllInterruptedTransactions();
        EXPECT_EQ(copyAt(f.installed), expected.first);
        EXPECT_EQ(killTree(f), expected.second);
        // A backup left is the old copy, whole.
        for (const auto& backup : backupsBelow(f.backups)) {
            if (backup.extension() == ".app") {
                EXPECT_EQ(copyAt(backup), "old");
            }
        }
    }
}

TEST(InstallerKill, AnInstallEndedAtAnyStepRecoversToOneCopyAndItsPromisedBackup) {
    const std::vector<std::string> newWithBackup = {"Applications/Editor.app", killBackup()};
    const std::vector<std::string> oldAlone = {"Applications/Editor.app"};
    expectInstallKills(
        {
            {"journal", {"old", oldAlone}},
            {"backup", {"old", oldAlone}},
            {"staged", {"old", oldAlone}},
            {"set aside", {"old", oldAlone}},
            {"landed", {"old", oldAlone}},
            {"checked", {"new", newWithBackup}},
            {"replaced copy removed", {"new", newWithBackup}},
            {"done", {"new", newWithBackup}},
        },
        false);
}

// Backups on the applications' volume: the replaced copy becomes the backup after the swap. A
// kill before that rename still ends with the backup the update promised.
TEST(InstallerKill, AnInstallWhoseReplacedCopyBecomesTheBackupRecoversAtAnyStep) {
    const std::vector<std::string> newWithBackup = {"Applications/Editor.app", killBackup("app")};
    const std::vector<std::string> oldAlone = {"Applications/Editor.app"};
    expectInstallKills(
        {
            {"journal", {"old", oldAlone}},
            {"staged", {"old", oldAlone}},
            {"set aside", {"old", oldAlone}},
            {"landed", {"old", oldAlone}},
            {"checked", {"new", newWithBackup}},
            {"replaced copy kept", {"new", newWithBackup}},
            {"done", {"new", newWithBackup}},
        },
        true);
}

// From an archived backup and from a replaced copy kept as the backup (a folder, taken out of
// the copies' names before it is removed).
TEST(InstallerKill, AnUndoEndedAtAnyStepRecoversToOneCopyAndItsPromisedBackup) {
    for (const bool backupsBesideApps : {false, true}) {
        SCOPED_TRACE(backupsBesideApps ? "a kept copy" : "an archive");
        const std::vector<std::string> newWithBackup = {
            "Applications/Editor.app", killBackup(backupsBesideApps ? "app" : "zip")};
        const std::vector<std::string> oldAlone = {"Applications/Editor.app"};
        const KillRows rows = {
            {"journal", {"new", newWithBackup}},   {"staged", {"new", newWithBackup}},
            {"set aside", {"new", newWithBackup}}, {"landed", {"new", newWithBackup}},
            {"checked", {"old", oldAlone}},        {"replaced copy removed", {"old", oldAlone}},
            {"backup removed", {"old", oldAlone}}, {"done", {"old", oldAlone}},
        };
        for (const auto& [step, expected] : rows) {
            SCOPED_TRACE(step);
            SwapFixture f;
            if (backupsBesideApps) {
                f.sameVolume = Installer::onOneVolume;
            }
            ASSERT_TRUE(std::holds_alternative<R::Installed>(f.install().value));
            ASSERT_EQ(killTree(f), newWithBackup);
            ASSERT_TRUE(endsAt(step, [&](Installer::Files::Step hook) {
                f.reached = hook;
                f.installer().undo(f.app);
            }));
            f.reached = nullptr;
            f.installer().recoverAllInterruptedTransactions();
            EXPECT_EQ(copyAt(f.installed), expected.first);
            EXPECT_EQ(killTree(f), expected.second);
        }
    }
}

// What a kill leaves without any journal: unfinished backups, a copy cut short on its way out
// (already out of the copies' names, so never offered), an unfinished journal file and an undo's
// work folder. The start-up recovery removes them all and nothing else.
TEST(InstallerKill, LeftoversWithoutAJournalAreRemovedAtStartUp) {
    SwapFixture f;
    ASSERT_TRUE(std::holds_alternative<R::Installed>(f.install().value));
    const fs::path folder = backup_folder::applicationDirectory(f.backups, kSwapEditorID);
    fs::create_directories(folder / "backup-100-AAAA.app.partial/Contents");
    f.dir.write(
        "support/Backups.noindex/" + folder.filename().string() + "/backup-100-BBBB.zip.partial",
        "zip");
    fs::create_directories(folder / ".quellmark-removing-CCCC/Contents/MacOS");
    f.dir.write("support/Backups.noindex/Transactions/." + FilesystemKey::component(kSwapEditorID) +
                    ".json.tmp-1234",
                "{");
    fs::create_directories(f.temporary / "quellmark-undo-DDDD/Editor.app");
    const fs::path notes = f.dir.write("support/Backups.noindex/Transactions/notes.txt", "x");
    EXPECT_EQ(f.installer().latestBackup(f.app)->extension(), ".zip");

    f.installer().recoverAllInterruptedTransactions();
    EXPECT_EQ(copyAt(f.installed), "new");
    EXPECT_EQ(killTree(f), (std::vector<std::string>{
                               "Applications/Editor.app",
                               "support/Backups.noindex/Transactions/notes.txt", killBackup()}));
}

// A prune ended at each step of removing a released copy: the copy is gone or whole after the
// start-up recovery, never a part of it under a copy's name, and the copy the rules keep stays.
TEST(InstallerKill, APruneEndedAtAnyStepLeavesTheCopiesTheRulesKeep) {
    const auto now = std::chrono::system_clock::now();
    for (const std::string step : {"copy retired", "copy removed"}) {
        SCOPED_TRACE(step);
        SwapFixture f;
        const fs::path folder = backup_folder::applicationDirectory(f.backups, kSwapEditorID);
        fs::create_directories(folder);
        fs::rename(buildEditor(f.dir / "older", "0.9", "older"), folder / "backup-1-A.app");
        fs::last_write_time(folder / "backup-1-A.app",
                            fs::file_time_type::clock::now() - std::chrono::hours(24 * 10));
        f.dir.write("support/Backups.noindex/" + folder.filename().string() + "/backup-2-A.zip",
                    "zip");
        fs::last_write_time(folder / "backup-2-A.zip",
                            fs::file_time_type::clock::now() - std::chrono::hours(24 * 2));
        const InstallerConfig config = f.config();
        ASSERT_TRUE(endsAt(
            step, [&](Installer::Files::Step hook) { BackupStore(config).prune(now, {}, hook); }));
        const auto killed = killTree(f);
        EXPECT_EQ(std::count(killed.begin(), killed.end(), killBackup("app")), 0);
        f.installer().recoverAllInterruptedTransactions();
        EXPECT_EQ(killTree(f),
                  (std::vector<std::string>{"Applications/Editor.app", killBackup("zip")}));
        EXPECT_EQ(copyAt(f.installed), "old");
    }
}

}  // namespace
}  // namespace quellmark::swap_testing
