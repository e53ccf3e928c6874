// What becomes of the engine's states once applied: every ended update lands once in the history,
// a pin stepped over once is settled, a remembered block is forgotten, and the states that wait
// for the person's decision become the prompts the views show.

#include <algorithm>
#include <exception>
#include <utility>

#include "QuellmarkCore/controller/ControllerOutcomes.hpp"
#include "QuellmarkCore/controller/ControllerRuns.hpp"
#include "QuellmarkCore/controller/OutcomeRecorder.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/history/UpdateHistory.hpp"
#include "QuellmarkCore/preferences/PreferenceWriter.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"

namespace quellmark {

namespace {

using Kind = AppUpdateState::Kind;

std::string answeredKey(const std::string& id, const std::string& from, const std::string& to) {
    return id + "|" + from + "|" + to;
}

std::string orOffered(const std::string& version, const AvailableUpdate& update) {
    return version.empty() ? update.release.latestVersion : version;
}

}  // namespace

void UpdateController::recordTerminalHistory(const AppUpdateStates& states) {
    bool appended = false;
    for (const auto& entry : states) {
        // Named references, not a structured binding: lambdas below capture them.
        const auto& id = entry.first;
        const auto& state = entry.second;
        if (state.kind == Kind::waitingOnDecision) {
            registerIdentityChange(id, state);
        }
        const auto recorded = outcomes_->recordedStates.find(id);
        if (recorded != outcomes_->recordedStates.end() && recorded->second == state) {
            continue;
        }
        outcomes_->recordedStates.insert_or_assign(id, state);
        if (state.kind == Kind::waitingOnIdentifierDecision ||
            state.kind == Kind::waitingOnHandoffApproval) {
            raisePrompt(id, state);
        }
        if (!state.isTerminal()) {
            continue;
        }

        // An update installed once past its pin moves the pin to what landed.
        if (const auto once = outcomes_->updatesOnce.find(id);
            once != outcomes_->updatesOnce.end()) {
            const AvailableUpdate stepped = once->second;
            outcomes_->updatesOnce.erase(once);
            if (state.kind == Kind::installed) {
                savePrefs([stepped, landed = state.version](UpdatePreferences& p) {
                    p.settleUpdateOnce(stepped, landed);
                });
                refreshCounts();
            }
        }

        const auto update = updateFor(id);
        if (!update || state.kind == Kind::cancelled) {
            continue;
        }
        const InstalledApp& app = update->app;
        const auto landedBuild = [&]() -> std::optional<std::string_view> {
            const auto found = runs_->landedBuilds().find(id);
            return found == runs_->landedBuilds().end()
                       ? std::nullopt
                       : std::optional<std::string_view>(found->second);
        };

        HistoryRecord::Outcome outcome;
        std::string toVersion;
        std::optional<bool> verified;
        std::optional<UpdateRunDiagnostic> recordedDiagnostic;
        std::optional<AvailableUpdate::Transition> shown;
        switch (state.kind) {
            case Kind::skipped:
                outcome = HistoryRecord::Outcome::skipped(state.reason);
                toVersion =
                    app.shortVersion.empty() ? update->release.latestVersion : app.shortVersion;
                break;
            case Kind::failed:
                outcome = HistoryRecord::Outcome::failed(state.reason);
                toVersion = update->release.latestVersion;
                recordedDiagnostic = diagnosticFor(id);
                break;
            case Kind::installedUnchanged:
            case Kind::installed:
                forgetBlocked(id);
                if (state.kind == Kind::installed && outcomes_->identityChanges.contains(id)) {
                    willChange_.emit();
                    outcomes_->identityChanges.erase(id);
                }
                outcome = HistoryRecord::Outcome::installed();
                toVersion = orOffered(state.version, *update);
                verified = state.kind == Kind::installed && state.verified;
                recordedDiagnostic = diagnosticFor(id);
                shown = update->shownHistoryVersions(state.version, landedBuild());
                break;
            default:
                continue;
        }

        const auto startedBy = runs_->runStarts().find(id);
        const auto fetched = fetchedNotes_.find(
            ReleaseNotesKey{id, update->release.latestVersion, update->release.buildVersion});
        // The developer's release-notes page is not worked out yet.
        appendHistory(HistoryRecord({
            .bundleID = update->app.id,
            .appName = app.displayName(),
            .fromVersion = app.shortVersion,
            .toVersion = std::move(toVersion),
            .date = deps_.clock->now(),
            .outcome = std::move(outcome),
            .channel = update->channel,
            .verified = verified,
            .diagnostic = std::move(recordedDiagnostic),
            .releaseNotesURL = update->release.releaseNotesURL,
            .releaseNotesText = HistoryRecord::notesToKeep(
                *update,
                fetched == fetchedNotes_.end() ? std::nullopt : std::optional(fetched->second)),
            .offeredVersion = update->release.latestVersion,
            .offeredBuild = update->release.buildVersion,
            .shownFromVersion = shown ? std::optional(shown->from) : std::nullopt,
            .shownToVersion = shown ? std::optional(shown->to) : std::nullopt,
            .startedBy = startedBy == runs_->runStarts().end() ? std::nullopt
                                                               : std::optional(startedBy->second),
        }));
        appended = true;

        if (state.kind == Kind::installed && update->channel == UpdateChannel::homebrew) {
            refreshHomebrewAfterInstall();
        }
    }
    if (appended) {
        refreshCounts();
    }
}

void UpdateController::appendHistory(HistoryRecord record) {
    // Written off the main thread with whatever else ended meanwhile; a record that could not
    // be written is kept and written before the next one, so neither the outcome nor its undo is
    // lost while the folder cannot be written.
    outcomes_->outcomeRecorder->record(std::move(record));
}

void UpdateController::historyWritten(bool failed) {
    if (failed) {
        setStorageError(std::string(kHistoryNotSaved));
    } else if (storageError_ == kHistoryNotSaved) {
        setStorageError(std::nullopt);
    }
    outcomes_->historyCache.reset();
    derived_.lastUpdated.reset();
    announceChange();
    // The engine writes the settings as an update ends: read them again once per batch, through
    // the file's writer, so the read comes after every write handed to it before.
    prefsWriter_->reread([weak = weak_from_this(),
                          queue = deps_.mainQueue](const PreferenceWriter::Outcome& outcome) {
        queue->post([weak, record = outcome.record]() mutable {
            if (const auto controller = weak.lock()) {
                controller->prefsReread(std::move(record));
            }
        });
    });
}

void UpdateController::prefsReread(UpdatePreferences read) {
    for (const auto& [sequence, change] : unconfirmedChanges_) {
        change(read);
    }
    if (read != prefs_) {
        setPrefs(std::move(read));
    }
    refreshCounts();
}

void UpdateController::forgetBlocked(const std::string& id) {
    if (!prefs_.knownAttention.contains(id)) {
        return;
    }
    savePrefs([id](UpdatePreferences& p) { p.knownAttention.erase(id); });
    env_->forgetVendor(id);
}

void UpdateController::refreshHomebrewAfterInstall() {
    if (!deps_.refreshHomebrewInventory) {
        Log::category("controller").info("no Homebrew inventory to refresh after an install");
        return;
    }
    std::erase_if(outcomes_->inventoryReads, [](const Task<void>& task) { return task.ready(); });
    outcomes_->inventoryReads.push_back(TaskPool::shared().submit(
        [refresh = deps_.refreshHomebrewInventory, queue = deps_.mainQueue,
         weak = weak_from_this()](std::stop_token stop) {
            auto inventory = refresh(stop);
            if (!inventory) {
                return;
            }
            queue->post([weak, inventory = std::move(*inventory)]() mutable {
                const auto controller = weak.lock();
                if (!controller || !controller->result_) {
                    return;
                }
                controller->setResult(std::make_shared<const ScanResult>(
                    controller->result_->replacingHomebrew(std::move(inventory))));
            });
        }));
}

std::vector<UpdateController::SummaryFailure> UpdateController::lastSummaryFailures() {
    std::vector<SummaryFailure> failures;
    for (const auto& id : runs_->userRunIDs()) {
        const auto found = updateStates_.find(id);
        if (found == updateStates_.end() || found->second.kind != Kind::failed) {
            continue;
        }
        const auto row = status(id);
        failures.push_back(
            {id, row ? row->app.displayName() : id,
             UpdateRunDiagnostic::failureLine(found->second.reason, diagnosticFor(id))});
    }
    std::sort(failures.begin(), failures.end(), [](const auto& a, const auto& b) {
        return std::tie(a.name, a.id) < std::tie(b.name, b.id);
    });
    return failures;
}

void UpdateController::setUpdateOnce(const AvailableUpdate& update) {
    outcomes_->updatesOnce.insert_or_assign(update.app.id, update);
}

// --- Decision prompts ---

void UpdateController::registerIdentityChange(const std::string& id, const AppUpdateState& state) {
    if (outcomes_->identityChanges.contains(id) ||
        outcomes_->answeredIdentities.contains(answeredKey(id, state.from, state.to))) {
        return;
    }
    willChange_.emit();
    outcomes_->identityChanges.insert_or_assign(id, IdentityChange{state.from, state.to});

    const auto offered = [&]() -> std::optional<std::string> {
        const auto update = updateFor(id);
        return update ? std::optional(update->release.latestVersion) : std::nullopt;
    }();
    savePrefs([id, change = IdentitySwitch{state.from, state.to}, offered](UpdatePreferences& p) {
        p.observedIdentities.insert_or_assign(id, change);
        if (offered) {
            KnownAttention known;
            known.attention = UpdateAttention::identityChanged;
            known.version = *offered;
            p.knownAttention.insert_or_assign(id, known);
        }
    });

    const auto update = updateFor(id);
    if (!update) {
        return;
    }
    if (!outcomes_->pendingIdentityReview) {
        assignPublished(outcomes_->pendingIdentityReview, std::optional(*update));
    } else if (std::none_of(outcomes_->identityQueue.begin(), outcomes_->identityQueue.end(),
                            [&](const AvailableUpdate& queued) { return queued.app.id == id; })) {
        outcomes_->identityQueue.push_back(*update);
    }
}

void UpdateController::noteIdentityAnswered(const std::string& id, const IdentityChange& change) {
    willChange_.emit();
    outcomes_->identityChanges.erase(id);
    outcomes_->answeredIdentities.insert(answeredKey(id, change.from, change.to));
}

void UpdateController::raisePrompt(const std::string& id, const AppUpdateState& state) {
    if (state.kind == Kind::waitingOnIdentifierDecision) {
        if (outcomes_->pendingIdentifierReview) {
            return;  // one at a time, and not retried for this state
        }
        if (auto update = updateFor(id)) {
            assignPublished(outcomes_->pendingIdentifierReview, std::move(update));
        }
        return;
    }
    if (outcomes_->pendingHandoffPrompt) {
        return;
    }
    auto update = updateFor(id);
    if (!update) {
        return;
    }
    if (!deps_.windowVisible || deps_.windowVisible()) {
        assignPublished(outcomes_->pendingHandoffPrompt, std::move(update));
    } else {
        outcomes_->deferredHandoffs.push_back(std::move(*update));
    }
}

}  // namespace quellmark
