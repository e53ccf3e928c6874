#include "QuellmarkCore/installer/Installer.hpp"

#include "QuellmarkCore/installer/QuietFiles.hpp"

#include "QuellmarkCore/downloads/DiskSpace.hpp"
#include "QuellmarkCore/install/BackupArchive.hpp"
#include "QuellmarkCore/install/BackupRetention.hpp"
#include "QuellmarkCore/install/BackupStore.hpp"
#include "QuellmarkCore/install/BundleVersionSnapshot.hpp"
#include "QuellmarkCore/install/CustomIcon.hpp"
#include "QuellmarkCore/install/FinderTags.hpp"
#include "QuellmarkCore/install/InstallOutcome.hpp"
#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/install/PayloadSweep.hpp"
#include "QuellmarkCore/install/SyncMetadataRepair.hpp"
#include "QuellmarkCore/install/SystemRequirement.hpp"
#include "QuellmarkCore/install/TrustSentences.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/Uuid.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

namespace quellmark {

namespace fs = std::filesystem;
using Path = Installer::Path;

InstallerError::InstallerError(std::string domain, int code, std::string description)
    : QuellmarkError(std::move(description)), domain_(std::move(domain)), code_(code) {}

InstallerError InstallerError::install(std::string message) {
    return InstallerError(std::string(installDomain), 1, std::move(message));
}

InstallerError InstallerError::copyTool(int status) {
    return InstallerError(std::string(copyToolDomain), status,
                          fmt::format("the copy tool ended with status {}", status));
}

namespace {

using Result = InstallResult;

using quiet_files::present;

void removeQuietly(const Path& path) { quiet_files::removeAll(path); }

void removeJournal(const Path& file) { quiet_files::removeOne(file); }

void touchQuietly(const Path& path) {
    std::error_code error;
    fs::last_write_time(path, fs::file_time_type::clock::now(), error);
}

/// A failure's wording after "swap failed: " or "backup failed: ".
std::string describe(const std::exception& error) {
    if (const auto* system = dynamic_cast<const fs::filesystem_error*>(&error)) {
        const std::string name = system->path1().filename().string();
        return name.empty() ? system->code().message()
                            : fmt::format("{}: {}", name, system->code().message());
    }
    return error.what();
}

Result failed(std::string reason, bool restored = true) {
    return Result{Result::FailedAndRolledBack{std::move(reason), restored}};
}

/// The result of a swap (or its backup) that failed with `error`, once its leftovers are gone:
/// `lead` comes before the wording of an error that is not an interruption.
Result resultOf(const std::exception_ptr& error, std::string_view lead = "swap failed: ") {
    try {
        std::rethrow_exception(error);
    } catch (const InstallInterruption& interruption) {
        if (interruption.kind() == InstallInterruptionKind::stopped) {
            return Result{Result::Stopped{}};
        }
        return failed(interruption.sentence());
    } catch (const std::exception& other) {
        return failed(std::string(lead) + describe(other));
    } catch (...) {
        return failed(std::string(lead) + "an unknown error");
    }
}

}  // namespace

Installer::Installer(InstallerConfig config, Reading reading)
    : Installer(std::move(config), std::move(reading), Files{}) {}

Installer::Installer(InstallerConfig config, Reading reading, Files files)
    : config_(std::move(config)), reading_(std::move(reading)), files_(std::move(files)) {
    if (!files_.diskSpace) {
        files_.diskSpace = DiskSpace::system();
    }
    if (!files_.move) {
        files_.move = moveWithoutReplacing;
    }
    if (!files_.temporaryFolder) {
        files_.temporaryFolder = [] { return paths::temporary(); };
    }
}

void Installer::moveWithoutReplacing(const Path& from, const Path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return;
    }
    const int code = errno;
    // Only a file system without the flag falls through to the checked rename.
    if (code != EINVAL && code != ENOSYS) {
        throw fs::filesystem_error("cannot move", from, to,
                                   std::error_code(code, std::system_category()));
    }
#endif
    if (present(to)) {
        throw fs::filesystem_error("cannot move", from, to,
                                   std::make_error_code(std::errc::file_exists));
    }
    fs::rename(from, to);
}

