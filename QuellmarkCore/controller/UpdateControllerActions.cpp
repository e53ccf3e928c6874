// The person's update gestures and the questions the views ask before offering them: the row's
// main action, one update, Update All (with its check first), the selected and ticked rows,
// Force Quit and Update, cancelling one application, the ticks, and what can run now. Every
// gesture ends in `enqueue`; the program's own update is kept apart and waits for the rest.

#include <algorithm>

#include "QuellmarkCore/controller/ControllerOutcomes.hpp"
#include "QuellmarkCore/controller/ControllerPresses.hpp"
#include "QuellmarkCore/controller/ControllerRuns.hpp"
#include "QuellmarkCore/controller/ControllerScans.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/engine/QuitRefusal.hpp"
#include "QuellmarkCore/platform/RunningApplications.hpp"
#include "QuellmarkCore/support/AppIdentity.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/viewmodels/UpdateAllCheck.hpp"

namespace quellmark {

namespace {

/// The name order's memo is emptied before it would hold more than this many lists.
constexpr std::size_t kNameOrderLists = 16;

}  // namespace

bool UpdateController::inFlight(std::string_view id) const {
    const auto found = updateStates_.find(std::string(id));
    return found != updateStates_.end() && found->second.isActive();
}

void UpdateController::setUpdateAllWentAheadWithoutCheck(bool value) {
    if (value != presses_->updateAllWentAheadWithoutCheck) {
        assignPublished(presses_->updateAllWentAheadWithoutCheck, value);
    }
}

void UpdateController::setSelection(std::set<std::string> ids) {
    if (ids != presses_->selection) {
        assignPublished(presses_->selection, std::move(ids));
    }
}

// --- What can run ---

const std::vector<AvailableUpdate>& UpdateController::runnableUpdates() {
    const Digest& current = digest();
    const Presses::RunnableKey key{digestGeneration_};
    if (!presses_->runnableCache || presses_->runnableCache->first != key) {
        // No App Store update installs in place in this build, so none of them is runnable.
        presses_->runnableCache.emplace(
            key, current.runnableUpdates(prefs_.updateAllIncludesMajors, {}));
    }
    return presses_->runnableCache->second;
}

UpdateAllScope UpdateController::updateAllScope() {
    const auto& apps = runnableUpdates();
    if (!prefs_.updateAllIncludesHomebrewPackages || apps.empty()) {
        return UpdateAllScope(apps);
    }
    HomebrewLibraryModel library;
    library.packages = homebrewPackages();
    const bool installed = deps_.homebrewInstalled && deps_.homebrewInstalled();
    return UpdateAllScope(apps, library, prefs_, installed);
}

std::vector<AvailableUpdate> UpdateController::selectedUpdates() {
    std::vector<AvailableUpdate> selected;
    for (auto& update : digest().waitingUpdates()) {
        if (presses_->selection.contains(update.app.id) && !inFlight(update.app.id)) {
            selected.push_back(std::move(update));
        }
    }
    return selected;
}

std::vector<AvailableUpdate> UpdateController::selectedRunnable() {
    std::set<std::string> runnable;
    for (const auto& update : runnableUpdates()) {
        runnable.insert(update.app.id);
    }
    auto selected = selectedUpdates();
    std::erase_if(selected,
                  [&](const AvailableUpdate& update) { return !runnable.contains(update.app.id); });
    return selected;
}

std::vector<AvailableUpdate> UpdateController::pickedRunnable() {
    if (picks_.empty()) {
        return {};
    }
    const auto runnable = runnableUpdates();
    std::set<std::string> runnableIDs;
    for (const auto& update : runnable) {
        runnableIDs.insert(update.app.id);
    }
    std::vector<AvailableUpdate> picked;
    for (const auto& update : runnable) {
        if (picks_.contains(update.app.id) && !pickRefusal(update, runnableIDs, {})) {
            picked.push_back(update);
        }
    }
    return picked;
}

std::optional<UpdatePicks::Refusal> UpdateController::pickRefusal(
    const AvailableUpdate& update, const std::set<std::string>& runnableIDs,
    const std::set<std::string>& settled) {
    const auto& id = update.app.id;
    const auto state = updateStates_.find(id);
    const bool busy = state != updateStates_.end() && !state->second.isTerminal();
    std::optional<UpdatePicks::QuellmarkCopy> copy;
    if (isRunningCopy(update.app)) {
        copy = UpdatePicks::QuellmarkCopy::running;
    } else if (id == kBundleIdentifier) {
        copy = UpdatePicks::QuellmarkCopy::other;
    }
    const auto majors = update.majorNumbers();
    const bool majorHeldBack =
        majors && majors->installed < majors->offered && !prefs_.updateAllIncludesMajors;
    return UpdatePicks::refusal(runnableIDs.contains(id), settled.contains(id), busy, copy,
                                refusalFor(update).has_value(), update.isHeldForReview(),
                                majorHeldBack, update.channel == UpdateChannel::appStore);
}

// --- The presses ---

void UpdateController::runPress(const std::vector<AvailableUpdate>& updates,
                                const std::set<std::string>& alongside) {
    const UpdatePressPlan plan(updates,
                               [this](const AvailableUpdate& u) { return isRunningCopy(u.app); });
    const bool started = enqueue(plan.batch, false, alongside);
    if (!plan.updatesQuellmark) {
        return;
    }
    // The own update waits for what this press started, or for work already under way.
    const bool busy = ownUpdateWaits();
    if (ownUpdateTurn_.covered(started, busy) && !anythingActive()) {
        startOwnUpdate();
    }
}

void UpdateController::pressUpdateAll() {
    auto scope = updateAllScope();
    runPress(scope.apps, scope.formulaIDs());
}

void UpdateController::updateAll() {
    if (presses_->checkingBeforeUpdateAll) {
        return;
    }
    const std::optional<Date> lastCheck =
        result_ ? std::optional<Date>(result_->scannedAt) : std::nullopt;
    if (!UpdateAllCheck::checksFirst(prefs_, lastCheck, scans_->lastScanFailed,
                                     deps_.clock->now())) {
        pressUpdateAll();
        return;
    }
    assignPublished(presses_->checkingBeforeUpdateAll, true);
    setUpdateAllWentAheadWithoutCheck(false);
    // The rescan's end runs on the main queue, and never once the controller is gone.
    rescan(ScanTrigger::beforeUpdateAll, [weak = weak_from_this()] {
        const auto controller = weak.lock();
        if (!controller) {
            return;
        }
        controller->assignPublished(controller->presses_->checkingBeforeUpdateAll, false);
        controller->setUpdateAllWentAheadWithoutCheck(controller->scans_->lastScanFailed);
        controller->pressUpdateAll();
    });
}

void UpdateController::updateSelected(const std::optional<std::set<std::string>>& visibleTo) {
    auto list = selectedRunnable();
    if (visibleTo) {
        std::erase_if(list, [&](const AvailableUpdate& update) {
            return !visibleTo->contains(update.app.id);
        });
    }
    runPress(list, {});
}

void UpdateController::updatePicked() {
    const auto list = pickedRunnable();
    if (list.empty()) {
        return;
    }
    auto picks = picks_;
    for (const auto& update : list) {
        picks.erase(update.app.id);
    }
    assignPublished(picks_, std::move(picks));
    runPress(list, {});
}

void UpdateController::update(const AvailableUpdate& update) {
    if (isRunningCopy(update.app)) {
        if (!anythingActive()) {
            startOwnUpdate();
        }
        return;
    }
    if (update.app.id == kBundleIdentifier) {
        setLocal(update.app.id, AppUpdateState::skipped(otherCopySentence()));
        return;
    }
    enqueue({update}, false, {});
}

void UpdateController::proceed(const AvailableUpdate& update) {
    const auto& id = update.app.id;
    // Microsoft AutoUpdate and the App Store carry these out; a route this desktop lacks ends
    // the row failed, saying so.
    if (update.channel == UpdateChannel::microsoftAutoUpdate) {
        continueMicrosoftUpdate(update);
        return;
    }
    if (update.channel == UpdateChannel::appStore || update.app.hasMASReceipt) {
        continueAppStoreUpdate(update, std::nullopt);
        return;
    }
    const auto state = updateStates_.find(id);
    const auto kind = state != updateStates_.end()
                          ? std::optional<AppUpdateState::Kind>(state->second.kind)
                          : std::nullopt;
    const auto blocking = blocker(update);
    if ((kind == AppUpdateState::Kind::failed && state->second.canOpenInstaller) ||
        blocking == UpdateAttention::needsVendorInstaller) {
        // Opening a vendor installer the engine parked is not in this build.
        laneNotAvailable(update, "vendor installer");
    } else if (kind == AppUpdateState::Kind::waitingOnHandoffApproval) {
        outcomes_->showHandoffPrompt(update);
    } else if (kind == AppUpdateState::Kind::waitingOnIdentifierDecision) {
        outcomes_->showIdentifierReview(update);
    } else if (blocking == UpdateAttention::identityChanged) {
        outcomes_->showIdentityReview(update);
    } else {
        this->update(update);
    }
}

void UpdateController::forceQuitAndUpdate(const AvailableUpdate& update) {
    if (offersForceQuit(update)) {
        enqueue({update}, true, {});
    }
}

void UpdateController::cancel(const std::string& id) {
    if (const auto package = homebrewRunPackageID(id)) {
        if (homebrewStates_.at(*package).isActive()) {
            // Its Homebrew run would cancel it in the Homebrew workspace, which this build has not.
            Log::category("controller")
                .error("{} runs in Homebrew as {}, which cannot be cancelled here", id, *package);
            return;
        }
    }
    onEngine([id](ControllerEngine& engine) { engine.cancel(id); });
}

// --- Ticks ---

void UpdateController::setPicked(const std::string& id, bool on) {
    const auto next = UpdatePicks::setting(id, on, {picks_.begin(), picks_.end()});
    std::set<std::string> picks(next.begin(), next.end());
    if (picks != picks_) {
        assignPublished(picks_, std::move(picks));
    }
}

void UpdateController::togglePicks(const std::vector<std::string>& tickable) {
    const auto next = UpdatePicks::togglingSection({picks_.begin(), picks_.end()}, tickable);
    std::set<std::string> picks(next.begin(), next.end());
    if (picks != picks_) {
        assignPublished(picks_, std::move(picks));
    }
}

std::int64_t UpdateController::selectedBytes() {
    std::int64_t bytes = 0;
    for (const auto& update : selectedUpdates()) {
        bytes += update.release.fileSizeBytes.value_or(0);
    }
    return bytes;
}

std::vector<DigestItem> UpdateController::listOrdered(const std::vector<DigestItem>& items,
                                                      UpdateListOrder by,
                                                      const FirstSeenOffers& firstSeen) {
    const Digest& current = digest();
    if (by.value != UpdateListOrder::name) {
        return by.ordered(items, firstSeen, &current.nameRank);
    }
    if (presses_->nameOrderCache.first != digestGeneration_) {
        presses_->nameOrderCache = {digestGeneration_, {}};
    }
    std::vector<std::string> key;
    key.reserve(items.size());
    for (const auto& item : items) {
        key.push_back(item.update.app.id);
    }
    auto& lists = presses_->nameOrderCache.second;
    if (const auto found = lists.find(key); found != lists.end()) {
        return found->second;
    }
    if (lists.size() >= kNameOrderLists) {
        lists.clear();
    }
    auto ordered = by.ordered(items, firstSeen, &current.nameRank);
    lists.emplace(std::move(key), ordered);
    return ordered;
}

// --- Questions about one update ---

std::optional<UpdateAttention> UpdateController::blocker(const AvailableUpdate& update) const {
    const auto& id = update.app.id;
    if (env_->vendorInstallers().contains(id)) {
        return UpdateAttention::needsVendorInstaller;
    }
    if (outcomes_->identityChanges().contains(id)) {
        return UpdateAttention::identityChanged;
    }
    const auto known = prefs_.knownAttention.find(id);
    if (known != prefs_.knownAttention.end() &&
        known->second.version == update.release.latestVersion &&
        (known->second.attention == UpdateAttention::needsVendorInstaller ||
         known->second.attention == UpdateAttention::identityChanged)) {
        return known->second.attention;
    }
    return std::nullopt;
}

bool UpdateController::handsOffToVendor(const AvailableUpdate& update) const {
    const auto known = prefs_.knownAttention.find(update.app.id);
    return known != prefs_.knownAttention.end() &&
           known->second.attention == UpdateAttention::needsVendorInstaller &&
           known->second.version == update.release.latestVersion;
}

bool UpdateController::offersForceQuit(const AvailableUpdate& update) const {
    const auto& id = update.app.id;
    const auto state = updateStates_.find(id);
    std::vector<std::int32_t> processes;
    if (runningIDs_.contains(id)) {
        for (const auto& app : running_applications::withBundleIdentifier(id)) {
            processes.push_back(static_cast<std::int32_t>(app.pid));
        }
    }
    // No Homebrew run reports a quit refusal in this build.
    return QuitRefusal::offersForceQuit(
        state != updateStates_.end() ? std::optional(state->second) : std::nullopt,
        diagnosticFor(id), std::nullopt, update.release, processes, blocker(update).has_value());
}

// --- The run ---

std::vector<UpdateController::RunningApp> UpdateController::runningApps() {
    std::vector<RunningApp> apps;
    for (auto& [id, state] : runs_->members()) {
        apps.push_back({id, runningAppName(id), std::move(state)});
    }
    return apps;
}

}  // namespace quellmark
