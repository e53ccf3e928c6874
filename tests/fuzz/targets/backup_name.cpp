// File names in a backup folder, which anyone can write to. A name is read as an unfinished copy
// only with a start the clock can hold; a copy named for that start (its whole seconds) is a
// finished copy's name, and its unfinished form reads back as those seconds.

#include "QuellmarkCore/install/BackupFolder.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(backup_name) {
    withinLinearTime(data.size(), [&] {
        const std::filesystem::path name(std::string(text(data)));
        (void)backup_folder::isQuellmarkBackup(name);
        const auto start = backup_folder::unfinishedBackupStart(name);
        if (!start || start->time_since_epoch().count() < 0) {
            return;
        }
        const auto next = backup_folder::nextBackupPath("/backups", "com.example.app", *start);
        check(backup_folder::isQuellmarkBackup(next), "a new copy's name is not a copy's name");
        const auto again = backup_folder::unfinishedBackupStart(
            next.string() + "." + std::string(backup_folder::partialExtension));
        check(again == std::chrono::time_point_cast<std::chrono::seconds>(*start),
              "a new copy's name reads back as another start");
    });
}

}  // namespace quellmark::fuzz
