// The direct install route: one unprivileged swap at a time across the whole engine, in the order
// updates became ready, and the installer's answer turned into the update's ending. Also the two
// refusals several roads share: a payload that is another application, and an accepted
// identifier change that would need administrator rights.

#include <type_traits>
#include <variant>

#include "QuellmarkCore/engine/UpdateEngine.hpp"
#include "QuellmarkCore/engine/UpdateEngineLock.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/Overloaded.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {

using Kind = AppUpdateState::Kind;
using Stage = UpdateRunDiagnostic::Stage;

void UpdateEngine::pumpDirectInstalls() {
    if (directInstalling_ || directReady_.empty() || closing_) {
        return;
    }
    const std::string id = directReady_.front();
    directReady_.pop_front();
    directInstalling_ = id;
    directStop_ = std::make_shared<InstallStop>();
    // Nothing cancels this task: stopping goes through `directStop_`. It is still kept with the
    // started tasks so the engine's end waits for it.
    ItemTask started;
    started.task = pool_.submit([this, id, stop = started.stop.get_token()](std::stop_token) {
        runDirectInstall(id, stop);
    });
    started_.push_back(std::move(started));
}

void UpdateEngine::freeDirectSlot() {
    directInstalling_.reset();
    directStop_.reset();
    pumpDirectInstalls();
}

void UpdateEngine::runDirectInstall(const std::string& id, std::stop_token stop) {
    std::filesystem::path payload;
    InstalledApp app;
    InstallIntent intent;
    {
        Locked lock(*this);
        const auto* item = find(id);
        if (!item || !item->payload || !directStop_) {
            freeDirectSlot();
            return;
        }
        if (directStop_->isRequested()) {
            // Stopped before the installer was called: the application is untouched.
            freeDirectSlot();
            set(id, AppUpdateState::plain(Kind::cancelled));
            relaunchIfQuit(id);
            return;
        }
        set(id, AppUpdateState::plain(Kind::installingStoppable));
        item = find(id);
        payload = *item->payload;
        app = item->update.app;
        intent.trustOverridden = item->trustOverridden;
        intent.isRollback = item->update.isRollback;
        if (item->identifierChangeAccepted && item->identifierChange) {
            intent.acceptedIdentifier = item->identifierChange->to;
        }
        intent.stop = directStop_;
    }

    InstallResult result;
    try {
        result = deps_.install->installDirect(payload, app, intent, EngineRunContext{stop});
    } catch (...) {
        // The installer answers every call with a result; one that throws has left the
        // installed copy in a state nobody vouched for.
        const auto error = std::current_exception();
        const std::string reason = deps_.person->friendlyError(error);
        Log::engine().error("{}: the direct install threw instead of answering: {}", id, reason);
        result.value = InstallResult::FailedAndRolledBack{reason, false};
    }
    if (std::holds_alternative<InstallResult::Installed>(result.value) ||
        std::holds_alternative<InstallResult::InstalledWithoutVersionChange>(result.value)) {
        prepareLanding(id, true);
    }

    {
        Locked lock(*this);
        // The slot passes on before this answer is applied.
        freeDirectSlot();
        applyInstallResult(id, result);
    }
    deps_.install->noteMutation({id}, EngineRunContext{stop});
}

void UpdateEngine::endLanded(const std::string& id, const AppUpdateState& state) {
    decideHelperRestart(id, state);
    set(id, state);
    if (const auto* item = find(id); item && item->quitByEngine) {
        relaunch(item->update.app);
    }
}

