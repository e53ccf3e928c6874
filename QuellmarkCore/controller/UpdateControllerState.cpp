// What a new result, new preferences and new update states do beyond the digest: forgetting
// what was said about rows a rescan rewrote, carrying the Homebrew runner's states across, the
// run-reconciliation values of the result, the picks kept to what is still offered and not yet
// running, the password promise the digest follows, the coverage-sharing mirror and the
// system-update choices, and the major-versions page kept per digest generation.

#include <utility>

#include "QuellmarkCore/controller/ControllerOutcomes.hpp"
#include "QuellmarkCore/controller/ControllerRuns.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/history/InstallsUnderway.hpp"
#include "QuellmarkCore/platform/RunningApplications.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/preferences/CoverageSharingMirror.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/viewmodels/UpdatePicks.hpp"

namespace quellmark {

namespace {

std::vector<HomebrewPackage> packagesOf(const ScanStore::Shared& scan) {
    if (!scan || !scan->homebrew) {
        return {};
    }
    return scan->homebrew->packages;
}

std::set<std::string> asPlainSet(const UpdatePicks::Picks& picks) {
    return {picks.begin(), picks.end()};
}

}  // namespace

std::vector<HomebrewPackage> UpdateController::homebrewPackages() const {
    return packagesOf(result_);
}

Url UpdateController::runningCopyTarget() {
    if (const auto bundle = running_applications::mainBundle()) {
        return Url::fileUrl(*bundle);
    }
    // Run from no bundle (a test, a build tree): the executable stands for the copy.
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return Url::fileUrl(error ? std::filesystem::path("/") : executable);
}

PasswordPromise UpdateController::passwordPromiseNow() const {
    // No privileged installer takes batches here, so it is never ready and was never heard.
    return PasswordPromise::current(/*helperReady=*/false, InstallerHearing::notAsked);
}

// --- Published setters ---

void UpdateController::setHomebrewStates(HomebrewUpdateStates states) {
    if (states != homebrewStates_) {
        announceChange();
        homebrewStates_ = std::move(states);
    }
}

void UpdateController::setPicks(std::set<std::string> picks) {
    if (picks != picks_) {
        announceChange();
        picks_ = std::move(picks);
    }
}

void UpdateController::setRescanNotes(std::map<std::string, std::string, std::less<>> notes) {
    if (notes != rescanNotes_) {
        announceChange();
        rescanNotes_ = std::move(notes);
    }
}

void UpdateController::setPasswordPromise(PasswordPromise promise) {
    if (!(promise == passwordPromise_)) {
        announceChange();
        passwordPromise_ = promise;
    }
    dropDigest();
}

void UpdateController::setHistoryNarrowing(HistoryNarrowing narrowing) {
    if (narrowing != historyNarrowing_) {
        announceChange();
        historyNarrowing_ = narrowing;
    }
}

// --- A new result ---

void UpdateController::forgetRewrittenRows(const ScanStore::Shared& old) {
    if (handoffRefusalIDs_.empty() && rescanNotes_.empty()) {
        return;
    }
    // Rows rewritten within one pass (same scan date and inventory) lose only their own notes;
    // anything else, no result included, forgets them all.
    std::optional<std::set<std::string>> rewritten;
    if (result_ && old) {
        rewritten = result_->rowsRewritten(std::optional<ScanResult>(*old));
    }
    const auto forgets = [&](const std::string& id) {
        return !rewritten || rewritten->contains(id);
    };

    std::vector<std::string> refused;
    for (const auto& id : handoffRefusalIDs_) {
        if (forgets(id)) {
            refused.push_back(id);
        }
    }
    for (const auto& id : refused) {
        runs_->forgetLocal(id);
        handoffRefusalIDs_.erase(id);
    }

    if (!rescanNotes_.empty()) {
        auto notes = rescanNotes_;
        std::erase_if(notes, [&](const auto& entry) { return forgets(entry.first); });
        setRescanNotes(std::move(notes));
    }
}

void UpdateController::carryHomebrewStates(const ScanStore::Shared& old) {
    if (homebrewStates_.empty()) {
        return;
    }
    setHomebrewStates(HomebrewStatePresentation::homebrewStates(homebrewStates_, packagesOf(old),
                                                                packagesOf(result_)));
}

void UpdateController::emptyRunCaches() {
    offeredVersionsCache_.reset();
    installedVersionsCache_.reset();
    buildReadingsCache_.reset();
    rereadTimesCache_.reset();
}

void UpdateController::prunePicks() {
    if (picks_.empty()) {
        return;
    }
    UpdatePicks::Picks offered;
    for (const auto& update : digest().waitingUpdates()) {
        offered.insert(update.app.id);
    }
    setPicks(
        asPlainSet(UpdatePicks::pruned(UpdatePicks::Picks(picks_.begin(), picks_.end()), offered)));
}

// --- New update states ---

void UpdateController::noteInstallsUnderway() {
    const auto& underway = env_->services().installsUnderway;
    if (!underway) {
        return;
    }
    AppUpdateStates runs = runs_->localStates();  // the local state wins where both hold an id
    runs.insert(runs_->engineStates().begin(), runs_->engineStates().end());
    underway->update(std::move(runs));
}

void UpdateController::clearWorkingPicks() {
    if (picks_.empty()) {
        return;
    }
    UpdatePicks::Picks working;
    for (const auto& [id, state] : updateStates_) {
        if (!state.isTerminal()) {
            working.insert(id);
        }
    }
    setPicks(asPlainSet(
        UpdatePicks::clearing(UpdatePicks::Picks(picks_.begin(), picks_.end()), working)));
}

// --- New preferences ---

void UpdateController::mirrorPreferences() {
    CoverageSharingMirror::record(prefs_, *deps_.userDefaults);
    // What the change asks of the system-update checks is acted on once those checks are here.
    (void)appliedSystemUpdateChoices_.apply(SystemUpdateChoices::of(prefs_));
}

// --- Run reconciliation over the result ---

const RunReconciliation::Texts& UpdateController::offeredVersions() const {
    if (!offeredVersionsCache_) {
        auto& offered = offeredVersionsCache_.emplace();
        for (const auto& row : allStatuses()) {
            if (row.update) {
                offered.try_emplace(row.app.id, row.update->release.latestVersion);
            }
        }
    }
    return *offeredVersionsCache_;
}

const RunReconciliation::Texts& UpdateController::installedVersions() const {
    if (!installedVersionsCache_) {
        auto& installed = installedVersionsCache_.emplace();
        for (const auto& row : allStatuses()) {
            installed.try_emplace(row.app.id, row.app.shortVersion);
        }
    }
    return *installedVersionsCache_;
}

const RunReconciliation::BuildReadings& UpdateController::buildReadings() const {
    if (!buildReadingsCache_) {
        buildReadingsCache_ = RunReconciliation::buildReadings(result_.get());
    }
    return *buildReadingsCache_;
}

const RunReconciliation::Times& UpdateController::rereadTimes() const {
    if (!rereadTimesCache_) {
        rereadTimesCache_ = result_ ? result_->rereadTimes() : RunReconciliation::Times();
    }
    return *rereadTimesCache_;
}

std::optional<AppUpdateState> UpdateController::stateFor(std::string_view id) const {
    const std::string key(id);
    const auto find = [&](const auto& map) {
        const auto found = map.find(key);
        return found == map.end() ? std::nullopt : std::optional(found->second);
    };
    const auto& readings = buildReadings();
    RunReconciliation::RowReading reading;
    reading.offering = find(offeredVersions());
    reading.offeredBuild = find(readings.offered);
    reading.onDisk = find(installedVersions());
    reading.onDiskBuild = find(readings.onDisk);
    reading.readAt = RunReconciliation::readingTime(
        id, result_ ? std::optional<Date>(result_->scannedAt) : std::nullopt, rereadTimes());
    reading.landedAt = find(outcomes_->landedAt());
    reading.landedBuild = find(runs_->landedBuilds());
    reading.bundleID = key;
    reading.offerIsBuildNumber = readings.offeredAsBuildNumber.contains(key);
    return RunReconciliation::rowState(find(updateStates_), reading);
}

// --- The major-versions page ---

const MajorVersionsPage& UpdateController::majorVersionsPage() {
    const Digest& current = digest();
    if (!majorVersionsCache_ || majorVersionsCache_->first != digestGeneration_) {
        majorVersionsCache_.emplace(
            digestGeneration_,
            MajorVersionsPage(current, allStatuses(), prefs_, deps_.clock->now()));
    }
    return majorVersionsCache_->second;
}

}  // namespace quellmark
