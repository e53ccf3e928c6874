// What becomes of the engine's states once applied: every ended update lands once in the history,
// a pin stepped over once is settled, a remembered block is forgotten, and the states that wait
// for the person's decision become the prompts the views show.

#include "QuellmarkCore/controller/ControllerOutcomes.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include "QuellmarkCore/controller/ControllerRuns.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

namespace {

using OutcomeKind = AppUpdateState::Kind;

std::string answeredIdentityKey(const std::string& id, const std::string& from,
                                const std::string& to) {
    return id + "|" + from + "|" + to;
}

std::string versionOrOffered(const std::string& version, const AvailableUpdate& update) {
    return version.empty() ? update.release.latestVersion : version;
}

bool hasLanded(const AppUpdateState& state) {
    return state.kind == OutcomeKind::installed || state.kind == OutcomeKind::installedUnchanged;
}

}  // namespace

ControllerOutcomes::ControllerOutcomes(Context context)
    : ctx_(std::move(context)),
      // What ended is written off the main thread; the news comes back through the main queue.
      recorder_(ctx_.appendHistory,
                [this, post = ctx_.postToMain](const OutcomeRecorder::Batch& batch) {
                    post([this, failed = batch.failed] { written(failed); });
                }) {}

ControllerOutcomes::~ControllerOutcomes() {
    stop();
}

void ControllerOutcomes::stop() {
    recorder_.waitForWrites();
    cancelAndJoin(inventoryReads_);
    inventoryReads_.clear();
}

void ControllerOutcomes::waitForWrites() {
    recorder_.waitForWrites();
}

// --- Outcomes ---

void ControllerOutcomes::record(const AppUpdateStates& states) {
    bool appended = false;
    for (const auto& entry : states) {
        // Named references, not a structured binding: lambdas below capture them.
        const auto& id = entry.first;
        const auto& state = entry.second;
        if (state.kind == OutcomeKind::waitingOnDecision) {
            registerIdentityChange(id, state);
        }
        const auto recorded = recordedStates_.find(id);
        if (recorded != recordedStates_.end() && recorded->second == state) {
            continue;
        }
        recordedStates_.insert_or_assign(id, state);
        if (state.kind == OutcomeKind::waitingOnIdentifierDecision ||
            state.kind == OutcomeKind::waitingOnHandoffApproval) {
            raisePrompt(id, state);
        }
        if (!state.isTerminal()) {
            continue;
        }

        // An update installed once past its pin moves the pin to what landed.
        if (const auto once = updatesOnce_.find(id); once != updatesOnce_.end()) {
            const AvailableUpdate stepped = once->second;
            updatesOnce_.erase(once);
            if (state.kind == OutcomeKind::installed) {
                ctx_.savePrefs([stepped, landed = state.version](UpdatePreferences& p) {
                    p.settleUpdateOnce(stepped, landed);
                });
                ctx_.refreshCounts();
            }
        }

        const auto update = ctx_.updateFor(id);
        if (!update || state.kind == OutcomeKind::cancelled) {
            continue;
        }
        const InstalledApp& app = update->app;
        const auto& landedBuilds = ctx_.runs->landedBuilds();
        const auto landedBuild = [&]() -> std::optional<std::string_view> {
            const auto found = landedBuilds.find(id);
            return found == landedBuilds.end() ? std::nullopt
                                               : std::optional<std::string_view>(found->second);
        };

        HistoryRecord::Outcome outcome;
        std::string toVersion;
        std::optional<bool> verified;
        std::optional<UpdateRunDiagnostic> recordedDiagnostic;
        std::optional<AvailableUpdate::Transition> shown;
        switch (state.kind) {
            case OutcomeKind::skipped:
                outcome = HistoryRecord::Outcome::skipped(state.reason);
                toVersion =
                    app.shortVersion.empty() ? update->release.latestVersion : app.shortVersion;
                break;
            case OutcomeKind::failed:
                outcome = HistoryRecord::Outcome::failed(state.reason);
                toVersion = update->release.latestVersion;
                recordedDiagnostic = ctx_.runs->diagnosticFor(id);
                break;
            case OutcomeKind::installedUnchanged:
            case OutcomeKind::installed:
                forgetBlocked(id);
                if (state.kind == OutcomeKind::installed && identityChanges_.contains(id)) {
                    ctx_.announce();
                    identityChanges_.erase(id);
                }
                outcome = HistoryRecord::Outcome::installed();
                toVersion = versionOrOffered(state.version, *update);
                verified = state.kind == OutcomeKind::installed && state.verified;
                recordedDiagnostic = ctx_.runs->diagnosticFor(id);
                shown = update->shownHistoryVersions(state.version, landedBuild());
                break;
            default:
                continue;
        }

        const auto& runStarts = ctx_.runs->runStarts();
        const auto startedBy = runStarts.find(id);
        const auto fetched = ctx_.fetchedNotes->find(
            ReleaseNotesKey{id, update->release.latestVersion, update->release.buildVersion});
        // The developer's release-notes page is not worked out yet.
        append(HistoryRecord({
            .bundleID = update->app.id,
            .appName = app.displayName(),
            .fromVersion = app.shortVersion,
            .toVersion = std::move(toVersion),
            .date = ctx_.clock->now(),
            .outcome = std::move(outcome),
            .channel = update->channel,
            .verified = verified,
            .diagnostic = std::move(recordedDiagnostic),
            .releaseNotesURL = update->release.releaseNotesURL,
            .releaseNotesText = HistoryRecord::notesToKeep(
                *update, fetched == ctx_.fetchedNotes->end() ? std::nullopt
                                                             : std::optional(fetched->second)),
            .offeredVersion = update->release.latestVersion,
            .offeredBuild = update->release.buildVersion,
            .shownFromVersion = shown ? std::optional(shown->from) : std::nullopt,
            .shownToVersion = shown ? std::optional(shown->to) : std::nullopt,
            .startedBy =
                startedBy == runStarts.end() ? std::nullopt : std::optional(startedBy->second),
        }));
        appended = true;

        if (state.kind == OutcomeKind::installed && update->channel == UpdateChannel::homebrew) {
            refreshHomebrewAfterInstall();
        }
    }
    if (appended) {
        ctx_.refreshCounts();
    }
}

