// Settling transactions that a crash, a forced quit or a failed rollback left behind. The set-aside
// copy goes back as a rollback puts it back (whatever stands at the destination moved into the
// staged place first); a journal stays until its application is back in place, so a put-back
// that fails is tried again at the next start. Nothing outside the destination's folder and its
// transient siblings is ever moved or removed.
#include "QuellmarkCore/installer/Installer.hpp"

#include "QuellmarkCore/installer/QuietFiles.hpp"

#include "QuellmarkCore/install/BackupFolder.hpp"
#include "QuellmarkCore/install/BackupStore.hpp"

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/support/FilesystemKey.hpp"
#include "QuellmarkCore/support/Log.hpp"

#include <system_error>

namespace quellmark {

namespace fs = std::filesystem;

namespace {

using quiet_files::present;

void removeItem(const fs::path& path) { quiet_files::removeAll(path); }

void removeJournal(const fs::path& file) { quiet_files::removeOne(file); }

/// The transient folders go: the set-aside one only when empty.
void discardTransients(const InstallJournal::Paths& paths) {
    Installer::discardEmptiedFolder(paths.aside, paths.destination);
    Installer::discardStaged(paths.staged, paths.destination);
}

/// A journal's write cut short: ".<name>.json.tmp-<suffix>" beside it.
void removeUnfinishedJournals(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with('.') && name.find(".json.tmp-") != std::string::npos &&
            !it->is_directory(error)) {
            quiet_files::removeOne(it->path());
        }
    }
}

/// An undo's work folders in the temporary folder: at start-up no undo owns one.
void removeUndoWorkFolders(const fs::path& temporary) {
    std::error_code error;
    for (fs::directory_iterator it(temporary, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename().string().starts_with(Installer::undoWorkPrefix) &&
            !it->is_symlink(error)) {
            removeItem(it->path());
        }
    }
}

}  // namespace

void Installer::recoverPerApp(const InstallJournal& journal, const Path& file,
                              const InstalledApp& app) const {
    const auto paths = InstallJournal::validatedPaths(journal);
    if (!paths ||
        paths::standardized(paths->destination) != paths::standardized(app.path.filePath())) {
        // Not the installer's shapes, or a copy of the application in another place.
        removeJournal(file);
        return;
    }
    const bool asideHeld = present(paths->aside);
    if (!asideHeld || std::holds_alternative<Payload::Replacement>(
                          classify(paths->aside, app.id).value)) {
        if (asideHeld) {
            try {
                restore(paths->aside, paths->destination, paths->staged);
            } catch (const std::exception& error) {
                // The journal stays: the copy is only in its set-aside place until it is back.
                Log::engine().error("the earlier copy of {} could not be put back from {}: {}",
                                    app.id, paths->aside.string(), error.what());
                throw InstallerError::install(
                    "an interrupted update could not put the earlier copy back");
            }
        }
        discardTransients(*paths);
        // The earlier copy is back (or never left): a backup that install made is of an update
        // that did not land. A checked copy without its set-aside copy is a finished update.
        if (asideHeld || !journal.landedChecksPassed) {
            removeRecordedBackup(journal.backup);
        }
    }
    removeJournal(file);
}

bool Installer::keepReplacedCopyAtRecovery(const Path& aside, const std::string& recorded) const {
    const auto found = recordedBackup(recorded);
    if (!found) {
        return false;
    }
    Path kept = found->first;
    for (const auto shape : {backup_folder::appShape, backup_folder::zipShape}) {
        kept.replace_extension(shape);
        if (present(kept)) {
            return false;
        }
    }
    kept.replace_extension(backup_folder::appShape);
    try {
        fs::create_directories(kept.parent_path());
        files_.move(aside, kept);
    } catch (const std::exception& error) {
        Log::engine().notice("the replaced copy at {} could not become its backup: {}",
                             aside.string(), error.what());
        return false;
    }
    std::error_code error;
    fs::last_write_time(kept, fs::file_time_type::clock::now(), error);
    return true;
}

void Installer::recoverReplay(const InstallJournal& journal, const Path& file) const {
    const auto paths = InstallJournal::validatedPaths(journal);
    if (journal.bundleID.empty() ||
        file.stem().string() != FilesystemKey::component(journal.bundleID) || !paths) {
        removeJournal(file);
        return;
    }
    const bool stays = journal.landedChecksPassed && present(paths->destination);
    // The earlier copy is in its place (never moved, or put back below).
    bool earlierInPlace = !stays && !present(paths->aside);
    if (stays) {
        // The copy in place passed every check after landing: it stays, and the replaced copy
        // becomes the backup the journal promised where that is not there yet.
        if (present(paths->aside) && !keepReplacedCopyAtRecovery(paths->aside, journal.backup)) {
            removeItem(paths->aside);
        }
    } else if (present(paths->aside) && std::holds_alternative<Payload::Replacement>(
                                            classify(paths->aside, journal.bundleID).value)) {
        // Whatever is at the destination never passed its checks: the old copy goes back.
        try {
            restore(paths->aside, paths->destination, paths->staged);
        } catch (const std::exception& error) {
            Log::engine().error(
                "the earlier copy of {} could not be put back from {}; tried "
                "again at the next start: {}",
                journal.bundleID, paths->aside.string(), error.what());
            return;
        }
        earlierInPlace = true;
    }
    discardTransients(*paths);
    // The backups follow what happened: an install's backup stays only with its update, an
    // undo's backup goes once the copy it held is back in place.
    if (stays) {
        removeRecordedBackup(journal.restoringFrom);
    } else if (earlierInPlace) {
        removeRecordedBackup(journal.backup);
    }
    removeJournal(file);
}

void Installer::recoverAllInterruptedTransactions() const {
    std::error_code error;
    fs::directory_iterator entries(config_.backupDirectory / InstallJournal::folderName, error);
    if (error) {
        BackupStore(config_).removeInterruptedCopies();
        removeUndoWorkFolders(files_.temporaryFolder());
        return;
    }
    std::vector<fs::path> journals;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (entries->path().extension() == ".json") {
            journals.push_back(entries->path());
        }
    }
    for (const auto& file : journals) {
        if (const auto journal = InstallJournal::read(file)) {
            recoverReplay(*journal, file);
        } else {
            removeJournal(file);
        }
    }
    removeUnfinishedJournals(config_.backupDirectory / InstallJournal::folderName);
    BackupStore(config_).removeInterruptedCopies();
    removeUndoWorkFolders(files_.temporaryFolder());
}

}  // namespace quellmark
