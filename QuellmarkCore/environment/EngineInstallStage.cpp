// Installing: the direct swap takes the trusting installer only for the person's own decision to
// accept a changed identity (`intent.trustOverridden`), else the regular one; `backupURL` always
// the regular one's. No route to root exists here (neither the privileged installer nor the
// password route): the batch is refused with `notAuthorized`, never run unprivileged, and no root
// work runs in the installer. A landed install is told to the scanner and to the environment's
// install rescanner, whose one paced rescan follows.

#include <utility>

#include "QuellmarkCore/environment/EngineOperations.hpp"
#include "QuellmarkCore/environment/EngineStages.hpp"
#include "QuellmarkCore/install/AppFolderKind.hpp"
#include "QuellmarkCore/install/BackupStore.hpp"
#include "QuellmarkCore/installer/Installer.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwapError.hpp"
#include "QuellmarkCore/scanning/ScanFolders.hpp"
#include "QuellmarkCore/scanning/StoreDiskApplications.hpp"
#include "QuellmarkCore/scanning/coordinator/InstallRescanner.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanCoordinator.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

LiveInstallStage::LiveInstallStage(std::shared_ptr<Installer> installer,
                                   std::shared_ptr<Installer> trustingInstaller,
                                   std::shared_ptr<ScanCoordinator> scanner,
                                   std::weak_ptr<InstallRescanner> rescanner,
                                   std::shared_ptr<Clock> clock, std::filesystem::path preferences)
    : installer_(std::move(installer)),
      trustingInstaller_(std::move(trustingInstaller)),
      scanner_(std::move(scanner)),
      rescanner_(std::move(rescanner)),
      clock_(std::move(clock)),
      preferences_(std::move(preferences)) {}

InstallResult LiveInstallStage::installDirect(const Location& payload, const InstalledApp& app,
                                              const InstallIntent& intent, const Run&) {
    const auto& chosen = intent.trustOverridden ? trustingInstaller_ : installer_;
    if (!chosen) {
        engine_stages::noService("installer");
    }
    return engine_operations::offPool([&] {
        return chosen->install(payload, app, intent.isRollback, intent.acceptedIdentifier,
                               *intent.stop);
    });
}

PrivilegedSwap::BatchReply LiveInstallStage::runPrivileged(
    const std::vector<PrivilegedBatchEntry>& entries, const Run&) {
    Log::engine().error(
        "{} update(s) need administrator rights, and this system has no route to "
        "them yet",
        entries.size());
    throw PrivilegedSwapError::notAuthorized(
        "Quellmark cannot get administrator rights on this system yet");
}

LiveInstallStage::Location LiveInstallStage::backupURL(const InstalledApp& app) {
    if (!installer_) {
        engine_stages::noService("installer");
    }
    return BackupStore(installer_->config()).nextBackupURL(app.id, clock_->now());
}

void LiveInstallStage::noteMutation(const std::set<std::string>& ids, const Run&) {
    if (!scanner_) {
        return;
    }
    scanner_->noteMutation(ids);
    if (const auto held = rescanner_.lock()) {
        held->landed(ids);
    }
}

std::vector<LiveInstallStage::Location> LiveInstallStage::scanLocations() {
    return ScanFolders::list(paths::home(),
                             engine_stages::readPreferences(preferences_).customScanDirectories,
                             StoreDiskApplications::onThisMac());
}

// The privileged installer does not exist here, so no root work runs in it.
bool LiveInstallStage::rootWorkRunsInInstaller() {
    return false;
}

AppFolderReading LiveInstallStage::readFolder(const Location& folder) {
    return app_folder_kind::read(folder);
}

}  // namespace quellmark