void ControllerOutcomes::append(HistoryRecord record) {
    // Written off the main thread with whatever else ended meanwhile; a record that could not
    // be written is kept and written before the next one, so neither the outcome nor its undo is
    // lost while the folder cannot be written.
    recorder_.record(std::move(record));
}

void ControllerOutcomes::written(bool failed) {
    historyCache_.reset();
    ctx_.historyWritten(failed);
}

void ControllerOutcomes::noteLanded(const AppUpdateStates& old, const AppUpdateStates& now,
                                    Date at) {
    for (const auto& [id, state] : now) {
        const auto before = old.find(id);
        if (before != old.end() && before->second == state) {
            continue;
        }
        if (hasLanded(state)) {
            landedAt_.insert_or_assign(id, at);
        } else {
            landedAt_.erase(id);
        }
    }
    for (const auto& [id, state] : old) {
        if (!now.contains(id)) {
            landedAt_.erase(id);
        }
    }
}

const std::vector<HistoryRecord>& ControllerOutcomes::history(
    const std::function<std::vector<HistoryRecord>()>& read) {
    if (!historyCache_) {
        historyCache_ = read();
    }
    return *historyCache_;
}

void ControllerOutcomes::forgetBlocked(const std::string& id) {
    if (!ctx_.prefs->knownAttention.contains(id)) {
        return;
    }
    ctx_.savePrefs([id](UpdatePreferences& p) { p.knownAttention.erase(id); });
    ctx_.forgetVendor(id);
}

void ControllerOutcomes::refreshHomebrewAfterInstall() {
    if (!ctx_.refreshHomebrewInventory) {
        Log::category("controller").info("no Homebrew inventory to refresh after an install");
        return;
    }
    std::erase_if(inventoryReads_, [](const Task<void>& task) { return task.ready(); });
    inventoryReads_.push_back(
        TaskPool::shared().submit([this, refresh = ctx_.refreshHomebrewInventory,
                                   post = ctx_.postToMain](std::stop_token stop) {
            auto inventory = refresh(stop);
            if (!inventory) {
                return;
            }
            post([this, inventory = std::move(*inventory)]() mutable {
                ctx_.replaceHomebrew(std::move(inventory));
            });
        }));
}

