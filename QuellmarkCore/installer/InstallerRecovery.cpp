// Settling transactions that a crash, a forced quit or a failed rollback left behind. Every
// file-system error here is ignored and every path ends with the journal removed, so a journal is
// replayed at most once; nothing outside the destination's folder and its transient siblings is
// ever moved or removed.
#include "QuellmarkCore/installer/Installer.hpp"

#include "QuellmarkCore/installer/QuietFiles.hpp"

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/support/FilesystemKey.hpp"

#include <system_error>

namespace quellmark {

namespace fs = std::filesystem;

namespace {

using quiet_files::present;

void removeItem(const fs::path& path) { quiet_files::removeAll(path); }

void removeJournal(const fs::path& file) { quiet_files::removeOne(file); }

/// The set-aside copy back in its place, over whatever is there; errors ignored.
void putAsideBack(const Installer::Files& files, const InstallJournal::Paths& paths) {
    removeItem(paths.destination);
    try {
        files.move(paths.aside, paths.destination);
    } catch (const std::exception&) {
    }
}

/// The transient folders go: the set-aside one only when empty.
void discardTransients(const InstallJournal::Paths& paths) {
    Installer::discardEmptiedFolder(paths.aside, paths.destination);
    Installer::discardStaged(paths.staged, paths.destination);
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
            putAsideBack(files_, *paths);
        }
        discardTransients(*paths);
    }
    removeJournal(file);
}

void Installer::recoverReplay(const InstallJournal& journal, const Path& file) const {
    const auto paths = InstallJournal::validatedPaths(journal);
    if (journal.bundleID.empty() ||
        file.stem().string() != FilesystemKey::component(journal.bundleID) || !paths) {
        removeJournal(file);
        return;
    }
    if (journal.landedChecksPassed && present(paths->destination)) {
        // The copy in place passed every check after landing: it stays.
        removeItem(paths->aside);
    } else if (present(paths->aside) && std::holds_alternative<Payload::Replacement>(
                                            classify(paths->aside, journal.bundleID).value)) {
        // Whatever is at the destination never passed its checks: the old copy goes back.
        putAsideBack(files_, *paths);
    }
    discardTransients(*paths);
    removeJournal(file);
}

void Installer::recoverAllInterruptedTransactions() const {
    std::error_code error;
    fs::directory_iterator entries(config_.backupDirectory / InstallJournal::folderName, error);
    if (error) {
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
}

}  // namespace quellmark
