#include "QuellmarkCore/install/BackupStore.hpp"

#include "QuellmarkCore/install/CloneSupport.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/process/InstallLimits.hpp"
#include "QuellmarkCore/support/FilesystemKey.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/Uuid.hpp"

#include <sys/stat.h>

#include <system_error>

namespace fs = std::filesystem;

namespace quellmark {
namespace {

std::optional<std::vector<fs::path>> entriesOf(const fs::path& folder) {
    return backup_folder::entries(folder, true);
}

std::optional<std::chrono::system_clock::time_point> modificationDate(const fs::path& item) {
    struct stat info {};
    if (::lstat(item.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) +
            std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

/// Removes `item`; when that fails, gives the owner full rights on the folders inside (links
/// untouched) and tries once more. Failures are ignored: the copy is offered again next time.
void removeCopy(const fs::path& item) {
    std::error_code error;
    fs::remove_all(item, error);
    if (!error) {
        return;
    }
    if (fs::is_directory(fs::symlink_status(item, error))) {
        fs::permissions(item, fs::perms::owner_all, fs::perm_options::add, error);
        fs::recursive_directory_iterator it(item, fs::directory_options::skip_permission_denied,
                                            error);
        for (const fs::recursive_directory_iterator end; !error && it != end;
             it.increment(error)) {
            if (it->is_directory(error) && !it->is_symlink(error)) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
                error.clear();
            }
        }
    }
    fs::remove_all(item, error);
}

std::int64_t allocatedBytes(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

}  // namespace

backup_folder::Resolution BackupStore::backupFolderResolution() const {
    return backup_folder::resolve(config_.backupFolder ? config_.backupFolder() : std::nullopt,
                                  config_.backupDirectory,
                                  config_.scanLocations ? config_.scanLocations()
                                                        : std::vector<fs::path>{});
}

fs::path BackupStore::backupsLocation() const { return backupFolderResolution().location; }

fs::path BackupStore::prepareBackupsLocationForOpening() const {
    return backup_folder::prepareForOpening(backupFolderResolution());
}

std::vector<fs::path> BackupStore::backupRoots() const {
    return backup_folder::roots(backupFolderResolution(), config_.backupDirectory);
}

fs::path BackupStore::backupDirectory(std::string_view identifier) const {
    return backup_folder::applicationDirectory(backupsLocation(), identifier);
}

fs::path BackupStore::nextBackupURL(std::string_view identifier, Time date) const {
    return backup_folder::nextBackupPath(backupsLocation(), identifier, date);
}

std::optional<int> BackupStore::backupRetentionDays() const {
    return config_.backupRetentionDays ? config_.backupRetentionDays() : std::nullopt;
}

void BackupStore::forEachBackup(const std::function<void(const fs::path&, bool)>& body) const {
    const fs::path fallback = paths::standardized(config_.backupDirectory);
    for (const auto& root : backupRoots()) {
        const bool budgeted = root == fallback;
        for (const auto& folder : entriesOf(root).value_or(std::vector<fs::path>{})) {
            for (const auto& item : entriesOf(folder).value_or(std::vector<fs::path>{})) {
                if (backup_folder::isQuellmarkBackup(item) ||
                    backup_folder::unfinishedBackupStart(item)) {
                    body(item, budgeted);
                }
            }
        }
    }
}

std::vector<backup_retention::StoredCopy> BackupStore::storedCopies() const {
    std::vector<backup_retention::StoredCopy> copies;
    forEachBackup([&](const fs::path& item, bool budgeted) {
        copies.push_back({item, modificationDate(item), allocatedSize(item), budgeted});
    });
    return copies;
}

void BackupStore::prune(Time now, const Skipping& skipping, const Step& reached) const {
    const auto copies = storedCopies();
    const auto budget = config_.backupBudgetBytes ? config_.backupBudgetBytes() : std::nullopt;
    for (const auto& url :
         backup_retention::reclaimable(copies, backupRetentionDays(), budget, now)) {
        const std::string key = url.parent_path().filename().string();
        // Asked afresh for each copy, so an install that starts meanwhile is honoured.
        bool busy = false;
        if (skipping) {
            for (const auto& identifier : skipping()) {
                if (identifier == key || FilesystemKey::component(identifier) == key) {
                    busy = true;
                    break;
                }
            }
        }
        if (busy) {
            continue;
        }
        if (const auto retired = retire(url)) {
            if (reached) {
                reached("copy retired");
            }
            removeCopy(*retired);
            if (reached) {
                reached("copy removed");
            }
        }
    }
}

std::vector<backup_retention::StoredCopy> BackupStore::copiesTrimmed(
    std::optional<std::int64_t> from, std::optional<std::int64_t> to, Time now) const {
    return backup_retention::trimmedByBudget(storedCopies(), backupRetentionDays(), from, to, now);
}

void BackupStore::removeAllBackups(Time now) const {
    forEachBackup([&](const fs::path& item, bool) {
        if (backup_folder::isQuellmarkBackup(item) || backup_retention::isAbandoned(item, now)) {
            if (const auto retired = retire(item)) {
                removeCopy(*retired);
            }
        }
    });
    removeEmptiedBackupDirectories();
}

std::optional<fs::path> BackupStore::retire(const fs::path& item) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(item, error))) {
        return item;
    }
    const fs::path retired =
        item.parent_path() / (std::string(removingPrefix) + Uuid::random().string());
    fs::rename(item, retired, error);
    if (error) {
        Log::engine().error("the copy {} could not be taken out of the copies to be removed: {}",
                            item.string(), error.message());
        return std::nullopt;
    }
    return retired;
}