std::vector<ControllerOutcomes::SummaryFailure> ControllerOutcomes::lastSummaryFailures() const {
    std::vector<SummaryFailure> failures;
    for (const auto& id : ctx_.runs->userRunIDs()) {
        const auto found = ctx_.updateStates->find(id);
        if (found == ctx_.updateStates->end() || found->second.kind != OutcomeKind::failed) {
            continue;
        }
        failures.push_back(
            {id, ctx_.rowName(id).value_or(id),
             UpdateRunDiagnostic::failureLine(found->second.reason, ctx_.runs->diagnosticFor(id))});
    }
    std::sort(failures.begin(), failures.end(), [](const auto& a, const auto& b) {
        return std::tie(a.name, a.id) < std::tie(b.name, b.id);
    });
    return failures;
}

void ControllerOutcomes::setUpdateOnce(const AvailableUpdate& update) {
    updatesOnce_.insert_or_assign(update.app.id, update);
}

// --- Decision prompts ---

void ControllerOutcomes::registerIdentityChange(const std::string& id,
                                                const AppUpdateState& state) {
    if (identityChanges_.contains(id) ||
        answeredIdentities_.contains(answeredIdentityKey(id, state.from, state.to))) {
        return;
    }
    ctx_.announce();
    identityChanges_.insert_or_assign(id, IdentityChange{state.from, state.to});

    const auto offered = [&]() -> std::optional<std::string> {
        const auto update = ctx_.updateFor(id);
        return update ? std::optional(update->release.latestVersion) : std::nullopt;
    }();
    ctx_.savePrefs(
        [id, change = IdentitySwitch{state.from, state.to}, offered](UpdatePreferences& p) {
            p.observedIdentities.insert_or_assign(id, change);
            if (offered) {
                KnownAttention known;
                known.attention = UpdateAttention::identityChanged;
                known.version = *offered;
                p.knownAttention.insert_or_assign(id, known);
            }
        });

    const auto update = ctx_.updateFor(id);
    if (!update) {
        return;
    }
    if (!pendingIdentityReview_) {
        publishPrompt(pendingIdentityReview_, *update);
    } else if (std::none_of(identityQueue_.begin(), identityQueue_.end(),
                            [&](const AvailableUpdate& queued) { return queued.app.id == id; })) {
        identityQueue_.push_back(*update);
    }
}

void ControllerOutcomes::noteIdentityAnswered(const std::string& id, const IdentityChange& change) {
    ctx_.announce();
    identityChanges_.erase(id);
    answeredIdentities_.insert(answeredIdentityKey(id, change.from, change.to));
}

void ControllerOutcomes::raisePrompt(const std::string& id, const AppUpdateState& state) {
    if (state.kind == OutcomeKind::waitingOnIdentifierDecision) {
        if (pendingIdentifierReview_) {
            return;  // one at a time, and not retried for this state
        }
        if (auto update = ctx_.updateFor(id)) {
            publishPrompt(pendingIdentifierReview_, std::move(*update));
        }
        return;
    }
    if (pendingHandoffPrompt_) {
        return;
    }
    auto update = ctx_.updateFor(id);
    if (!update) {
        return;
    }
    if (!ctx_.windowVisible || ctx_.windowVisible()) {
        publishPrompt(pendingHandoffPrompt_, std::move(*update));
    } else {
        deferredHandoffs_.push_back(std::move(*update));
    }
}

void ControllerOutcomes::publishPrompt(std::optional<AvailableUpdate>& prompt,
                                       AvailableUpdate update) {
    ctx_.announce();
    prompt = std::move(update);
}

void ControllerOutcomes::showHandoffPrompt(const AvailableUpdate& update) {
    publishPrompt(pendingHandoffPrompt_, update);
}

void ControllerOutcomes::showIdentifierReview(const AvailableUpdate& update) {
    publishPrompt(pendingIdentifierReview_, update);
}

void ControllerOutcomes::showIdentityReview(const AvailableUpdate& update) {
    publishPrompt(pendingIdentityReview_, update);
}

}  // namespace quellmark
