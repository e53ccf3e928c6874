// Enqueueing: every install action ends here. The batch is split between the engine, the App
// Store lane, Homebrew's review and the batch parked behind the offer to add the privileged
// installer; then the run is recorded and the engine is handed its share. An update left out
// (this program, a refused release) or refused by its lane gets a row state that says why, so
// a press never swallows an update silently.

#include <algorithm>

#include "QuellmarkCore/controller/ControllerPresses.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/homebrew/HomebrewUpdateState.hpp"
#include "QuellmarkCore/models/HomebrewHandoff.hpp"
#include "QuellmarkCore/platform/RunningApplications.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/support/AppIdentity.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/viewmodels/DigestModel.hpp"

namespace quellmark {

namespace {

Log& actionsLog() {
    return Log::category("controller");
}

/// A vendor installer a previous run found necessary for this very version.
bool knownVendorInstaller(const UpdatePreferences& prefs, const AvailableUpdate& update) {
    const auto known = prefs.knownAttention.find(update.app.id);
    return known != prefs.knownAttention.end() &&
           known->second.attention == UpdateAttention::needsVendorInstaller &&
           known->second.version == update.release.latestVersion;
}

}  // namespace

// --- The running copy ---

std::optional<std::filesystem::path> UpdateController::runningBundle() {
    return deps_.runningBundle ? deps_.runningBundle() : running_applications::mainBundle();
}

bool UpdateController::isRunningCopy(const InstalledApp& app) {
    return runningCopyPlaces_.contains(app.path);
}

// --- Enqueueing ---

std::optional<AppUpdateState> UpdateController::dropped(const AvailableUpdate& update) {
    if (isRunningCopy(update.app)) {
        return AppUpdateState::skipped(tr(kOwnUpdateApart));
    }
    if (update.app.id == kBundleIdentifier) {
        return AppUpdateState::skipped(otherCopySentence());
    }
    if (const auto refusal = refusalFor(update)) {
        return AppUpdateState::skipped(refusal->sentence());
    }
    return std::nullopt;
}

std::optional<RefusedRelease> UpdateController::refusalFor(const AvailableUpdate& update) const {
    if (update.refusal) {
        return update.refusal;
    }
    const auto stored = prefs_.refusedReleases.find(update.app.id);
    if (stored == prefs_.refusedReleases.end()) {
        return std::nullopt;
    }
    return update.rememberedRefusal(stored->second, deps_.clock->now());
}

std::string UpdateController::otherCopySentence() {
    if (const auto bundle = runningBundle()) {
        return tr("A second copy of Quellmark. The running one is in ") +
               bundle->parent_path().string();
    }
    return tr("A second copy of Quellmark. Only the copy that is running can update itself");
}

void UpdateController::laneNotAvailable(const AvailableUpdate& update, std::string_view lane) {
    actionsLog().error("{} goes through the {} lane, which this build does not have", update.app.id,
                       lane);
    setLocal(update.app.id,
             AppUpdateState::failed(tr("this install route is not available yet"), false));
}

bool UpdateController::enqueue(const std::vector<AvailableUpdate>& updates, bool forcingQuit,
                               const std::set<std::string>& alongside) {
    // Left out: this program and refused releases, each with its reason on the row.
    std::vector<AvailableUpdate> kept;
    for (const auto& update : updates) {
        if (auto state = dropped(update)) {
            setLocal(update.app.id, std::move(*state));
        } else {
            kept.push_back(update);
        }
    }

    // The App Store lane is not in this build: its rows say so. They still leave the other
    // lanes' waiting batches, as a press through the store does.
    std::vector<std::string> storeIDs;
    std::vector<AvailableUpdate> others;
    for (const auto& update : kept) {
        if (update.channel == UpdateChannel::appStore) {
            storeIDs.push_back(update.app.id);
            laneNotAvailable(update, "App Store");
        } else {
            others.push_back(update);
        }
    }

    const auto packages = homebrewPackages();
    std::vector<AvailableUpdate> throughHomebrew;
    std::vector<AvailableUpdate> direct;
    for (const auto& update : others) {
        (LibraryUpdatePresentation::routesThroughHomebrew(update, packages) ? throughHomebrew
                                                                            : direct)
            .push_back(update);
    }

    const bool offer = !forcingQuit && !direct.empty() && shouldOfferInstaller(direct);

    std::vector<InstallerPromptBatch::HomebrewRow> rows;
    std::vector<std::string> notListed;
    for (const auto& update : throughHomebrew) {
        const auto& id = update.app.id;
        // Pressed again: the earlier refusal is withdrawn before the hand-off is asked anew.
        if (handoffRefusalIDs_.erase(id) > 0) {
            setLocal(id, std::nullopt);
        }
        const auto handoff = LibraryUpdatePresentation::homebrewHandoff(update, packages);
        if (const auto* package = handoff.package()) {
            if (LibraryUpdatePresentation::homebrewHasNothingToInstall(update, packages)) {
                handoffRefusalIDs_.insert(id);
                setLocal(id,
                         AppUpdateState::failed(LibraryUpdatePresentation::homebrewHasNothingReason(
                                                    update.app.displayName()),
                                                false));
            } else {
                rows.push_back({package->id(), update});
            }
        } else if (const auto* refusal = std::get_if<HomebrewHandoffRefusal>(&handoff.value)) {
            handoffRefusalIDs_.insert(id);
            setLocal(id, AppUpdateState::failed(refusal->reason(), false));
        } else {
            notListed.push_back(id);
        }
    }
    if (!notListed.empty() && rows.empty()) {
        assignPublished(presses_->homebrewProblem,
                        std::optional<std::string>(tr(kRefreshHomebrewFirst)));
    }
    // Homebrew does not list these: the row says what to do rather than nothing happening.
    for (const auto& id : notListed) {
        setLocal(id, AppUpdateState::failed(tr(kRefreshHomebrewFirst), false));
    }

    const std::vector<AvailableUpdate> runNow = offer ? std::vector<AvailableUpdate>{} : direct;

    auto lanes = InstallerPromptBatch::pressing(
        {presses_->pendingInstallerPrompt, presses_->deferredHomebrewRows}, direct, rows, storeIDs,
        offer);
    presses_->deferredHomebrewRows = std::move(lanes.homebrew);
    if (lanes.direct != presses_->pendingInstallerPrompt) {
        assignPublished(presses_->pendingInstallerPrompt, std::move(lanes.direct));
    }

    if (offer) {
        if (!alongside.empty()) {
            presses_->deferredHomebrewFormulae = alongside;
        }
    } else {
        reviewHomebrewRows(rows, forcingQuit, alongside);
    }

    // The App Store lane would join the run here; its rows ended above.
    registerRun(runNow);
    if (!runNow.empty()) {
        start(runNow, forcingQuit);
        return true;
    }
    return !rows.empty() || !alongside.empty() || offer;
}

void UpdateController::start(const std::vector<AvailableUpdate>& updates, bool forcingQuit) {
    if (updates.empty()) {
        return;
    }
    std::set<std::string> preferHandoff;
    for (const auto& update : updates) {
        if (knownVendorInstaller(prefs_, update)) {
            preferHandoff.insert(update.app.id);
        }
    }
    const auto policy = forcingQuit ? EnginePolicy::forceQuit() : EnginePolicy::interactive();
    onEngine([updates, policy, preferHandoff](ControllerEngine& engine) {
        engine.enqueue(updates, policy, preferHandoff);
    });
}

bool UpdateController::shouldOfferInstaller(const std::vector<AvailableUpdate>& direct) {
    if (!deps_.installerOfferable) {
        return false;
    }
    if (deps_.userDefaults->boolValue(kInstallerPromptAnswered) || !deps_.installerOfferable() ||
        (deps_.windowVisible && !deps_.windowVisible())) {
        return false;
    }
    // A package opened for the person's review installs in the vendor's installer, never
    // through ours; a vendor installer already known for the version is the vendor's too.
    const AttentionRules rules;
    const bool homebrew = deps_.homebrewInstalled && deps_.homebrewInstalled();
    return std::any_of(direct.begin(), direct.end(), [&](const AvailableUpdate& update) {
        const bool reviews = prefs_.openPackagesForReview && DigestModel::isPackage(update) &&
                             !(homebrew && LibraryUpdatePresentation::routesThroughHomebrew(
                                               update, homebrewPackages()));
        if (reviews) {
            return false;
        }
        switch (rules.attention(update)) {
            case UpdateAttention::needsPassword:
                return true;
            case UpdateAttention::needsVendorInstaller:
                return !knownVendorInstaller(prefs_, update);
            default:
                return false;
        }
    });
}

void UpdateController::reviewHomebrewRows(
    const std::vector<InstallerPromptBatch::HomebrewRow>& rows, bool forcingQuit,
    const std::set<std::string>& alongside) {
    HomebrewReview review;
    for (const auto& row : rows) {
        review.ids.insert(row.packageID);
        if (forcingQuit) {
            review.forcingQuitOf.insert(row.update.app.path.path());
        }
    }
    review.ids.insert(alongside.begin(), alongside.end());
    if (review.ids.empty()) {
        return;
    }
    review.rows = rows;
    review.alongside = alongside;
    if (deps_.reviewHomebrew) {
        deps_.reviewHomebrew(review);
        return;
    }
    for (const auto& row : rows) {
        laneNotAvailable(row.update, "Homebrew");
    }
    if (!alongside.empty()) {
        actionsLog().error(
            "{} Homebrew formulae were to run beside Update All, but this build "
            "has no Homebrew workspace",
            alongside.size());
    }
}

void UpdateController::parkedBatchStarted(const std::vector<AvailableUpdate>& batch) {
    if (!ownUpdateTurn_.isWaiting) {
        return;
    }
    if (!batch.empty()) {
        ownUpdateTurn_.othersRestarted();
    }
    if (ownUpdateTurn_.activityChanged(ownUpdateWaits()) && !anythingActive()) {
        startOwnUpdate();
    }
}

void UpdateController::startOwnUpdate() {
    auto& gate = *deps_.relaunchGate;
    if (gate.silentInstall) {
        gate.silentInstallStarted = true;
        gate.silentInstall();
    } else if (deps_.checkForOwnUpdates) {
        deps_.checkForOwnUpdates();
    }
}

// --- Around a run ---

std::optional<std::string> UpdateController::homebrewRunPackageID(std::string_view id) {
    const auto row = status(id);
    if (!row) {
        return std::nullopt;
    }
    const auto package = HomebrewStatePresentation::homebrewRunPackage(
        row->app, row->update ? &*row->update : nullptr, homebrewPackages());
    // Only a package the Homebrew runner has a state for is carried by a run.
    if (!package || !homebrewStates_.contains(package->id())) {
        return std::nullopt;
    }
    return package->id();
}

OpenApp::Availability UpdateController::openAvailability(std::string_view id) {
    const auto found = updateStates_.find(std::string(id));
    if (found == updateStates_.end()) {
        return OpenApp::Availability::available;
    }
    const bool runByHomebrew = found->second.kind == AppUpdateState::Kind::queued &&
                               !runs_->localStates().contains(found->first) &&
                               homebrewRunPackageID(id).has_value();
    return OpenApp::availability(found->second, diagnosticFor(found->first), runByHomebrew);
}

}  // namespace quellmark