void UpdateEngine::applyInstallResult(const std::string& id, const InstallResult& result) {
    auto* item = find(id);
    if (!item) {
        return;
    }
    // An accepted identifier of an install that landed was adopted when the landing was prepared.
    std::visit(
        Overloaded{
            [&](const InstallResult::Installed& installed) {
                recordIfStillOffered(id, *item, std::nullopt);
                endLanded(id, AppUpdateState::installed(installed.newVersion, true));
            },
            [&](const InstallResult::InstalledWithoutVersionChange& unchanged) {
                const auto& update = item->update;
                if (update.isRollback) {
                    // The version the person went back to is what they asked for.
                    const bool theOffered =
                        AppVersion::compare(unchanged.claimed, update.release.latestVersion) ==
                        ComparisonResult::same;
                    endLanded(id, theOffered
                                      ? AppUpdateState::installed(unchanged.claimed, true)
                                      : AppUpdateState::installedUnchanged(unchanged.claimed));
                    return;
                }
                recordSatisfied(id, SatisfiedRelease::of(update.release));
                endLanded(id, AppUpdateState::installedUnchanged(unchanged.claimed));
            },
            [&](const InstallResult::RequiresVendorInstaller& vendor) {
                set(id, AppUpdateState::plain(Kind::installing));
                if (auto* stored = find(id)) {
                    stored->payload = vendor.payload;
                    stored->strategy = UpdateStrategy::installerHandoff;
                    stored->payloadAssessed = false;
                }
                routeHandoff(id);
            },
            [&](const InstallResult::BlockedByIdentityChange& blocked) {
                if (item->identifierChange) {
                    refuseAsDifferentApp(
                        id, item->identifierChange->to,
                        IdentifierChangeVerdict{IdentifierChangeVerdict::DifferentDeveloper{}});
                    return;
                }
                set(id, AppUpdateState::waitingOnDecision(blocked.from, blocked.to));
            },
            [&](const InstallResult::FailedAndRolledBack& failed) {
                const std::string nextAction =
                    failed.restored
                        ? tr("Your app was put back as it was. Try again, or install by hand")
                        : tr("Check the app in your Applications folder before anything else. If "
                             "it is missing, the backup named above is the copy to restore");
                fail(id, Stage::install, failed.reason, nextAction, std::nullopt, false);
                relaunchIfQuit(id);
            },
            [&](const InstallResult::SkippedRunning&) {
                set(id, AppUpdateState::skipped(leftOpenReason(item->policy)));
                relaunchIfQuit(id);
            },
            [&](const InstallResult::Stopped&) {
                set(id, AppUpdateState::plain(Kind::cancelled));
                relaunchIfQuit(id);
            },
        },
        result.value);
}

void UpdateEngine::refuseAsDifferentApp(const std::string& id, const std::string& found,
                                        const IdentifierChangeVerdict& verdict) {
    const auto* item = find(id);
    if (!item) {
        return;
    }
    const auto& update = item->update;
    const auto& release = update.release;
    RefusedRelease record;
    record.refusal = ReleaseRefusal::differentApp;
    record.version = release.latestVersion;
    record.identifierJudged = true;
    record.install4jApplicationJudged = true;
    // A cask matched on its name is refused by its token only when the payload named itself.
    if (update.channel == UpdateChannel::homebrew && release.homebrewMatchedOnName == true &&
        found != IdentifierChange::unreadable &&
        !found.starts_with(InstalledApp::kUnidentifiedPrefix)) {
        record.caskToken = release.homebrewCaskToken;
    }
    rememberRefusal(id, record);
    fail(id, Stage::verify,
         IdentifierChange::refusalSummary(update.app.displayName(), found, verdict),
         tr("Download this update from the developer instead"),
         "the payload identifies itself as " + found, false);
    relaunchIfQuit(id);
}

void UpdateEngine::refuseRenameForAdministrator(const std::string& id) {
    const auto* item = find(id);
    if (!item) {
        return;
    }
    std::optional<std::string> detail;
    if (item->identifierChange) {
        detail = "the payload identifies itself as " + item->identifierChange->to;
    }
    fail(id, Stage::verify, IdentifierChange::administratorRefusal(item->update.app.displayName()),
         IdentifierChange::administratorNextStep(), std::move(detail), false);
    relaunchIfQuit(id);
}

}  // namespace quellmark
