#pragma once
// The stored copies of replaced applications as a whole: where new ones go (resolved afresh from
// the config at every call, so a newly chosen folder applies at once), walking every root,
// listing and measuring copies, pruning what the retention rules release, previewing a smaller
// budget, removing everything on request, and the clone of a bundle the swap uses.
//
// Only two levels are looked at: root -> per-application folder -> copy, and only names that
// read as copies (finished or unfinished) are touched. Removal never follows links.
//
// Thread contract: no state of its own beyond the config it reads; synchronous, on the caller's
// thread (a background task for pruning and measuring, the installer's thread for clones).

#include "QuellmarkCore/install/BackupFolder.hpp"
#include "QuellmarkCore/install/BackupRetention.hpp"
#include "QuellmarkCore/install/InstallerConfig.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

class BackupStore {
  public:
    using Time = std::chrono::system_clock::time_point;
    /// The identifiers of applications being installed right now.
    using Skipping = std::function<std::set<std::string>()>;

    /// `config` must outlive the store.
    explicit BackupStore(const InstallerConfig& config) : config_(config) {}

    /// The chosen folder resolved against the default root and the scan locations.
    backup_folder::Resolution backupFolderResolution() const;
    /// Where new copies go.
    std::filesystem::path backupsLocation() const;
    std::filesystem::path defaultBackupsLocation() const { return config_.backupDirectory; }
    /// `backupsLocation()` after creating it; throws `std::filesystem::filesystem_error`.
    std::filesystem::path prepareBackupsLocationForOpening() const;
    /// The roots copies are looked for in: the location first, the default root second.
    std::vector<std::filesystem::path> backupRoots() const;
    /// The per-application folder of `identifier` in the current location.
    std::filesystem::path backupDirectory(std::string_view identifier) const;
    /// A new copy's name; no file-system work.
    std::filesystem::path nextBackupURL(std::string_view identifier, Time date) const;

    std::optional<int> backupRetentionDays() const;
    /// Every copy found, with its date, allocated size and whether it counts toward the budget.
    std::vector<backup_retention::StoredCopy> storedCopies() const;
    /// Told each step of a copy's removal ("copy retired": out of the copies' names; "copy
    /// removed"), so a test can end the program there.
    using Step = std::function<void(std::string_view step)>;
    /// Removes what the retention rules release, leaving the applications `skipping` names
    /// (asked again for every copy).
    void prune(Time now, const Skipping& skipping, const Step& reached = {}) const;
    /// The copies budget `to` would delete that budget `from` does not, in walking order.
    std::vector<backup_retention::StoredCopy> copiesTrimmed(std::optional<std::int64_t> from,
                                                            std::optional<std::int64_t> to,
                                                            Time now) const;
    /// Removes every finished copy and every unfinished one abandoned for a day, then the
    /// per-application folders left empty (never the journals folder).
    void removeAllBackups(Time now) const;
    std::int64_t backupsSize() const;
    /// Bytes of the copies outside the default root.
    std::int64_t backupsSizeOutsideDefault() const;

    /// Settles what a killed program left in the roots: copies being removed and unfinished
    /// copies (call it only while no install runs). Failures are logged and left for next time.
    void removeInterruptedCopies() const;

    /// The prefix of a copy taken out of the copies' names on its way out.
    static constexpr std::string_view removingPrefix = ".quellmark-removing-";
    /// Takes a copy out of the copies' names before it is removed, so a removal cut short never
    /// leaves a part of it under a copy's name: a folder is renamed beside itself with
    /// `removingPrefix`, a file (removed in one step) stays. Nothing when the rename failed (the
    /// copy must then stay whole).
    static std::optional<std::filesystem::path> retire(const std::filesystem::path& item);

    /// Allocated bytes of a copy: an archive's own, a bundle's regular files'; 0 when unreadable.
    static std::int64_t allocatedSize(const std::filesystem::path& url);
    /// Allocated bytes of the regular files below `folder`, to any depth; links add nothing.
    static std::int64_t directorySize(const std::filesystem::path& folder);
    /// A copy-on-write clone of `source` at `destination` by "cp --reflink=always -R -p" under
    /// `watch`: true when made. A volume that cannot clone gives false and leaves nothing at
    /// `destination`; an `InstallInterruption` removes the partial clone and passes on. The tool
    /// is not run for a pair of volumes known to fail (`CloneSupport`).
    static bool cloned(InstallChild child, const std::filesystem::path& source,
                       const std::filesystem::path& destination, ChildProcessWatch& watch);
    /// The copy tool `cloned` runs.
    static constexpr std::string_view copyTool = "/bin/cp";

  private:
    void forEachBackup(
        const std::function<void(const std::filesystem::path&, bool budgeted)>& body) const;
    void removeEmptiedBackupDirectories() const;

    const InstallerConfig& config_;
};

}  // namespace quellmark
