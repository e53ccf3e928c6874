// The controller's state derived from its scan, preferences and update states: what a new
// value of each drops, and the caches the views read many times per redraw.

#include <utility>

#include "QuellmarkCore/controller/ControllerOutcomes.hpp"
#include "QuellmarkCore/controller/ControllerRuns.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/engine/StateSnapshotPacer.hpp"
#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/history/OutsideUpdates.hpp"
#include "QuellmarkCore/history/UpdateHistory.hpp"
#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/install/ReleaseRefusal.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/viewmodels/DigestModel.hpp"
#include "QuellmarkCore/viewmodels/RunReconciliation.hpp"
#include "QuellmarkCore/viewmodels/StoreHeldBack.hpp"
#include "QuellmarkCore/viewmodels/UncoveredList.hpp"

namespace quellmark {

// --- New values ---

void UpdateController::setResult(ScanStore::Shared scan) {
    auto old = result_;
    assignPublished(result_, std::move(scan));
    resultChanged(old);
}

void UpdateController::setPrefs(UpdatePreferences prefs) {
    assignPublished(prefs_, std::move(prefs));
    dropDigest();
    derived_ = {};
    mirrorPreferences();
}

void UpdateController::setUpdateStates(AppUpdateStates states) {
    auto old = updateStates_;
    assignPublished(updateStates_, std::move(states));
    updateStatesChanged(old);
}

void UpdateController::resultChanged(const ScanStore::Shared& old) {
    if (result_) {
        for (const auto& row : result_->statuses) {
            if (row.update) {
                knownUpdates_.insert_or_assign(row.app.id, *row.update);
            }
        }
    }
    forgetRewrittenRows(old);
    carryHomebrewStates(old);
    runningCopyPlaces_.forget();
    dropDigest();
    derived_ = {};
    emptyRunCaches();
    // After the derived values and the run caches are reset, so the outcomes read the new
    // result's rows.
    runs_->reapply();
    prunePicks();
}

void UpdateController::updateStatesChanged(const AppUpdateStates& old) {
    // Progress-only snapshots arrive often during downloads and keep the digest; an equal map
    // still counts as a change.
    if (!StateSnapshotPacer::onlyTransfersMoved(old, updateStates_)) {
        dropDigest();
    }
    outcomes_->noteLanded(old, updateStates_, deps_.clock->now());
    noteInstallsUnderway();
    clearWorkingPicks();
}

void UpdateController::dropDigest() {
    digestCache_.reset();
    ++digestGeneration_;
}

// --- Derived members ---

const std::vector<ScanResult::StoredStatus>& UpdateController::allStatuses() const {
    static const std::vector<ScanResult::StoredStatus> none;
    return result_ ? result_->statuses : none;
}

std::optional<ScanResult::StoredStatus> UpdateController::status(std::string_view id) {
    if (!result_) {
        return std::nullopt;
    }
    if (!derived_.statusIndex) {
        auto& index = derived_.statusIndex.emplace();
        for (std::size_t i = 0; i < result_->statuses.size(); ++i) {
            index.try_emplace(result_->statuses[i].app.id, i);  // the first row wins
        }
    }
    const auto found = derived_.statusIndex->find(id);
    if (found == derived_.statusIndex->end()) {
        return std::nullopt;
    }
    return result_->statuses[found->second];
}

std::set<std::string> UpdateController::settledIDs() const {
    const auto& readings = buildReadings();
    const RunReconciliation::Times landed(outcomes_->landedAt().begin(),
                                          outcomes_->landedAt().end());
    const RunReconciliation::Texts landedBuilds(runs_->landedBuilds().begin(),
                                                runs_->landedBuilds().end());
    return RunReconciliation::settled(
        updateStates_, offeredVersions(), readings.offered, installedVersions(), readings.onDisk,
        result_ ? std::optional<Date>(result_->scannedAt) : std::nullopt, rereadTimes(), landed,
        landedBuilds, readings.offeredAsBuildNumber);
}

const Digest& UpdateController::digest() {
    static const Digest empty;
    if (!result_) {
        return empty;
    }
    if (!digestCache_) {
        const auto settled = settledIDs();
        const DigestModel::Settled settledSet(settled.begin(), settled.end());
        const DigestModel::KnownAttentions known(prefs_.knownAttention.begin(),
                                                 prefs_.knownAttention.end());
        // With the installer's promise of no password every location counts as writable: the
        // installer writes where the person cannot.
        AttentionRules rules;
        if (passwordPromise_.promisesNoPassword()) {
            rules.isWritable = [](const std::filesystem::path&) { return true; };
        }
        digestCache_ = DigestModel::build(
            *result_, prefs_, rules, known, passwordPromise_.promisesNoPassword(),
            passwordPromise_.passwordMayBeAsked(), settledSet, {}, {}, deps_.clock->now());
    }
    return *digestCache_;
}

std::optional<DigestItem> UpdateController::digestItem(std::string_view id) {
    const Digest& current = digest();
    for (const auto* items : {&current.needsAttention, &current.straightforward}) {
        for (const auto& item : *items) {
            if (item.update.app.id == id) {
                return item;
            }
        }
    }
    return std::nullopt;
}

const std::vector<ScanResult::StoredStatus>& UpdateController::ignoredApps() {
    if (!derived_.ignored) {
        auto& ignored = derived_.ignored.emplace();
        for (const auto& row : allStatuses()) {
            if (prefs_.ignores(row.app)) {
                ignored.push_back(row);
            }
        }
    }
    return *derived_.ignored;
}

const std::vector<ScanResult::StoredStatus>& UpdateController::uncoveredApps() {
    if (!derived_.uncovered) {
        std::vector<InstalledApp> apps;
        apps.reserve(allStatuses().size());
        for (const auto& row : allStatuses()) {
            apps.push_back(row.app);
        }
        const auto ignoring = prefs_.ignoredAppIDs(apps);
        derived_.uncovered = UncoveredList::visible(
            allStatuses(), UncoveredList::Ignored(ignoring.begin(), ignoring.end()));
    }
    return *derived_.uncovered;
}

const std::map<UpdateChannel, std::size_t>& UpdateController::sourceCounts() {
    if (!derived_.sourceCounts) {
        derived_.sourceCounts =
            result_ ? DigestModel::sourceCounts(*result_) : std::map<UpdateChannel, std::size_t>();
    }
    return *derived_.sourceCounts;
}

const std::vector<AvailableUpdate>& UpdateController::heldBackForAppleSilicon() {
    const Digest& current = digest();
    if (!heldBackCache_ || heldBackCache_->first != digestGeneration_) {
        const std::int32_t running = PayloadArchitecture::runningNative();
        const Date now = deps_.clock->now();
        std::vector<AvailableUpdate> held;
        for (const auto* items : {&current.needsAttention, &current.straightforward}) {
            for (const auto& item : *items) {
                const AvailableUpdate& update = item.update;
                auto refusal = update.refusal;
                if (!refusal) {
                    const auto stored = prefs_.refusedReleases.find(update.app.id);
                    refusal = update.rememberedRefusal(
                        stored == prefs_.refusedReleases.end()
                            ? std::nullopt
                            : std::optional<RefusedRelease>(stored->second),
                        now);
                }
                if (refusal && holdsBackForAppleSilicon(refusal->refusal, running)) {
                    held.push_back(update);
                }
            }
        }
        heldBackCache_.emplace(digestGeneration_, std::move(held));
    }
    return heldBackCache_->second;
}

const std::vector<ScanResult::StoredStatus>& UpdateController::testFlightApps() {
    if (!derived_.testFlight) {
        derived_.testFlight = TestFlightList::visible(allStatuses());
    }
    return *derived_.testFlight;
}

const LastUpdatedDates& UpdateController::appLastUpdated() {
    if (!derived_.lastUpdated) {
        const auto& records = outcomes_->history([this] {
            const auto& history = env_->services().history;
            return history ? history->records() : std::vector<HistoryRecord>();
        });
        std::vector<InstalledApp> apps;
        apps.reserve(allStatuses().size());
        for (const auto& row : allStatuses()) {
            apps.push_back(row.app);
        }
        derived_.lastUpdated = AppLastUpdated::dates(apps, records, &OutsideUpdates::bundleModified,
                                                     deps_.clock->now());
    }
    return *derived_.lastUpdated;
}

std::vector<ScanResult::StoredStatus> UpdateController::sourceStatuses(
    UpdateChannel channel) const {
    std::vector<ScanResult::StoredStatus> rows;
    for (const auto& row : allStatuses()) {
        if (DigestModel::channel(row) == channel) {
            rows.push_back(row);
        }
    }
    return AppListModel::listed(rows, prefs_, deps_.clock->now());
}

const std::vector<AppListModel::Section>& UpdateController::sections(const SectionsKey& key) {
    for (const auto& [stored, list] : derived_.sections) {
        if (stored == key) {
            return list;
        }
    }
    auto list = result_ ? AppListModel::build(*result_, key.filter, prefs_, key.groupedBySource,
                                              key.groupedByStatus, key.showing,
                                              key.hidingSelfUpdating, deps_.clock->now())
                        : std::vector<AppListModel::Section>();
    if (derived_.sections.size() >= ScanDerived::kMaxSections) {
        derived_.sections.clear();
    }
    derived_.sections.emplace_back(key, std::move(list));
    return derived_.sections.back().second;
}

}  // namespace quellmark
