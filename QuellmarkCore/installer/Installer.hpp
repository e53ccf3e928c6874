#pragma once
// The direct installer: replaces an installed application bundle with a newly unpacked one,
// without administrator rights, as one transaction. It checks the new bundle, backs the installed
// copy up, stages a copy beside the installed one, checks the staged copy, writes a journal,
// swaps the two with two renames inside the application's own folder, checks what landed, and
// rolls back whenever a check after the swap fails. An interrupted transaction is settled from its
// journal: before the next install of the same application (always back to the old copy), and at
// start-up (the landed copy stays only when the journal says it passed its checks).
//
// Reading bundles is the scanner's work, which lives above this area: the caller hands it in
// (`Reading`). Every judgement that needs signatures, Gatekeeper or running applications comes
// through the `InstallerConfig`, whose verification operations get the install's watch.
//
// Thread contract: `install` and the recoveries are synchronous and block the calling thread (a
// worker, never the UI thread) for the whole transaction, child tools included; one direct
// install at a time, and never two transactions on one application at once. Only the
// `InstallStop` (which the engine may request at any moment) is shared with other threads.

#include "QuellmarkCore/downloads/Extractor.hpp"
#include "QuellmarkCore/install/InstallerConfig.hpp"
#include "QuellmarkCore/install/Payload.hpp"
#include "QuellmarkCore/installer/InstallJournal.hpp"
#include "QuellmarkCore/support/Error.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellmark {

class DiskSpace;
struct InstalledApp;

/// A failure of the installer's own (domain "Quellmark.Install", code 1) or of a copy tool that
/// exited with a non-zero status (domain "Quellmark.ditto", the status as code). `what()` is the
/// description a result quotes.
class InstallerError : public QuellmarkError {
  public:
    static constexpr std::string_view installDomain = "Quellmark.Install";
    static constexpr std::string_view copyToolDomain = "Quellmark.ditto";

    /// The installer's own error with `message` as its description.
    static InstallerError install(std::string message);
    /// A copy tool's exit status.
    static InstallerError copyTool(int status);

    const std::string& domain() const noexcept { return domain_; }
    int code() const noexcept { return code_; }

  private:
    InstallerError(std::string domain, int code, std::string description);
    std::string domain_;
    int code_;
};

class Installer {
  public:
    using Time = std::chrono::system_clock::time_point;
    using Path = std::filesystem::path;

    /// How bundles are read: `payload` for classifying, `bundle` for the identifier and versions
    /// of a copy (both the scanner's reading, with this Mac's native processor type).
    struct Reading {
        Payload::BundleReader payload;
        Extractor::BundleReading bundle;
    };

    /// The file operations a transaction is made of, replaceable so a test can fail one step.
    struct Files {
        /// Moves an item to a place where nothing is; throws `std::filesystem::filesystem_error`
        /// (also when something is there already). Never replaces what it finds.
        std::function<void(const Path& from, const Path& to)> move = moveWithoutReplacing;
        std::shared_ptr<const DiskSpace> diskSpace;
        std::function<Time()> now = [] { return std::chrono::system_clock::now(); };
        /// The turn signature and Gatekeeper tools wait for; the shared one when null.
        VerificationTurn* turn = nullptr;
        /// The folder an undo unpacks an archived backup in (one new folder per undo).
        std::function<Path()> temporaryFolder;
        /// Whether two existing folders lie on one volume (a rename between them can work).
        std::function<bool(const Path& one, const Path& other)> sameVolume = onOneVolume;
        /// Told each step a transaction has made ("journal", "backup", "staged", "set aside",
        /// "landed", "checked", "replaced copy removed" or "replaced copy kept", "backup
        /// removed", "done"), so a test can end the program there.
        using Step = std::function<void(std::string_view step)>;
        Step reached;
    };

    /// The name an undo's work folder in the temporary folder begins with.
    static constexpr std::string_view undoWorkPrefix = "quellmark-undo-";
    /// Free space kept beyond a backup archive's size.
    static constexpr std::int64_t backupHeadroomBytes = 500'000'000;
    /// The tool a bundle is copied with when it cannot be cloned: all attributes kept.
    static constexpr std::string_view copyTool = "/bin/cp";
    /// The tool a backup archive is written with (a zip of stored entries holding the bundle
    /// folder, `backup_archive`).
    static constexpr std::string_view archiveTool = "/usr/bin/bsdtar";

    Installer(InstallerConfig config, Reading reading, Files files);
    Installer(InstallerConfig config, Reading reading);

    const InstallerConfig& config() const noexcept { return config_; }

    /// One transaction: `newBundle` (what the download held) in place of `app`. Never throws:
    /// every failure is a result.
    InstallResult install(const Path& newBundle, const InstalledApp& app, bool allowingOlderPayload,
                          const std::optional<std::string>& acceptingIdentifier,
                          InstallStop& stop) const;

    /// Settles every journal in the journals folder, once at start-up, before any install; then
    /// removes what a killed transaction leaves without a journal: unfinished journal files,
    /// unfinished backups and copies being removed, and undo work folders.
    void recoverAllInterruptedTransactions() const;

    // --- Undo from a backup (`InstallerUndo.cpp`) ---