bool Installer::onOneVolume(const Path& one, const Path& other) {
    const auto device = [](Path item) -> std::optional<dev_t> {
        struct stat info {};
        // The nearest folder that exists stands for an item not made yet.
        while (::stat(item.c_str(), &info) != 0) {
            if (!item.has_relative_path()) {
                return std::nullopt;
            }
            item = item.parent_path();
        }
        return info.st_dev;
    };
    const auto first = device(one);
    return first && first == device(other);
}

void Installer::reached(std::string_view step) const {
    if (files_.reached) {
        files_.reached(step);
    }
}

std::optional<std::pair<Path, Path>> Installer::recordedBackup(const std::string& recorded) const {
    if (recorded.empty() || recorded.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    Path backup(recorded);
    if (backup.extension() == "." + std::string(backup_folder::partialExtension)) {
        backup.replace_extension();
    }
    if (!backup.is_absolute() || backup != backup.lexically_normal() ||
        !backup_folder::isQuellmarkBackup(backup)) {
        return std::nullopt;
    }
    for (const auto& root : BackupStore(config_).backupRoots()) {
        if (paths::standardized(backup.parent_path().parent_path()) == root) {
            return std::pair{backup, root};
        }
    }
    return std::nullopt;
}

void Installer::removeRecordedBackup(const std::string& recorded) const {
    const auto found = recordedBackup(recorded);
    if (!found) {
        return;
    }
    const auto& [backup, root] = *found;
    for (const auto shape : {backup_folder::appShape, backup_folder::zipShape}) {
        Path finished = backup;
        finished.replace_extension(shape);
        Path partial = finished;
        partial += ".";
        partial += backup_folder::partialExtension;
        for (const auto& item : {finished, partial}) {
            if (!present(item)) {
                continue;
            }
            const auto retired = BackupStore::retire(item);
            if (!retired || !PayloadSweep::remove(*retired, root)) {
                Log::engine().error("the backup {} could not be removed", item.string());
            }
        }
    }
}

Path Installer::journalFile(std::string_view identifier) const {
    return InstallJournal::file(config_.backupDirectory, identifier);
}

Payload Installer::classify(const Path& payload, std::string_view expected) const {
    return Payload::classify(payload, expected, reading_.payload);
}

bool Installer::passesIdentity(const Payload& payload, const Path& bundle, const InstalledApp& app,
                               const std::optional<std::string>& acceptingIdentifier) const {
    if (std::holds_alternative<Payload::Replacement>(payload.value)) {
        return true;
    }
    const auto* mismatch = std::get_if<Payload::Mismatch>(&payload.value);
    return mismatch != nullptr && acceptingIdentifier && mismatch->found == *acceptingIdentifier &&
           mismatch->found != app.id &&
           bundle.filename() == app.path.filePath().filename();
}

std::unique_ptr<ChildProcessWatch> Installer::watch(InstallStop* stoppedBy,
                                                    const std::vector<Path>& sizedFor) const {
    std::int64_t largest = 0;
    for (const auto& url : sizedFor) {
        largest = std::max(largest, BackupStore::directorySize(url));
    }
    return std::make_unique<ChildProcessWatch>(
        stoppedBy != nullptr ? stoppedBy->token() : std::stop_token{},
        ChildProcessWatch::sized(config_.limits, largest), VerificationTurn::Precedence::install,
        files_.turn != nullptr ? *files_.turn : VerificationTurn::shared(), config_.runChild);
}

Path Installer::makeBackup(const Path& source, const Path& url, ChildProcessWatch& watch) const {
    fs::create_directories(url.parent_path());

    Path cloneURL = url;
    cloneURL.replace_extension(backup_folder::appShape);
    Path partial = cloneURL;
    partial += ".";
    partial += backup_folder::partialExtension;
    removeQuietly(partial);
    if (BackupStore::cloned(InstallChild::backup, source, partial, watch)) {
        touchQuietly(partial);
        try {
            files_.move(partial, cloneURL);
            touchQuietly(cloneURL);
            return cloneURL;
        } catch (const std::exception&) {
            removeQuietly(partial);
        }
    } else {
        removeQuietly(partial);
    }
    removeQuietly(partial);

    // What the stored archive will take, not the bundle's blocks: thousands of small files take
    // whole blocks on disk and only their bytes in the archive.
    const std::int64_t size = backup_archive::storedBytes(source);
    const auto free = files_.diskSpace->availableBytes(url.parent_path());
    if (free && size + backupHeadroomBytes >= *free) {
        throw InstallerError::install("not enough disk space for a safe backup");
    }

    Path archive = url;
    archive += ".";
    archive += backup_folder::partialExtension;
    removeQuietly(archive);
    try {
        const CommandResult result = watch.run(InstallChild::backup, std::string(archiveTool),
                                               backup_archive::arguments(source, archive));
        if (result.status != 0) {
            throw InstallerError::copyTool(result.status);
        }
        files_.move(archive, url);
    } catch (...) {
        removeQuietly(archive);
        throw;
    }
    return url;
}

void Installer::copyBundle(const Path& source, const Path& target, ChildProcessWatch& watch) const {
    if (BackupStore::cloned(InstallChild::stage, source, target, watch)) {
        return;
    }
    removeQuietly(target);
    const CommandResult result = watch.run(InstallChild::stage, std::string(copyTool),
                                           {"-a", "--", source.string(), target.string()});
    if (result.status != 0) {
        throw InstallerError::copyTool(result.status);
    }
}

bool Installer::renameHolds(const Path& old, const Path& renamed, const InstalledApp& app,
                            ChildProcessWatch& watch) const {
    if (reading_.bundle) {
        if (const auto facts = reading_.bundle(renamed); facts && facts->id == app.id) {
            return true;
        }
    }
    if (!config_.verifyIdentifierChange) {
        return false;
    }
    return std::holds_alternative<IdentifierChangeVerdict::SameDeveloper>(
        config_.verifyIdentifierChange(old, renamed, &watch).value);
}

void Installer::restore(const Path& aside, const Path& destination, const Path& staged) const {
    discardStaged(staged, destination);
    bool movedAway = false;
    if (present(destination)) {
        fs::create_directory(staged.parent_path());
        files_.move(destination, staged);
        movedAway = true;
    }
    files_.move(aside, destination);
    discardEmptiedFolder(aside, destination);
    if (movedAway) {
        discardStaged(staged, destination);
    }
}

void Installer::discardStaged(const Path& staged, const Path& destination) {
    const auto folder = transient_folder::holding(staged, destination, transient_folder::all);
    removeQuietly(folder.value_or(staged));
}

void Installer::discardEmptiedFolder(const Path& url, const Path& destination) {
    if (const auto folder = transient_folder::holding(url, destination, transient_folder::all)) {
        std::error_code error;
        fs::remove(*folder, error);  // only an empty folder goes
    }
}

void Installer::keepReplacedCopy(const Path& aside, const Path& backup, const Path& destination,
                                 std::string_view name, ChildProcessWatch& watch) const {
    try {
        fs::create_directories(backup.parent_path());
        files_.move(aside, backup);
        // A backup's age counts from the update that made it.
        touchQuietly(backup);
        discardEmptiedFolder(aside, destination);
        return;
    } catch (const std::exception& error) {
        Log::engine().notice("the replaced copy of {} could not become its backup: {}", name,
                             describe(error));
    }
    // Not one volume after all: the copy is backed up as it would have been before the swap.
    try {
        Path archive = backup;
        archive.replace_extension(backup_folder::zipShape);
        makeBackup(aside, archive, watch);
    } catch (const std::exception& error) {
        Log::engine().error("the update of {} stands without a backup: {}", name, describe(error));
    }
    discardReplacedCopy(aside, destination, name);
}

void Installer::discardReplacedCopy(const Path& url, const Path& destination,
                                    std::string_view name) const {
    try {
        config_.removeReplacedCopy(url);
        discardEmptiedFolder(url, destination);
    } catch (const std::exception& error) {
        Log::engine().error("the replaced copy of {} could not all be removed: {}", name,
                            describe(error));
    }
}

InstallResult Installer::readLandedResult(const Path& destination, const InstalledApp& app) const {
    std::string newVersion;
    std::string newBuild;
    if (reading_.bundle) {
        if (const auto facts = reading_.bundle(destination)) {
            newVersion = facts->shortVersion;
            newBuild = facts->buildVersion;
        }
    }
    if (!newVersion.empty() && InstallOutcome::versionAdvanced(app.shortVersion, newVersion,
                                                               app.buildVersion, newBuild)) {
        return Result{Result::Installed{newVersion}};
    }
    return Result{Result::InstalledWithoutVersionChange{newVersion}};
}

InstallResult Installer::install(const Path& newBundle, const InstalledApp& app,
                                 bool allowingOlderPayload,
                                 const std::optional<std::string>& acceptingIdentifier,
                                 InstallStop& stop) const {
    try {
        const Path destination = app.path.filePath();

        const Path journal = journalFile(app.id);
        if (const auto earlier = InstallJournal::read(journal)) {
            try {
                recoverPerApp(*earlier, journal, app);
            } catch (const std::exception& error) {
                // The application is not in its place: nothing may go on from here.
                return failed("swap failed: " + describe(error), false);
            }
        }

        if (config_.isRunning && config_.isRunning(app.id)) {
            return Result{Result::SkippedRunning{}};
        }

        const Payload payload = classify(newBundle, app.id);
        if (std::holds_alternative<Payload::VendorInstaller>(payload.value)) {
            return Result{Result::RequiresVendorInstaller{newBundle}};
        }
        if (!passesIdentity(payload, newBundle, app, acceptingIdentifier)) {
            return failed(Payload::mismatchReason(std::get<Payload::Mismatch>(payload.value).found,
                                                  app.id));
        }

        if (auto refusal = SystemRequirement::refusal(SystemRequirement::minimum(newBundle),
                                                      SystemRequirement::minimum(destination),
                                                      config_.runningOS())) {
            return failed(std::move(*refusal));
        }
        if (auto refusal = PayloadArchitecture::refusal(
                PayloadArchitecture::slices(newBundle), PayloadArchitecture::slices(destination),
                config_.runningArchitecture())) {
            return failed(std::move(*refusal));
        }
        if (!allowingOlderPayload) {
            if (const auto incoming = BundleVersionSnapshot::read(newBundle)) {
                const BundleVersionSnapshot installed =
                    BundleVersionSnapshot::read(destination)
                        .value_or(BundleVersionSnapshot{app.shortVersion, app.buildVersion});
                if (auto refusal = PayloadVersionPolicy::refusal(*incoming, installed, false)) {
                    return failed(std::move(*refusal));
                }
            }
        }

        if (stop.isRequested()) {
            return Result{Result::Stopped{}};
        }

        const auto watching = watch(&stop, {destination, newBundle});

        // The transaction's places, recorded in the journal before anything is made, so that the
        // start-up recovery finds whatever a kill leaves behind.
        const Path folder = destination.parent_path();
        InstallJournal intent{
            destination.string(),
            (folder / (std::string(transient_folder::oldCopy) + Uuid::random().string()) /
             destination.filename())
                .string(),
            (folder / (std::string(transient_folder::newCopy) + Uuid::random().string()) /
             destination.filename())
                .string(),
            app.id, false};

        std::optional<Path> backupURL;
        std::optional<Path> replacedBecomesBackup;
        if (config_.keepBackups && config_.keepBackups()) {
            const BackupStore store(config_);
            const Path planned = store.nextBackupURL(app.id, files_.now());
            if (files_.sameVolume(folder, planned.parent_path())) {
                // The replaced copy itself becomes the backup, by one rename once the update
                // stands: nothing is copied before the swap nor removed after it while the
                // person waits.
                Path kept = planned;
                kept.replace_extension(backup_folder::appShape);
                intent.backup = kept.string();
                try {
                    InstallJournal::write(intent, journal);
                } catch (...) {
                    removeJournal(journal);
                    return resultOf(std::current_exception());
                }
                reached("journal");
                replacedBecomesBackup = kept;
            } else {
                intent.backup = planned.string();
                try {
                    InstallJournal::write(intent, journal);
                    reached("journal");
                    backupURL = makeBackup(destination, planned, *watching);
                } catch (...) {
                    removeRecordedBackup(intent.backup);
                    removeJournal(journal);
                    return resultOf(std::current_exception(), "backup failed: ");
                }
                intent.backup = backupURL->string();
                reached("backup");
            }
        }

        Result result = replace(newBundle, app, acceptingIdentifier, backupURL,
                                replacedBecomesBackup, intent, stop, *watching);

        // The backup goes before the journal, so a kill between the two leaves it recorded.
        if ((backupURL || replacedBecomesBackup) && !backup_retention::keepsBackup(result)) {
            removeRecordedBackup(intent.backup);
            reached("backup removed");
        }
        const auto* failure = std::get_if<Result::FailedAndRolledBack>(&result.value);
        if (failure == nullptr || failure->restored) {
            removeJournal(journal);
        }
        reached("done");
        return result;
    } catch (const std::exception& error) {
        // Checks before anything moved; nothing was touched.
        return failed("swap failed: " + describe(error));
    }
}

InstallResult Installer::replace(const Path& newBundle, const InstalledApp& app,
                                 const std::optional<std::string>& acceptingIdentifier,
                                 const std::optional<Path>& backupURL,
                                 const std::optional<Path>& replacedBecomesBackup,
                                 const InstallJournal& intent, InstallStop& stop,
                                 ChildProcessWatch& watch) const {
    const Path destination = app.path.filePath();
    const Path staged(intent.staged);
    const Path stagedFolder = staged.parent_path();
    const Path aside(intent.aside);
    const Path asideFolder = aside.parent_path();
    const Path journal = journalFile(app.id);
    // The journal itself is removed by `install`, after the backup is settled.

    bool stagedDiscarded = false;
    // The staged copy's code identity, when it read the same before and after its verdict.
    std::optional<std::vector<std::uint8_t>> expected;
    const auto cleanUp = [&] {
        if (!stagedDiscarded) {
            discardStaged(staged, destination);
        }
        discardEmptiedFolder(aside, destination);
    };
    const auto fail = [&](const std::exception_ptr& error) {
        cleanUp();
        return resultOf(error);
    };
    // Puts the old copy back after the first rename. Gives the final result when even a second
    // attempt failed (everything then stays for the recovery), else the failure that stands.
    struct Rollback {
        std::optional<Result> final;
        std::exception_ptr failure;
    };
    const auto rollBack = [&](std::exception_ptr failure) -> Rollback {
        try {
            restore(aside, destination, staged);
            return {std::nullopt, failure};
        } catch (...) {
            const std::exception_ptr first = std::current_exception();
            discardStaged(staged, destination);
            stagedDiscarded = true;
            try {
                restore(aside, destination, staged);
                return {std::nullopt, first};
            } catch (...) {
                Log::engine().error("the swap of {} and its rollback failed; the old copy is at {}",
                                    app.id, aside.string());
                // Where the replaced copy was to become the backup, it already is the copy to
                // restore from.
                const auto restoreFrom =
                    backupURL ? backupURL
                              : (replacedBecomesBackup ? std::optional<Path>(aside) : std::nullopt);
                return {restoreFrom ? failed("swap and rollback failed, and the backup is at " +
                                                 restoreFrom->string(),
                                             false)
                                    : failed("swap and rollback failed, and no backup was kept to "
                                             "restore from",
                                             false),
                        nullptr};
            }
        }
    };
    const auto failAfterSwap = [&](std::exception_ptr failure) {
        auto rolled = rollBack(std::move(failure));
        return rolled.final ? *rolled.final : fail(rolled.failure);
    };
    const auto interruptionOr = [&](std::string message) {
        if (auto interruption = watch.interruption()) {
            return std::make_exception_ptr(*interruption);
        }
        return std::make_exception_ptr(InstallerError::install(std::move(message)));
    };

    // Staging and checking the staged copy: nothing outside the staged folder changes.
    try {
        InstallJournal::write(intent, journal);
        if (!fs::create_directory(stagedFolder)) {
            throw fs::filesystem_error("cannot create folder", stagedFolder,
                                       std::make_error_code(std::errc::file_exists));
        }
        copyBundle(newBundle, staged, watch);
        // The hidden state of an item here belongs to its name in its folder, so the landed copy
        // takes the installed copy's with its place; there is no flag to carry.
        SyncMetadataRepair::strip(staged, false);
        reached("staged");
        if (!passesIdentity(classify(staged, app.id), staged, app, acceptingIdentifier)) {
            throw InstallerError::install("staged payload changed identity");
        }
        const bool holds = renameHolds(destination, staged, app, watch);
        if (auto interruption = watch.interruption()) {
            throw *interruption;
        }
        if (!holds) {
            throw InstallerError::install(
                tr("the staged copy did not prove it comes from the same developer"));
        }

        std::optional<std::vector<std::uint8_t>> before;
        if (config_.landedCode) {
            before = config_.landedCode->identity(staged, &watch);
        }
        const TrustDecision decision = config_.verifyReplacement(destination, staged, &watch);
        if (before) {
            if (const auto after = config_.landedCode->identity(staged, &watch);
                after && *after == *before) {
                expected = before;
            }
        }
        if (auto interruption = watch.interruption()) {
            throw *interruption;
        }
        if (const auto* changed = std::get_if<TrustDecision::IdentityChanged>(&decision.value)) {
            discardStaged(staged, destination);
            return Result{Result::BlockedByIdentityChange{changed->from, changed->to}};
        }
        if (!std::holds_alternative<TrustDecision::Allowed>(decision.value)) {
            throw InstallerError::install(trust_sentences::replacementTrustFailure());
        }

        // Commit: from here until the landed copy is checked, a stop is refused.
        if (!stop.commit()) {
            throw InstallInterruption::stopped();
        }
        if (!fs::create_directory(asideFolder)) {
            throw fs::filesystem_error("cannot create folder", asideFolder,
                                       std::make_error_code(std::errc::file_exists));
        }
        // The application may have been opened while the copy was staged and checked.
        if (config_.isRunning && config_.isRunning(app.id)) {
            cleanUp();
            return Result{Result::SkippedRunning{}};
        }
        files_.move(destination, aside);
    } catch (...) {
        return fail(std::current_exception());
    }
    reached("set aside");

    try {
        files_.move(staged, destination);
    } catch (...) {
        return failAfterSwap(std::current_exception());
    }
    discardStaged(staged, destination);
    reached("landed");

    // Checking what landed; any failure rolls back.
    try {
        if (!passesIdentity(classify(destination, app.id), destination, app,
                            acceptingIdentifier) ||
            !renameHolds(aside, destination, app, watch)) {
            return failAfterSwap(interruptionOr("installed payload failed its final identity check"));
        }
        stop.release();

        TrustDecision verdict;
        const auto landed = expected && config_.landedCode
                                ? config_.landedCode->identity(destination, &watch)
                                : std::nullopt;
        if (landed && *landed == *expected) {
            if (config_.landedCode->verifies(destination, &watch)) {
                verdict.value = TrustDecision::Allowed{};
            } else {
                verdict.value = TrustDecision::Downgrade{};
            }
        } else {
            verdict = config_.verifyReplacement(aside, destination, &watch);
        }

        const bool stopRequested = !stop.commit();
        const auto interruption = watch.interruption();
        if (stopRequested || interruption) {
            return failAfterSwap(interruption ? std::make_exception_ptr(*interruption)
                                              : std::make_exception_ptr(InstallInterruption::stopped()));
        }
        if (const auto* changed = std::get_if<TrustDecision::IdentityChanged>(&verdict.value)) {
            auto rolled = rollBack(nullptr);
            if (rolled.final) {
                return *rolled.final;
            }
            return Result{Result::BlockedByIdentityChange{changed->from, changed->to}};
        }
        if (!std::holds_alternative<TrustDecision::Allowed>(verdict.value)) {
            return failAfterSwap(std::make_exception_ptr(
                InstallerError::install("installed payload failed its final signature check")));
        }
    } catch (...) {
        return failAfterSwap(std::current_exception());
    }

    // The landed copy passed: a start-up replay may keep it from now on.
    try {
        InstallJournal checked = intent;
        checked.landedChecksPassed = true;
        if (backupURL) {
            checked.backup = backupURL->string();
        }
        InstallJournal::write(checked, journal);
    } catch (const std::exception& error) {
        Log::engine().notice("the journal of {} could not record the checked copy: {}", app.id,
                             describe(error));
    }
    reached("checked");

    CustomIcon::carry(aside, destination, app.id);
    FinderTags::carry(aside, destination, app.id);
    if (replacedBecomesBackup) {
        keepReplacedCopy(aside, *replacedBecomesBackup, destination, app.id, watch);
        reached("replaced copy kept");
    } else {
        discardReplacedCopy(aside, destination, app.id);
        reached("replaced copy removed");
    }
    return readLandedResult(destination, app);
}

}  // namespace quellmark
