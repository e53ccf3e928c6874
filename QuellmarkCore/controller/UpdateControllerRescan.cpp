// The controller's rescans: the full one with what follows it, the changed applications, one
// application, and the look for updates that landed outside the program. A result never replaces
// a newer one: the full and changed rescans compare revisions, a single rescan the scan date it
// started from.

#include <chrono>
#include <utility>

#include "QuellmarkCore/controller/ControllerScans.hpp"
#include "QuellmarkCore/controller/UpdateControllerSessionWork.hpp"
#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/viewmodels/AppListModel.hpp"
#include "QuellmarkCore/viewmodels/ScanEcho.hpp"

namespace quellmark {

namespace {

void finish(const std::function<void()>& done) {
    if (done) {
        done();
    }
}

using RowIDs = std::vector<std::string>;

/// The rows of `scan` whose id is in `ids`, in order, as a result of their own: the scan's date,
/// no Homebrew, revision 0. What the preference sweeps look at.
ScanResult rowsOnly(const ScanResult& scan, const std::set<std::string>& ids) {
    ScanResult rows;
    rows.scannedAt = scan.scannedAt;
    for (const auto& row : scan.statuses) {
        if (ids.contains(row.app.id)) {
            rows.statuses.push_back(row);
        }
    }
    return rows;
}

}  // namespace

void UpdateController::unavailable(const char* what) {
    if (scans_->unavailableLogged.insert(what).second) {
        sessionLog().info("{} is not available here yet; that step is left out", what);
    }
}

void UpdateController::reloadPrefs() {
    auto loaded = readPrefs();
    if (!(loaded == prefs_)) {
        setPrefs(std::move(loaded));
    }
}

bool UpdateController::putBackOwnUpdaters(const ScanResult& scan) {
    const auto& putBack = deps_.session.putBackOwnUpdaters;
    if (!putBack) {
        unavailable("Putting applications' own updaters back");
        return false;
    }
    return !putBack(scan).empty();
}

std::function<void()> UpdateController::forgetCatalogueAgeFor(ScanTrigger trigger) {
    if (!forgetsHomebrewCatalogueAge(trigger)) {
        return {};
    }
    if (!deps_.session.forgetCatalogueAge) {
        unavailable("Forgetting the Homebrew catalogue's age");
        return {};
    }
    return deps_.session.forgetCatalogueAge;
}

// --- The full rescan ---

void UpdateController::rescan(ScanTrigger trigger, std::function<void()> done) {
    if (!deps_.scanning) {
        sessionLog().error("a rescan was asked for, but there is no scanner");
        finish(done);
        return;
    }
    // Whether installs may ask for the password is read again; that drops the digest too.
    setPasswordPromise(passwordPromiseNow());
    reloadPrefs();
    env_->configureScanner(prefs_);
    if (scans_->fullRescansAsking++ == 0) {
        assignPublished(scanning_, true);
    }
    offMain<ScanResult>(
        [scanning = deps_.scanning, trigger,
         forget = forgetCatalogueAgeFor(trigger)](std::stop_token stop) {
            if (trigger == ScanTrigger::sourcesChanged) {
                scanning->noteSourcesChanged();
            }
            if (forget) {
                forget();
            }
            return scanning->refresh(trigger, std::move(stop));
        },
        [trigger, done = std::move(done)](UpdateController& self,
                                          std::optional<ScanResult> scan) mutable {
            // Overlapping rescans: the scan runs until the last of them has its answer.
            if (--self.scans_->fullRescansAsking == 0) {
                self.assignPublished(self.scanning_, false);
            }
            if (!scan) {
                // The pass failed outright: that is a failed scan, not a quiet success, so the
                // next look rescans and Update All does not take it for a fresh check.
                if (!self.scans_->lastScanFailed) {
                    self.assignPublished(self.scans_->lastScanFailed, true);
                }
                finish(done);
                return;
            }
            self.fullRescanAnswered(trigger, std::move(*scan), std::move(done));
        });
}

void UpdateController::fullRescanAnswered(ScanTrigger trigger, ScanResult scan,
                                          std::function<void()> done) {
    const bool failed = scan.answeredNothing();
    if (failed != scans_->lastScanFailed) {
        assignPublished(scans_->lastScanFailed, failed);
    }
    if (failed && result_) {
        // Nobody answered (the network is likely down): what is on screen stays.
        finish(done);
        return;
    }
    auto fresh = std::make_shared<const ScanResult>(std::move(scan));
    auto shown = [trigger, fresh, done = std::move(done)](UpdateController& self,
                                                          const RowIDs& swept) mutable {
        if (!swept.empty()) {
            self.reloadPrefs();
        }
        // A single-application rescan that landed meanwhile raised the revision: keep it.
        ScanStore::Shared chosen =
            self.result_ && self.result_->revision > fresh->revision ? self.result_ : fresh;
        self.fullRescanShown(trigger, std::move(chosen), std::move(done));
    };
    if (!deps_.session.sweepInstalledBuilds) {
        unavailable("The sweep of stored refusals after a scan");
        shown(*this, RowIDs{});
        return;
    }
    offMain<RowIDs>(
        [sweep = deps_.session.sweepInstalledBuilds, fresh](std::stop_token stop) {
            return sweep(*fresh, std::move(stop));
        },
        [shown = std::move(shown)](UpdateController& self, std::optional<RowIDs> swept) mutable {
            shown(self, swept.value_or(RowIDs{}));
        });
}

void UpdateController::fullRescanShown(ScanTrigger trigger, ScanStore::Shared chosen,
                                       std::function<void()> done) {
    if (ScanEcho::forward(*chosen, result_.get())) {
        setResult(std::move(chosen));
    }
    setPasswordPromise(passwordPromiseNow());
    const auto& services = deps_.session;
    if (putBackOwnUpdaters(*result_)) {
        reloadPrefs();
    }
    ++scans_->betaGeneration;
    ++scans_->historyGeneration;
    use(services.forgetVersionFacts, "Forgetting version histories and betas",
        std::optional<std::string>());
    use(services.checkEveryAppForBeta, "The beta check of every application");
    env_->noteScan(result_);
    if (services.steamAvailable && services.steamAvailable()) {
        use(services.refreshSteam, "The Steam library");
    }
    use(services.refreshLibraries, "The library pages' refresh", asksGitHubAfresh(trigger));
    use(services.refreshSystemUpdates, "The refresh of system updates",
        forcesSoftwareUpdate(trigger));
    if (startsAutomaticRun(trigger, prefs_.autoInstallEnabled)) {
        use(services.runAutomaticUpdates, "The automatic run after a check", *result_, prefs_);
    }
    use(services.askRequestStates, "The coverage requests' states", *result_);
    use(services.shareCoverage, "Sharing coverage", *result_);
    finish(done);
}

void UpdateController::rescanIfStale(double maxAgeSeconds, std::function<void()> done) {
    const bool stale = [&] {
        if (!result_ || scans_->lastScanFailed) {
            return true;
        }
        const std::chrono::duration<double> age = deps_.clock->now() - result_->scannedAt;
        return age.count() >= maxAgeSeconds;
    }();
    if (stale) {
        rescan(ScanTrigger::stale, std::move(done));
    } else {
        finish(done);
    }
}

// --- The changed applications ---

void UpdateController::rescanChanged(ScanTrigger trigger, std::set<std::string> named,
                                     std::function<void()> done) {
    if (!deps_.scanning) {
        sessionLog().error(
            "a rescan of changed applications was asked for, but there is no "
            "scanner");
        finish(done);
        return;
    }
    reloadPrefs();
    env_->configureScanner(prefs_);
    offMain<ScanResult>(
        [scanning = deps_.scanning, named = std::move(named),
         forget = forgetCatalogueAgeFor(trigger)](std::stop_token stop) {
            return scanning->refreshChanged(named, forget, std::move(stop));
        },
        [trigger, done = std::move(done)](UpdateController& self,
                                          std::optional<ScanResult> fresh) mutable {
            if (!fresh || (self.result_ && fresh->revision < self.result_->revision)) {
                finish(done);
                return;
            }
            std::set<std::string> differing;
            if (self.result_) {
                differing = self.result_->rowsDiffering(*fresh);
            } else {
                for (const auto& row : fresh->statuses) {
                    differing.insert(row.app.id);
                }
            }
            if (differing.empty() && self.result_ && *self.result_ == *fresh) {
                finish(done);
                return;
            }
            auto changedRows = rowsOnly(*fresh, differing);
            if (!self.deps_.session.sweepInstalledBuilds) {
                self.unavailable("The sweep of stored refusals after a scan");
                self.changedRescanSwept(trigger, std::move(*fresh), std::move(differing),
                                        std::move(changedRows), std::move(done));
                return;
            }
            auto rows = std::make_shared<const ScanResult>(std::move(changedRows));
            self.offMain<RowIDs>(
                [sweep = self.deps_.session.sweepInstalledBuilds, rows](std::stop_token stop) {
                    return sweep(*rows, std::move(stop));
                },
                [trigger, rows, fresh = std::move(*fresh), differing = std::move(differing),
                 done = std::move(done)](UpdateController& again,
                                         std::optional<RowIDs> swept) mutable {
                    if (swept && !swept->empty()) {
                        again.reloadPrefs();
                    }
                    again.changedRescanSwept(trigger, std::move(fresh), std::move(differing), *rows,
                                             std::move(done));
                });
        });
}

void UpdateController::changedRescanSwept(ScanTrigger trigger, ScanResult fresh,
                                          std::set<std::string> differing, ScanResult changedRows,
                                          std::function<void()> done) {
    const auto& services = deps_.session;
    if (putBackOwnUpdaters(changedRows)) {
        reloadPrefs();
    }
    // A newer scan was published during the sweeps.
    if (result_ && fresh.revision < result_->revision) {
        finish(done);
        return;
    }
    setResult(std::make_shared<const ScanResult>(std::move(fresh)));
    refreshCounts();
    setPasswordPromise(passwordPromiseNow());
    for (const auto& id : differing) {
        ++scans_->historyGeneration;
        use(services.forgetVersionFacts, "Forgetting version histories and betas",
            std::optional<std::string>(id));
    }
    for (const auto& row : changedRows.statuses) {
        use(services.checkForBeta, "The beta check of one application", row);
    }
    if (services.steamAvailable && services.steamAvailable()) {
        use(services.refreshSteam, "The Steam library");
    }
    use(services.refreshSystemUpdates, "The refresh of system updates",
        forcesSoftwareUpdate(trigger));
    finish(done);
}

// --- One application ---

SingleAppRescan::Availability UpdateController::rescanAvailability(const InstalledApp& app) const {
    return SingleAppRescan::availability(isRunning(app.id), scanning_,
                                         scans_->rescanningApps.contains(app.id));
}

std::optional<SingleAppRescan::RowLine> UpdateController::rescanLine(std::string_view id) const {
    const auto note = rescanNotes_.find(id);
    return SingleAppRescan::rowLine(
        scans_->rescanningApps.contains(std::string(id)),
        note == rescanNotes_.end() ? std::nullopt : std::optional<std::string>(note->second),
        isRunning(id));
}

void UpdateController::rescanApp(const InstalledApp& app) {
    if (rescanAvailability(app) != SingleAppRescan::Availability::available) {
        return;
    }
    willChange_.emit();
    scans_->rescanningApps.insert(app.id);
    rescanNotes_.erase(app.id);
    if (!deps_.scanning) {
        sessionLog().error("a rescan of one application was asked for, but there is no scanner");
        singleRescanAnswered(app, std::nullopt, std::nullopt);
        return;
    }
    env_->configureScanner(prefs_);
    std::optional<Date> startedFrom;
    if (result_) {
        startedFrom = result_->scannedAt;
    }
    offMain<SingleAppRescan::Outcome>(
        [scanning = deps_.scanning, app, forget = forgetCatalogueAgeFor(ScanTrigger::personAsked)](
            std::stop_token stop) { return scanning->rescan(app, forget, std::move(stop)); },
        [app, startedFrom](UpdateController& self,
                           std::optional<SingleAppRescan::Outcome> outcome) {
            self.singleRescanAnswered(app, startedFrom, std::move(outcome));
        });
}

void UpdateController::singleRescanAnswered(const InstalledApp& app,
                                            std::optional<Date> startedFrom,
                                            std::optional<SingleAppRescan::Outcome> outcome) {
    const std::string id = app.id;
    const auto leave = [this, &id] {
        willChange_.emit();
        scans_->rescanningApps.erase(id);
    };
    // Another scan was published meanwhile (or none is left): this answer is older than it.
    const bool samebasis = result_ && startedFrom && result_->scannedAt == *startedFrom;
    if (!outcome || !samebasis) {
        leave();
        return;
    }
    if (const auto* unanswered =
            std::get_if<SingleAppRescan::Outcome::Unanswered>(&outcome->value)) {
        willChange_.emit();
        rescanNotes_.insert_or_assign(
            id, SingleAppRescan::unansweredNote(unanswered->row, &AppListModel::failureSubtitle));
        leave();
        return;
    }
    if (std::holds_alternative<SingleAppRescan::Outcome::Superseded>(outcome->value)) {
        leave();
        return;
    }
    setResult(std::make_shared<const ScanResult>(result_->applying(*outcome)));
    refreshCounts();
    ++scans_->historyGeneration;
    const auto& services = deps_.session;
    use(services.forgetVersionFacts, "Forgetting version histories and betas",
        std::optional<std::string>(id));
    const auto* replaced = std::get_if<SingleAppRescan::Outcome::Replaced>(&outcome->value);
    if (!replaced) {
        leave();
        return;
    }
    auto oneRow = std::make_shared<ScanResult>();
    oneRow->scannedAt = result_->scannedAt;
    oneRow->statuses.push_back(replaced->row);
    const auto afterSweep = [id](UpdateController& self, const ScanResult& row,
                                 const RowIDs& swept) {
        if (!swept.empty()) {
            self.reloadPrefs();
            self.refreshCounts();
        }
        if (self.putBackOwnUpdaters(row)) {
            self.reloadPrefs();
        }
        if (const auto status = self.status(id)) {
            self.use(self.deps_.session.checkForBeta, "The beta check of one application", *status);
        }
        self.willChange_.emit();
        self.scans_->rescanningApps.erase(id);
    };
    if (!services.sweepInstalledBuilds) {
        unavailable("The sweep of stored refusals after a scan");
        afterSweep(*this, *oneRow, {});
        return;
    }
    offMain<RowIDs>([sweep = services.sweepInstalledBuilds,
                     oneRow](std::stop_token stop) { return sweep(*oneRow, std::move(stop)); },
                    [afterSweep, oneRow](UpdateController& self, std::optional<RowIDs> swept) {
                        afterSweep(self, *oneRow, swept.value_or(RowIDs{}));
                    });
}

// --- Updates found on disk ---

void UpdateController::refreshIfAppsChangedOnDisk(std::function<void(bool)> done) {
    const auto answer = [&done](bool rescanned) {
        if (done) {
            done(rescanned);
        }
    };
    const auto& services = deps_.session;
    const bool homebrewBusy = services.homebrewBusy && services.homebrewBusy();
    if (scanning_ || homebrewBusy || !result_) {
        answer(false);
        return;
    }
    bool offers = false;
    for (const auto& row : result_->statuses) {
        offers = offers || row.kind == ScanResult::StoredStatus::Kind::updateAvailable;
    }
    if (!offers) {
        answer(false);
        return;
    }
    if (!services.detectElsewhere) {
        unavailable("The look for updates made outside Quellmark");
        answer(false);
        return;
    }
    offMain<ElsewhereUpdates::Detection>(
        [detect = services.detectElsewhere, scan = result_,
         states = updateStates_](std::stop_token stop) { return detect(*scan, states, stop); },
        [done = std::move(done)](UpdateController& self,
                                 std::optional<ElsewhereUpdates::Detection> detection) mutable {
            if (!detection || !detection->needsRescan()) {
                if (done) {
                    done(false);
                }
                return;
            }
            self.elsewhereDetected(std::move(*detection), std::move(done));
        });
}

void UpdateController::elsewhereDetected(ElsewhereUpdates::Detection detection,
                                         std::function<void(bool)> done) {
    const auto rescanned = [done = std::move(done)] {
        if (done) {
            done(true);
        }
    };
    if (detection.moved.empty()) {
        rescanChanged(ScanTrigger::updatedElsewhere, {}, rescanned);
        return;
    }
    const auto& moved = detection.moved;
    const auto& services = deps_.session;
    if (result_ && services.recordingElsewhere) {
        auto recorded = services.recordingElsewhere(*result_, moved);
        if (!(recorded == *result_)) {
            setResult(std::make_shared<const ScanResult>(std::move(recorded)));
            refreshCounts();
        }
    } else {
        unavailable("Recording updates made outside Quellmark");
    }
    std::set<std::string> movedIDs;
    for (const auto& move : moved) {
        movedIDs.insert(move.status.app.id);
    }
    // The stored scan records them too; the changed rescan then starts from the record.
    offMain<bool>(
        [scanning = deps_.scanning, moved](std::stop_token) {
            if (scanning) {
                scanning->recordElsewhereUpdates(moved);
            }
            return true;
        },
        [moved, movedIDs = std::move(movedIDs), rescanned = std::move(rescanned)](
            UpdateController& self, std::optional<bool>) mutable {
            std::vector<ElsewhereUpdates::Move> announced;
            if (const auto& announce = self.deps_.session.announcedElsewhere) {
                announced = announce(moved, self.prefs_);
            } else {
                self.unavailable("The announcement of updates made outside Quellmark");
            }
            if (!announced.empty()) {
                std::vector<std::string> names;
                auto landed = self.scans_->updatedElsewhereLanded;
                for (const auto& move : announced) {
                    names.push_back(move.status.app.displayName());
                    landed.insert_or_assign(move.status.app.id, move.onDisk.shortVersion + " (" +
                                                                    move.onDisk.buildVersion + ")");
                }
                self.willChange_.emit();
                self.scans_->updatedElsewhere = std::move(names);
                self.scans_->updatedElsewhereLanded = std::move(landed);
            }
            self.rescanChanged(ScanTrigger::updatedElsewhere, std::move(movedIDs), rescanned);
        });
}

// --- The command's help ---

std::string UpdateController::checkForUpdatesHelp() const {
    if (prefs_.autoInstallEnabled) {
        return tr(
            "Rescan /Applications, ~/Applications and your additional scan folders, check "
            "for updates, then install what automatic updates would (Cmd R). Excluded "
            "folders are skipped.");
    }
    return tr(
        "Rescan /Applications, ~/Applications and your additional scan folders, then check "
        "for updates (Cmd R). Excluded folders are skipped.");
}

}  // namespace quellmark