    /// Puts `app`'s newest backup back in place of the installed copy, under the same guarded
    /// swap as an install; on success that backup is deleted. Never throws: false for a running
    /// application, no backup, a backup that is not this application or fails its checks, and
    /// any failure (the installed copy is then back in place).
    bool undo(const InstalledApp& app) const;
    /// The newest finished backup of `app` across every backup root.
    std::optional<Path> latestBackup(const InstalledApp& app) const;
    /// That backup's modification date.
    std::optional<Time> latestBackupDate(const InstalledApp& app) const;
    bool hasBackup(const InstalledApp& app) const { return latestBackup(app).has_value(); }
    /// Deletes `url` (after a privileged restore put it back) when it is a finished backup inside
    /// a backup root; anything else is left untouched.
    void consumeBackup(const Path& url) const;

    // --- The parts of a transaction that the undo reuses ---

    /// Where `app`'s journal lies.
    Path journalFile(std::string_view identifier) const;
    /// Rolls an earlier transaction of `app` back: the set-aside copy returns to its place.
    void recoverPerApp(const InstallJournal& journal, const Path& file,
                       const InstalledApp& app) const;
    /// Settles a journal found at start-up.
    void recoverReplay(const InstallJournal& journal, const Path& file) const;

    /// A watch for one install, its limits sized once by the largest of `sizedFor`.
    std::unique_ptr<ChildProcessWatch> watch(InstallStop* stoppedBy,
                                             const std::vector<Path>& sizedFor) const;
    /// A backup of `source` at `url` (a clone named like it with ".app", else a zip archive at
    /// it); the finished backup's location. Throws `InstallInterruption`, `InstallerError` or a
    /// file-system error; leaves no unfinished copy behind.
    Path makeBackup(const Path& source, const Path& url, ChildProcessWatch& watch) const;
    /// A clone, else a full copy, of `source` at `target`. Throws as `makeBackup`.
    void copyBundle(const Path& source, const Path& target, ChildProcessWatch& watch) const;
    /// The copy at `renamed` is `app`, or a proven change of identifier from the copy at `old`.
    bool renameHolds(const Path& old, const Path& renamed, const InstalledApp& app,
                     ChildProcessWatch& watch) const;
    /// Puts the set-aside copy back at the destination; throws when it cannot.
    void restore(const Path& aside, const Path& destination, const Path& staged) const;
    /// Removes the staged copy's transient folder (or the staged item itself); errors ignored.
    static void discardStaged(const Path& staged, const Path& destination);
    /// Removes `url`'s transient folder when it is empty.
    static void discardEmptiedFolder(const Path& url, const Path& destination);
    /// Disposes of the replaced copy and then its emptied folder; a failure is logged and the
    /// folder stays.
    void discardReplacedCopy(const Path& url, const Path& destination, std::string_view name) const;

    /// Both items (or their nearest existing folders) are on one device.
    static bool onOneVolume(const Path& one, const Path& other);

    /// `std::rename` that refuses to replace an existing item (`renameat2` with no-replace where
    /// the file system has it, otherwise a check just before the rename).
    static void moveWithoutReplacing(const Path& from, const Path& to);

  private:
    InstallResult replace(const Path& newBundle, const InstalledApp& app,
                          const std::optional<std::string>& acceptingIdentifier,
                          const std::optional<Path>& backupURL,
                          const std::optional<Path>& replacedBecomesBackup,
                          const InstallJournal& intent, InstallStop& stop,
                          ChildProcessWatch& watch) const;
    void reached(std::string_view step) const;
    /// The finished place of a backup a journal names (the shape it was recorded with, ".partial"
    /// dropped) and the backup root it lies in; nothing for a name that is not a backup's inside
    /// a root.
    std::optional<std::pair<Path, Path>> recordedBackup(const std::string& recorded) const;
    /// Renames the replaced copy at `aside` to `backup` (a ".app" name); where that fails, a
    /// backup is made from it as before the swap and the copy is then removed. A failure is
    /// logged: the update stands without a backup.
    void keepReplacedCopy(const Path& aside, const Path& backup, const Path& destination,
                          std::string_view name, ChildProcessWatch& watch) const;
    /// At start-up, after a kill between a checked swap and its backup: the replaced copy becomes
    /// the backup the journal names when neither of its shapes is there. False when it did not.
    bool keepReplacedCopyAtRecovery(const Path& aside, const std::string& recorded) const;
    /// Removes a backup a journal names (its ".app" and ".zip" shapes, finished or not), only
    /// inside a backup root; taken out of the copies' names first.
    void removeRecordedBackup(const std::string& recorded) const;
    Payload classify(const Path& payload, std::string_view expected) const;
    bool passesIdentity(const Payload& payload, const Path& bundle, const InstalledApp& app,
                        const std::optional<std::string>& acceptingIdentifier) const;
    InstallResult readLandedResult(const Path& destination, const InstalledApp& app) const;
    bool swapBack(const Path& source, const Path& newest, const InstalledApp& app,
                  const Path& staged, const Path& aside, const Path& journal,
                  ChildProcessWatch& watch) const;

    InstallerConfig config_;
    Reading reading_;
    Files files_;
};

}  // namespace quellmark