void BackupStore::removeInterruptedCopies() const {
    for (const auto& root : backupRoots()) {
        for (const auto& folder : entriesOf(root).value_or(std::vector<fs::path>{})) {
            for (const auto& item : entriesOf(folder).value_or(std::vector<fs::path>{})) {
                const bool removing = item.filename().string().starts_with(removingPrefix);
                if (!removing && !backup_folder::unfinishedBackupStart(item)) {
                    continue;
                }
                const auto retired = removing ? std::optional(item) : retire(item);
                if (!retired) {
                    continue;
                }
                removeCopy(*retired);
                std::error_code error;
                if (fs::exists(fs::symlink_status(*retired, error))) {
                    Log::engine().error("the interrupted copy {} could not be removed",
                                        retired->string());
                }
            }
        }
    }
}

void BackupStore::removeEmptiedBackupDirectories() const {
    const fs::path journals = paths::standardized(config_.backupDirectory) / "Transactions";
    for (const auto& root : backupRoots()) {
        for (const auto& folder : entriesOf(root).value_or(std::vector<fs::path>{})) {
            if (paths::standardized(folder) == journals) {
                continue;
            }
            const auto names = entriesOf(folder);
            if (names && names->empty()) {
                std::error_code error;
                fs::remove(folder, error);
            }
        }
    }
}

std::int64_t BackupStore::backupsSize() const {
    std::int64_t total = 0;
    forEachBackup([&](const fs::path& item, bool) { total += allocatedSize(item); });
    return total;
}

std::int64_t BackupStore::backupsSizeOutsideDefault() const {
    std::int64_t total = 0;
    forEachBackup([&](const fs::path& item, bool budgeted) {
        if (!budgeted) {
            total += allocatedSize(item);
        }
    });
    return total;
}

std::int64_t BackupStore::allocatedSize(const fs::path& url) {
    struct stat info {};
    if (::lstat(url.c_str(), &info) != 0) {
        return 0;
    }
    if (S_ISREG(info.st_mode)) {
        return allocatedBytes(info);
    }
    if (S_ISDIR(info.st_mode)) {
        return directorySize(url);
    }
    return 0;
}

std::int64_t BackupStore::directorySize(const fs::path& folder) {
    return InstallLimits::allocatedBytes(folder);
}

bool BackupStore::cloned(InstallChild child, const fs::path& source, const fs::path& destination,
                         ChildProcessWatch& watch) {
    const fs::path folder = destination.parent_path();
    // Tried once per pair of volumes that cannot clone, not once per copy.
    if (!CloneSupport::worthTrying(source, folder)) {
        return false;
    }
    const auto discard = [&] {
        std::error_code error;
        fs::remove_all(destination, error);
    };
    try {
        const CommandResult result =
            watch.run(child, std::string(copyTool),
                      {"--reflink=always", "-R", "-p", source.string(), destination.string()});
        if (result.status == 0) {
            return true;
        }
        // A volume without clones fails part-way; a half-made bundle under a backup's name
        // would read as a finished copy.
        discard();
        CloneSupport::failed(source, folder);
        return false;
    } catch (const InstallInterruption&) {
        discard();
        throw;
    } catch (const std::exception&) {
        discard();
        CloneSupport::failed(source, folder);
        return false;
    }
}

}  // namespace quellmark
