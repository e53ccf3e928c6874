// The session start, once per run: the background checker's memory, the login item, the sharing
// notice, the vendor-installer watches, temporary files and housekeeping, the stored scan, the
// installer notice, the background checker and a rescan of a stale scan.

#include <utility>

#include "QuellmarkCore/controller/ControllerScans.hpp"
#include "QuellmarkCore/controller/UpdateControllerSessionWork.hpp"
#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/environment/AppMigration.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/viewmodels/AppListModel.hpp"

namespace quellmark {

namespace {

/// Temporary files older than a day go at the session start, apart from the daily housekeeping.
constexpr double kSessionSweepSeconds = 86400;

void sessionStepDone(const std::function<void()>& done) {
    if (done) {
        done();
    }
}

}  // namespace

void UpdateController::beginSession(std::function<void()> done) {
    if (scans_->sessionBegun) {
        sessionStepDone(done);
        return;
    }
    scans_->sessionBegun = true;
    const auto& services = deps_.session;
    use(services.seedBackgroundChecker, "The background checker",
        UpdatePreferences::load(preferencesFile_).autoInstallEnabled);
    use(services.reconcileBackgroundPresence, "The login item");
    use(services.discloseSharingIfNeeded, "The coverage-sharing notice");
    resumeVendorInstallerWatches([weak = weak_from_this(), done = std::move(done)]() mutable {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        const auto& later = self->deps_.session;
        if (later.sweepTemporaryFiles) {
            // Nobody waits for the sweep.
            self->offMain<bool>(
                [sweep = later.sweepTemporaryFiles](std::stop_token stop) {
                    sweep(kSessionSweepSeconds, std::move(stop));
                    return true;
                },
                [](UpdateController&, std::optional<bool>) {});
        } else {
            self->unavailable("The sweep of temporary files");
        }
        self->use(later.startDailyHousekeeping, "The daily housekeeping");
        if (later.steamAvailable && later.steamAvailable()) {
            self->use(later.refreshSteam, "The Steam library");
        }
        self->loadCached([weak, done = std::move(done)]() mutable {
            if (const auto again = weak.lock()) {
                again->sessionAfterCache(std::move(done));
            }
        });
    });
}

void UpdateController::sessionAfterCache(std::function<void()> done) {
    auto rest = [done = std::move(done)](UpdateController& self) mutable {
        self.use(self.deps_.session.startBackgroundChecker, "The background checker");
        self.rescanIfStale(kStaleScanSeconds,
                           [weak = self.weak_from_this(), done = std::move(done)] {
                               if (const auto again = weak.lock()) {
                                   again->use(again->deps_.session.refreshSystemUpdates,
                                              "The refresh of system updates", false);
                                   sessionStepDone(done);
                               }
                           });
    };
    // The installer-component notice, only when the launch recorded whether this install
    // returns.
    const auto returning = AppMigration::returningInstall();
    const auto& migration = deps_.session.installerMigration;
    if (!returning || !migration) {
        if (returning) {
            unavailable("The installer-component notice");
        }
        rest(*this);
        return;
    }
    offMain<std::optional<SessionServices::InstallerNotice>>(
        [migration, returning = *returning](std::stop_token stop) {
            return migration(returning, std::move(stop));
        },
        [rest](UpdateController& self,
               std::optional<std::optional<SessionServices::InstallerNotice>> notice) mutable {
            if (notice && *notice && self.scans_->installerMigrationNotice != *notice) {
                self.assignPublished(self.scans_->installerMigrationNotice, *notice);
            }
            rest(self);
        });
}

void UpdateController::loadCached(std::function<void()> done) {
    if (result_ || !deps_.scanning) {
        sessionStepDone(done);
        return;
    }
    std::optional<RunningCopy> running;
    if (deps_.session.runningCopy) {
        running = deps_.session.runningCopy();
    } else {
        unavailable("The running copy's place");
    }
    offMain<std::optional<ScanStore::Restored>>(
        [scanning = deps_.scanning, running](std::stop_token) {
            return scanning->restore(running);
        },
        [done = std::move(done)](
            UpdateController& self,
            std::optional<std::optional<ScanStore::Restored>> restored) mutable {
            if (!restored || !*restored) {
                sessionStepDone(done);
                return;
            }
            const bool moved = (*restored)->runningCopyMoved;
            const bool failed = (*restored)->scan.answeredNothing();
            if (failed != self.scans_->lastScanFailed) {
                self.assignPublished(self.scans_->lastScanFailed, failed);
            }
            // The environment publishes it, and the scan echo shows it.
            self.env_->noteScan(std::move((*restored)->scan));
            const auto weak = self.weak_from_this();
            const auto lastly = [weak, done = std::move(done)] {
                if (const auto again = weak.lock()) {
                    again->use(again->deps_.session.checkEveryAppForBeta,
                               "The beta check of every application");
                    sessionStepDone(done);
                }
            };
            self.refreshIfAppsChangedOnDisk([weak, moved, lastly](bool) {
                const auto again = weak.lock();
                if (!again) {
                    return;
                }
                if (moved) {
                    again->rescan(ScanTrigger::updatedElsewhere, lastly);
                } else {
                    lastly();
                }
            });
        });
}

void UpdateController::resumeVendorInstallerWatches(std::function<void()> done) {
    // The file, not the published settings: what was noted before the last quit.
    auto preferences = UpdatePreferences::load(preferencesFile_);
    const auto resume = [preferences = std::move(preferences), done = std::move(done)](
                            UpdateController& self, const ScanStore::Shared& scan) {
        if (!scan) {
            sessionStepDone(done);
            return;
        }
        std::vector<std::pair<AvailableUpdate, std::optional<std::string>>> watches;
        for (auto& update :
             AppListModel::offeredUpdates(*scan, preferences, self.deps_.clock->now())) {
            const auto known = preferences.knownAttention.find(update.app.id);
            if (known == preferences.knownAttention.end()) {
                continue;
            }
            const auto& attention = known->second;
            if (attention.attention == UpdateAttention::needsVendorInstaller &&
                attention.openedInstaller && attention.version == update.release.latestVersion) {
                watches.emplace_back(std::move(update), attention.bundleMark);
            }
        }
        const auto& watch = self.deps_.session.resumeWatching;
        if (watches.empty() || !watch) {
            if (!watches.empty()) {
                self.unavailable("Watching again for a vendor installer's result");
            }
            sessionStepDone(done);
            return;
        }
        self.offMain<bool>(
            [watch, watches = std::move(watches)](std::stop_token stop) {
                for (const auto& [update, mark] : watches) {
                    watch(update, mark, stop);
                }
                return true;
            },
            [done](UpdateController&, std::optional<bool>) { sessionStepDone(done); });
    };
    if (result_ || !deps_.scanning) {
        resume(*this, result_);
        return;
    }
    offMain<ScanStore::Shared>(
        [scanning = deps_.scanning](std::stop_token) { return scanning->cached(); },
        [resume](UpdateController& self, std::optional<ScanStore::Shared> cached) {
            resume(self, cached ? *cached : nullptr);
        });
}

}  // namespace quellmark
