// Cancelling queued and running items, and forgetting applications whose update has ended.

#include <algorithm>

#include "QuellmarkCore/engine/UpdateEngine.hpp"
#include "QuellmarkCore/engine/UpdateEngineLock.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

using Kind = AppUpdateState::Kind;

namespace {

bool removeFrom(std::deque<std::string>& queue, const std::string& id) {
    return std::erase(queue, id) > 0;
}

bool contains(const std::deque<std::string>& queue, const std::string& id) {
    return std::find(queue.begin(), queue.end(), id) != queue.end();
}

}  // namespace

void UpdateEngine::cancel(const std::string& bundleID) {
    Locked lock(*this);
    cancelLocked(bundleID);
}

void UpdateEngine::cancelLocked(const std::string& id) {
    const auto* state = stateOf(id);
    if (!state) {
        return;
    }
    switch (state->kind) {
        case Kind::waitingOnInstaller:
            abandonWatch(id);
            return;
        case Kind::queuedForReview:
            removeFrom(reviewQueue_, id);
            set(id, AppUpdateState::plain(Kind::cancelled));
            relaunchIfQuit(id);
            renumberReviewQueue();
            return;
        case Kind::queued:
        case Kind::downloading:
        case Kind::verifying:
        case Kind::readyToInstall:
        case Kind::waitingForCompanions:
        case Kind::installingStoppable:
            break;
        default:
            // Waiting on the person or the password, or past the point where an install can stop:
            // those end by their own route.
            return;
    }
    if (removeFrom(pendingQueue_, id)) {
        set(id, AppUpdateState::plain(Kind::cancelled));
        renumberPending();
    } else if (removeFrom(adminPool_, id) || removeFrom(directReady_, id)) {
        set(id, AppUpdateState::plain(Kind::cancelled));
        relaunchIfQuit(id);
    } else if (directInstalling_ == id) {
        // The stop is taken under its own lock: once the swap has committed it can only finish.
        if (directStop_ && !directStop_->request()) {
            set(id, AppUpdateState::plain(Kind::finishingSwap));
        }
    } else if (auto* item = find(id); item && item->task) {
        item->task->cancel();  // processing ends the item `cancelled` when it notices
    }
}

void UpdateEngine::renumberReviewQueue() {
    int position = 1;
    for (const auto& id : reviewQueue_) {
        const auto* state = stateOf(id);
        auto wanted = AppUpdateState::queuedForReview(position++);
        if (!state || !(*state == wanted)) {
            set(id, wanted);
        }
    }
}

void UpdateEngine::cancelAll(const std::vector<std::string>& bundleIDs) {
    Locked lock(*this);
    pumpHeld_ = true;
    reviewHeld_ = true;
    std::vector<std::string> pooled;
    std::vector<std::string> others;
    for (const auto& id : bundleIDs) {
        (contains(adminPool_, id) ? pooled : others).push_back(id);
    }
    for (const auto& id : pooled) {
        cancelLocked(id);
    }
    for (const auto& id : others) {
        cancelLocked(id);
    }
    pumpHeld_ = false;
    reviewHeld_ = false;
    openNextForReview();
    if (pumpDeferred_) {
        pump();
    }
}

void UpdateEngine::forget(const std::string& bundleID) {
    Locked lock(*this);
    const auto* state = stateOf(bundleID);
    if (!state || !state->isTerminal()) {
        return;  // a running update never loses its work item
    }
    items_.erase(bundleID);
    stateMap_.erase(bundleID);
    diagnosticMap_.erase(bundleID);
    landedBuildMap_.erase(bundleID);
    runStartMap_.erase(bundleID);
    publish();
}

void UpdateEngine::forgetInstallsOnQuit(const std::set<std::string>& bundleIDs) {
    Locked lock(*this);
    bool removed = false;
    for (const auto& id : bundleIDs) {
        const auto* state = stateOf(id);
        if (!state || state->kind != Kind::skipped || !state->installsWhenItQuits()) {
            continue;
        }
        items_.erase(id);
        stateMap_.erase(id);
        diagnosticMap_.erase(id);
        runStartMap_.erase(id);
        removed = true;
    }
    if (removed) {
        publish();
    }
}

// --- The vendor-installer watch and the review queue, as far as cancelling reaches them ---

void UpdateEngine::abandonWatch(const std::string& id) {
    if (auto watch = watchers_.find(id); watch != watchers_.end()) {
        watch->second.cancel();
        started_.push_back(ItemTask{watch->second, {}});  // still joined when the engine ends
        watchers_.erase(watch);
    }
    if (auto* item = find(id); item && item->isLicenseDMGContinuation) {
        item->payload.reset();
        item->payloadAssessed = false;
        item->isLicenseDMGContinuation = false;
    }
    set(id, AppUpdateState::plain(Kind::cancelled));
    relaunchIfQuit(id);
}

void UpdateEngine::openNextForReview() {
    if (reviewHolder_ || reviewHeld_) {
        return;
    }
    while (!reviewQueue_.empty()) {
        std::string id = reviewQueue_.front();
        reviewQueue_.pop_front();
        const auto* state = stateOf(id);
        if (!state || state->kind != Kind::queuedForReview) {
            continue;
        }
        reviewHolder_ = id;
        const auto* item = find(id);
        if (item && item->payload && deps_.person->opensPackagesForReview()) {
            deps_.person->openPackageForReview(*item->payload);
        } else {
            Log::engine().error("the package of {} is due for review, but there is {} to open",
                                id, deps_.person->opensPackagesForReview() ? "no payload" : "nothing wired");
        }
        return;
    }
}

}  // namespace quellmark
