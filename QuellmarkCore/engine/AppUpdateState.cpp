#include "QuellmarkCore/engine/AppUpdateState.hpp"

#include <utility>

#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

using Kind = AppUpdateState::Kind;

AppUpdateState AppUpdateState::queued(int position) {
    AppUpdateState state{Kind::queued};
    state.position = position;
    return state;
}

AppUpdateState AppUpdateState::downloading(std::optional<TransferProgress> progress) {
    AppUpdateState state{Kind::downloading};
    state.progress = std::move(progress);
    return state;
}

AppUpdateState AppUpdateState::verifying(VerifyStage stage) {
    AppUpdateState state{Kind::verifying};
    state.verifyStage = stage;
    return state;
}

AppUpdateState AppUpdateState::waitingOnDecision(std::string from, std::string to) {
    AppUpdateState state{Kind::waitingOnDecision};
    state.from = std::move(from);
    state.to = std::move(to);
    return state;
}

AppUpdateState AppUpdateState::waitingOnIdentifierDecision(std::string from, std::string to,
                                                           std::string team) {
    AppUpdateState state{Kind::waitingOnIdentifierDecision};
    state.from = std::move(from);
    state.to = std::move(to);
    state.team = std::move(team);
    return state;
}

AppUpdateState AppUpdateState::queuedForReview(int position) {
    AppUpdateState state{Kind::queuedForReview};
    state.position = position;
    return state;
}

AppUpdateState AppUpdateState::installed(std::string version, bool verified) {
    AppUpdateState state{Kind::installed};
    state.version = std::move(version);
    state.verified = verified;
    return state;
}

AppUpdateState AppUpdateState::installedUnchanged(std::string version) {
    AppUpdateState state{Kind::installedUnchanged};
    state.version = std::move(version);
    return state;
}

AppUpdateState AppUpdateState::skipped(std::string reason, SkipReason code) {
    AppUpdateState state{Kind::skipped};
    state.reason = std::move(reason);
    state.skipReason = code;
    return state;
}

AppUpdateState AppUpdateState::skipped(SkipReason code) {
    switch (code) {
        case SkipReason::stillOpen:
            return skipped(stillOpenReason(), code);
        case SkipReason::installsOnQuit:
            return skipped(installsOnQuitReason(), code);
        case SkipReason::waitsForYou:
            return skipped(waitsForYouReason(), code);
        case SkipReason::other:
            break;
    }
    return skipped(std::string(), SkipReason::other);
}

AppUpdateState AppUpdateState::failed(std::string reason, bool canOpenInstaller) {
    AppUpdateState state{Kind::failed};
    state.reason = std::move(reason);
    state.canOpenInstaller = canOpenInstaller;
    return state;
}

AppUpdateState AppUpdateState::plain(Kind kind) {
    return AppUpdateState{kind};
}

std::string AppUpdateState::stillOpenReason() {
    return tr("Still open, quit the app to update");
}

std::string AppUpdateState::installsOnQuitReason() {
    return tr("Installs when you quit the app");
}

std::string AppUpdateState::waitsForYouReason() {
    return tr("Waits for you in Quellmark");
}

bool AppUpdateState::isTerminal() const noexcept {
    switch (kind) {
        case Kind::installed:
        case Kind::installedUnchanged:
        case Kind::skipped:
        case Kind::failed:
        case Kind::cancelled:
            return true;
        default:
            return false;
    }
}

bool AppUpdateState::isActive() const noexcept {
    switch (kind) {
        case Kind::queued:
        case Kind::downloading:
        case Kind::verifying:
        case Kind::readyToInstall:
        case Kind::waitingForCompanions:
        case Kind::waitingForPassword:
        case Kind::installing:
        case Kind::installingStoppable:
        case Kind::finishingSwap:
            return true;
        default:
            return false;
    }
}

bool AppUpdateState::waitsOnPerson() const noexcept {
    switch (kind) {
        case Kind::waitingOnDecision:
        case Kind::waitingOnIdentifierDecision:
        case Kind::queuedForReview:
        case Kind::waitingOnInstaller:
        case Kind::waitingOnHandoffApproval:
            return true;
        case Kind::failed:
            return canOpenInstaller;
        default:
            return false;
    }
}

bool AppUpdateState::isCancellable() const noexcept {
    switch (kind) {
        case Kind::queued:
        case Kind::downloading:
        case Kind::verifying:
        case Kind::queuedForReview:
        case Kind::readyToInstall:
        case Kind::waitingForCompanions:
        case Kind::installingStoppable:
            return true;
        default:
            return false;
    }
}

bool AppUpdateState::isSkipLeftForThePerson() const noexcept {
    return kind == Kind::skipped &&
           (skipReason == SkipReason::stillOpen || skipReason == SkipReason::waitsForYou);
}

bool AppUpdateState::installsWhenItQuits() const noexcept {
    return kind == Kind::skipped && skipReason == SkipReason::installsOnQuit;
}

namespace {

bool installGoesOnWith(const std::optional<UpdateRunDiagnostic>& diagnostic,
                       UpdateChannel provider) {
    return diagnostic && diagnostic->provider == provider &&
           diagnostic->outcome == UpdateRunDiagnostic::Outcome::continued &&
           diagnostic->stage == UpdateRunDiagnostic::Stage::install;
}

}  // namespace

bool AppUpdateState::isRunningWithMicrosoft(
    const std::optional<UpdateRunDiagnostic>& diagnostic) const {
    return kind == Kind::waitingOnInstaller &&
           installGoesOnWith(diagnostic, UpdateChannel::microsoftAutoUpdate);
}

bool AppUpdateState::isRunningInStore(const std::optional<UpdateRunDiagnostic>& diagnostic) const {
    return kind == Kind::waitingOnInstaller &&
           installGoesOnWith(diagnostic, UpdateChannel::appStore);
}

std::optional<StoreFollowUp> AppUpdateState::storeFollowUp(
    const std::optional<UpdateRunDiagnostic>& diagnostic) const {
    if (!diagnostic || diagnostic->provider != UpdateChannel::appStore ||
        diagnostic->stage != UpdateRunDiagnostic::Stage::install) {
        return std::nullopt;
    }
    if (kind == Kind::skipped) {
        return diagnostic->storeFollowUp.value_or(StoreFollowUp::appPage);
    }
    if (kind == Kind::failed) {
        return diagnostic->storeFollowUp.value_or(StoreFollowUp::updatesPage);
    }
    return std::nullopt;
}

bool operator==(const AppUpdateState& a, const AppUpdateState& b) noexcept {
    if (a.kind != b.kind) {
        return false;
    }
    switch (a.kind) {
        case Kind::queued:
        case Kind::queuedForReview:
            return a.position == b.position;
        case Kind::downloading:
            return a.progress == b.progress;
        case Kind::verifying:
            return a.verifyStage == b.verifyStage;
        case Kind::waitingOnDecision:
            return a.from == b.from && a.to == b.to;
        case Kind::waitingOnIdentifierDecision:
            return a.from == b.from && a.to == b.to && a.team == b.team;
        case Kind::installed:
            return a.version == b.version && a.verified == b.verified;
        case Kind::installedUnchanged:
            return a.version == b.version;
        case Kind::skipped:
            return a.reason == b.reason && a.skipReason == b.skipReason;
        case Kind::failed:
            return a.reason == b.reason && a.canOpenInstaller == b.canOpenInstaller;
        default:
            return true;
    }
}

}  // namespace quellmark
