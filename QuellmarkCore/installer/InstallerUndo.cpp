// Undo: the newest backup of an application put back in place of the installed copy, under the
// same guarded swap as an install (a staged copy checked beside the application, a journal before
// the first rename, the replaced copy discarded only once the restored one is confirmed). A backup
// archive is opened only through the screened extractor, never by a tool of its own.
#include "QuellmarkCore/installer/Installer.hpp"

#include "QuellmarkCore/install/BackupFolder.hpp"
#include "QuellmarkCore/install/BackupStore.hpp"
#include "QuellmarkCore/install/CustomIcon.hpp"
#include "QuellmarkCore/install/FinderTags.hpp"
#include "QuellmarkCore/install/PayloadSweep.hpp"
#include "QuellmarkCore/install/SyncMetadataRepair.hpp"
#include "QuellmarkCore/installer/QuietFiles.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/Uuid.hpp"

#include <sys/stat.h>

#include <system_error>

namespace quellmark {

namespace fs = std::filesystem;
using Path = Installer::Path;

namespace {

using quiet_files::present;
using quiet_files::removeAll;
using quiet_files::removeOne;

/// The item's own modification date (a link is not followed).
std::optional<Installer::Time> modificationDate(const Path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return Installer::Time(std::chrono::duration_cast<Installer::Time::duration>(
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

/// Where the backup was found: its root, which confines its removal.
Path rootOf(const Path& backup) { return backup.parent_path().parent_path(); }

/// One ordinary file name: not empty, not "." or "..", without "/" or NUL.
bool isPlainComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace

std::optional<Path> Installer::latestBackup(const InstalledApp& app) const {
    const BackupStore store(config_);
    std::vector<Path> folders;
    for (const auto& root : store.backupRoots()) {
        folders.push_back(backup_folder::applicationDirectory(root, app.id));
    }
    // A per-application folder named by the raw identifier, as earlier versions made them: only
    // for an identifier that is one plain name, so "../x", "/abs" or "a/b" never lead elsewhere.
    if (isPlainComponent(app.id)) {
        folders.push_back(config_.backupDirectory / app.id);
    }

    std::optional<Path> newest;
    Time newestDate = Time::min();
    for (const auto& folder : folders) {
        const auto listed = backup_folder::entries(folder, true);
        if (!listed) {
            continue;
        }
        for (const auto& entry : *listed) {
            if (!backup_folder::isQuellmarkBackup(entry)) {
                continue;
            }
            const Time date = modificationDate(entry).value_or(Time::min());
            // Strictly later only: among equal dates the first found wins.
            if (!newest || date > newestDate) {
                newest = entry;
                newestDate = date;
            }
        }
    }
    return newest;
}

std::optional<Installer::Time> Installer::latestBackupDate(const InstalledApp& app) const {
    const auto backup = latestBackup(app);
    return backup ? modificationDate(*backup) : std::nullopt;
}

void Installer::consumeBackup(const Path& url) const {
    std::error_code error;
    const Path resolved = fs::weakly_canonical(url, error);
    if (error) {
        return;
    }
    const std::string path = resolved.string();
    for (const auto& root : BackupStore(config_).backupRoots()) {
        const Path resolvedRoot = fs::weakly_canonical(root, error);
        if (error) {
            continue;
        }
        std::string prefix = resolvedRoot.string();
        if (!prefix.ends_with('/')) {
            prefix += '/';
        }
        if (path.starts_with(prefix)) {
            if (backup_folder::isQuellmarkBackup(resolved)) {
                if (const auto retired = BackupStore::retire(resolved)) {
                    PayloadSweep::remove(*retired, resolvedRoot);
                }
            }
            return;
        }
    }
}

bool Installer::undo(const InstalledApp& app) const {
    Path work;
    try {
        const Path journal = journalFile(app.id);
        if (const auto earlier = InstallJournal::read(journal)) {
            recoverPerApp(*earlier, journal, app);
        }
        if (config_.isRunning && config_.isRunning(app.id)) {
            return false;  // a running application is never swapped
        }
        const auto newest = latestBackup(app);
        if (!newest) {
            return false;
        }

        std::optional<Path> source;
        if (newest->extension() == "." + std::string(backup_folder::appShape)) {
            source = *newest;
        } else {
            work =
                files_.temporaryFolder() / (std::string(undoWorkPrefix) + Uuid::random().string());
            Extractor::Options options;
            options.readBundle = reading_.bundle;
            options.diskSpace = files_.diskSpace;
            try {
                source = Extractor::extractApp(*newest, work, std::nullopt, nullptr, options).url;
            } catch (const std::exception& error) {
                Log::engine().notice("the backup of {} could not be unpacked: {}", app.id,
                                     error.what());
            }
        }
        if (!source ||
            !std::holds_alternative<Payload::Replacement>(classify(*source, app.id).value)) {
            removeAll(work);
            return false;
        }

        const Path destination = app.path.filePath();
        const Path folder = destination.parent_path();
        const Path staged =
            folder / (std::string(transient_folder::restoreCopy) + Uuid::random().string()) /
            destination.filename();
        const Path aside =
            folder / (std::string(transient_folder::currentCopy) + Uuid::random().string()) /
            destination.filename();

        const auto watching = watch(nullptr, {*newest, *source});
        const bool restored =
            swapBack(*source, *newest, app, staged, aside, journal, *watching);
        removeAll(work);
        return restored;
    } catch (const std::exception& error) {
        Log::engine().error("the undo of {} failed: {}", app.id, error.what());
        removeAll(work);
        return false;
    }
}

bool Installer::swapBack(const Path& source, const Path& newest, const InstalledApp& app,
                         const Path& staged, const Path& aside, const Path& journal,
                         ChildProcessWatch& watch) const {
    const Path destination = app.path.filePath();
    const auto failureCleanUp = [&] {
        discardStaged(staged, destination);
        if (present(aside)) {
            // Twice, as a swap's rollback; after that the journal stays so that the start-up
            // recovery finishes the put-back.
            bool back = false;
            for (int attempt = 0; attempt < 2 && !back; ++attempt) {
                try {
                    restore(aside, destination, staged);
                    back = true;
                } catch (const std::exception& error) {
                    Log::engine().error(
                        "the undo of {} could not put the installed copy back "
                        "from {}: {}",
                        app.id, aside.string(), error.what());
                }
            }
            if (!back) {
                return false;
            }
        }
        discardEmptiedFolder(aside, destination);
        removeOne(journal);
        return false;
    };
    const auto refuseStaged = [&] {
        discardStaged(staged, destination);
        removeOne(journal);
        return false;
    };
    InstallJournal intent{destination.string(), aside.string(), staged.string(), app.id, false};
    intent.restoringFrom = newest.string();

    // Staging and checking the restored copy: the installed copy is not touched. The journal
    // comes first, so that the start-up recovery finds whatever a kill leaves.
    try {
        InstallJournal::write(intent, journal);
        reached("journal");
        if (!fs::create_directory(staged.parent_path())) {
            throw fs::filesystem_error("cannot create folder", staged.parent_path(),
                                       std::make_error_code(std::errc::file_exists));
        }
        copyBundle(source, staged, watch);
        // The hidden state of an item belongs to its name in its folder: the restored copy takes
        // the installed copy's with its place, so there is nothing to carry here.
        SyncMetadataRepair::strip(staged, false);
    } catch (const std::exception& error) {
        Log::engine().notice("the undo of {} could not stage its backup: {}", app.id, error.what());
        return failureCleanUp();
    }
    reached("staged");
    if (!std::holds_alternative<Payload::Replacement>(classify(staged, app.id).value)) {
        return refuseStaged();
    }
    if (!config_.verifyReplacement ||
        !std::holds_alternative<TrustDecision::Allowed>(
            config_.verifyReplacement(destination, staged, &watch).value)) {
        return refuseStaged();
    }
    if (!config_.verifyRestoredPayload || !config_.verifyRestoredPayload(staged)) {
        return refuseStaged();
    }
    if (watch.interruption()) {
        return refuseStaged();
    }

    // The swap: the two renames.
    try {
        if (!fs::create_directory(aside.parent_path())) {
            throw fs::filesystem_error("cannot create folder", aside.parent_path(),
                                       std::make_error_code(std::errc::file_exists));
        }
        files_.move(destination, aside);
    } catch (const std::exception& error) {
        Log::engine().notice("the undo of {} could not set the installed copy aside: {}", app.id,
                             error.what());
        return failureCleanUp();
    }
    reached("set aside");
    try {
        files_.move(staged, destination);
    } catch (const std::exception& error) {
        Log::engine().notice("the undo of {} could not put its backup in place: {}", app.id,
                             error.what());
        return failureCleanUp();
    }
    discardStaged(staged, destination);
    reached("landed");

    if (!std::holds_alternative<Payload::Replacement>(classify(destination, app.id).value)) {
        try {
            restore(aside, destination, staged);
        } catch (const std::exception&) {
            return failureCleanUp();
        }
        removeOne(journal);
        return false;
    }

    // The restored copy passed its check: a start-up replay keeps it from now on.
    try {
        intent.landedChecksPassed = true;
        InstallJournal::write(intent, journal);
    } catch (const std::exception& error) {
        Log::engine().notice("the journal of {} could not record the restored copy: {}", app.id,
                             error.what());
    }
    reached("checked");

    CustomIcon::carry(aside, destination, app.id);
    FinderTags::carry(aside, destination, app.id);
    discardReplacedCopy(aside, destination, app.id);
    reached("replaced copy removed");
    // The backup goes before the journal, so a kill between the two leaves it recorded.
    const auto retired = BackupStore::retire(newest);
    if (!retired || !PayloadSweep::remove(*retired, rootOf(newest))) {
        Log::engine().error("the backup {} the undo of {} put back could not be removed",
                            newest.string(), app.id);
    }
    reached("backup removed");
    removeOne(journal);
    reached("done");
    return true;
}

}  // namespace quellmark
