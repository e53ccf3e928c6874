// The App Store and Microsoft rows: the route an App Store update takes and the words of its
// button, carrying it out (the store's page, or the user's own store tool in a terminal once the
// person confirmed the command), Microsoft AutoUpdate's button, and opening an application.
// A store page that did not open is never noted as opened: the row ends failed instead, since
// nothing carries the update on.

#include <unistd.h>

#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/engine/AppUpdateRowPresentation.hpp"
#include "QuellmarkCore/models/AppStoreRollout.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

namespace {

using Route = AppStoreUpdateRoute;

std::optional<std::filesystem::path> copyPathOf(const InstalledApp& app) {
    if (!app.path.isFileUrl()) {
        return std::nullopt;
    }
    return app.path.filePath();
}

std::set<std::filesystem::path> executableStoreTools() {
    std::set<std::filesystem::path> found;
    for (const auto& tool : Route::knownExecutables) {
        std::error_code error;
        if (std::filesystem::is_regular_file(tool, error) && ::access(tool.c_str(), X_OK) == 0) {
            found.insert(tool);
        }
    }
    return found;
}

/// The next action and technical detail noted when the App Store is opened for an update.
std::pair<std::string, std::optional<std::string>> openedStoreNote(
    std::optional<Route::StoreReason> reason) {
    const std::string& handoff = AppUpdateRowPresentation::appStoreHandoffLine();
    if (!reason) {
        return {handoff, std::nullopt};
    }
    const auto sentence = rowSentence(*reason);
    return {sentence ? *sentence + ". " + handoff : handoff,
            "App Store route: " + std::string(rawValue(*reason))};
}

void logMissing(const char* what) {
    Log::category("controller").info("{} is not available here", what);
}

}  // namespace

const std::set<std::filesystem::path>& UpdateController::appStoreExecutables() {
    if (!appStoreExecutables_) {
        appStoreExecutables_ =
            storeRows_.storeExecutables ? storeRows_.storeExecutables() : executableStoreTools();
    }
    return *appStoreExecutables_;
}

void UpdateController::refreshStoreExecutables() {
    auto found = storeRows_.storeExecutables ? storeRows_.storeExecutables() : executableStoreTools();
    if (appStoreExecutables_ != found) {
        assignPublished(appStoreExecutables_,
                        std::optional<std::set<std::filesystem::path>>(std::move(found)));
    }
}

Route::Decision UpdateController::appStoreDecision(const AvailableUpdate& update) {
    const auto& release = update.release;
    return Route::decide(release.storeID, appStoreExecutables(), release.fileSizeBytes,
                         update.channel == UpdateChannel::appStore
                             ? storeSupport_
                             : Route::InPlaceSupport::unavailable(),
                         release.storeRecordIsIOSApp.value_or(false), release.storeOffer,
                         copyPathOf(update.app));
}

std::optional<StoreFollowUp> UpdateController::storeFollowUp(const AvailableUpdate& update) const {
    const auto state = stateFor(update.app.id);
    if (!state) {
        return std::nullopt;
    }
    return state->storeFollowUp(diagnosticFor(update.app.id));
}

std::string UpdateController::appStoreActionTitle(const AvailableUpdate& update) {
    if (std::holds_alternative<Route::InApp>(appStoreDecision(update).route)) {
        if (const auto quit = AppUpdateRowPresentation::storeInPlaceQuitAction(
                update.app.displayName(), runningIDs_.contains(update.app.id))) {
            return quit->label;
        }
        return tr("Update");
    }
    return AppStoreRollout::buttonOnlyShowsThePage(update) ? tr("View in App Store")
                                                           : tr("Update in App Store");
}

std::string UpdateController::appStoreActionHelp(const AvailableUpdate& update) {
    if (std::holds_alternative<Route::InApp>(appStoreDecision(update).route)) {
        if (const auto quit = AppUpdateRowPresentation::storeInPlaceQuitAction(
                update.app.displayName(), runningIDs_.contains(update.app.id))) {
            return quit->help;
        }
        return tr("Updates this app from the App Store without opening it");
    }
    return AppStoreRollout::buttonOnlyShowsThePage(update)
               ? tr("Opens this app's page in the App Store")
               : tr("Opens the App Store, which installs this app's updates");
}

std::string UpdateController::appStoreMenuBarTitle(const AvailableUpdate& update) {
    return std::holds_alternative<Route::InApp>(appStoreDecision(update).route) ? tr("Update")
                                                                                : tr("App Store");
}

std::optional<Route::Route> UpdateController::appStoreAlternative(const AvailableUpdate& update) {
    return Route::alternative(update.release.storeID, appStoreExecutables(),
                              update.release.storeRecordIsIOSApp.value_or(false),
                              copyPathOf(update.app));
}

void UpdateController::noteStoreContinuation(const AvailableUpdate& update, std::string summary,
                                             std::optional<std::string> nextAction,
                                             std::optional<std::string> detail) {
    onEngine([id = update.app.id, summary = std::move(summary), next = std::move(nextAction),
              detail = std::move(detail)](ControllerEngine& engine) {
        engine.noteContinuation(id, UpdateRunDiagnostic::Stage::authorize, summary, next, detail);
    });
}

void UpdateController::continueAppStoreUpdate(const AvailableUpdate& update,
                                              std::optional<Route::Route> given) {
    const Route::Route route = given ? *given : appStoreDecision(update).route;
    const auto openPage = [this](std::optional<std::int64_t> storeID) {
        if (storeRows_.openAppStorePage && storeRows_.openAppStorePage(storeID)) return true;
        logMissing("the App Store page");
        return false;
    };

    if (std::holds_alternative<Route::InApp>(route)) {
        // No installer here runs store updates in place.
        laneNotAvailable(update, "App Store in place");
        return;
    }

    if (std::holds_alternative<Route::Terminal>(route)) {
        const auto terminal =
            storeRows_.terminal ? storeRows_.terminal() : TerminalHandoff::standard();
        if (!storeRows_.confirmTerminal || !storeRows_.confirmTerminal(route, terminal)) {
            return;
        }
        const bool opened = storeRows_.openInTerminal
                                ? storeRows_.openInTerminal(route, terminal)
                                : TerminalUpdateLauncher::open(route, terminal);
        if (opened) {
            noteStoreContinuation(
                update, tr("Handed to Terminal for mas to install"),
                tr("Run the command Terminal opened, then Quellmark watches for the new version"),
                std::nullopt);
        } else {
            if (!openPage(update.release.storeID)) {
                laneNotAvailable(update, "App Store");
                return;
            }
            noteStoreContinuation(update,
                                  tr("Terminal would not open, so the App Store page was opened "
                                     "instead"),
                                  tr("Install this update from the App Store"), std::nullopt);
        }
        return;
    }

    const auto& store = std::get<Route::AppStore>(route);
    bool opened = false;
    if (storeFollowUp(update) == StoreFollowUp::updatesPage) {
        opened = storeRows_.openAppStoreUpdates && storeRows_.openAppStoreUpdates();
        if (!opened) logMissing("the App Store's Updates page");
    } else {
        opened = openPage(store.storeID);
    }
    if (!opened) {
        laneNotAvailable(update, "App Store");
        return;
    }
    if (AppStoreRollout::buttonOnlyShowsThePage(update)) {
        // The store does not offer it to this machine yet: nothing to note.
        return;
    }
    const auto reason = !given && update.channel == UpdateChannel::appStore
                            ? appStoreDecision(update).reason
                            : std::nullopt;
    auto [next, detail] = openedStoreNote(reason);
    noteStoreContinuation(update, tr("Opened the App Store"), std::move(next), std::move(detail));
}

MicrosoftUpdateRoute::Action UpdateController::microsoftAction(const AvailableUpdate& update) const {
    const auto route = storeRows_.microsoftRoute ? storeRows_.microsoftRoute(update) : std::nullopt;
    return route.value_or(MicrosoftUpdateRoute{})
        .action(update.app.displayName(), runningIDs_.contains(update.app.id));
}

std::string UpdateController::microsoftActionTitle(const AvailableUpdate& update) const {
    return microsoftAction(update).title;
}

std::string UpdateController::microsoftActionHelp(const AvailableUpdate& update) const {
    return microsoftAction(update).help;
}

void UpdateController::continueMicrosoftUpdate(const AvailableUpdate& update) {
    const auto route = storeRows_.microsoftRoute ? storeRows_.microsoftRoute(update) : std::nullopt;
    if (route && std::holds_alternative<MicrosoftUpdateRoute::Msupdate>(route->value)) {
        // Running Microsoft's own tool is not in this build.
        laneNotAvailable(update, "Microsoft AutoUpdate");
        return;
    }
    if (storeRows_.openMicrosoftAutoUpdate) {
        storeRows_.openMicrosoftAutoUpdate(update);
    } else {
        laneNotAvailable(update, "Microsoft AutoUpdate");
    }
}

void UpdateController::openApp(const InstalledApp& app) {
    if (openAvailability(app.id) == OpenApp::Availability::beingUpdated) {
        if (storeRows_.beep) {
            storeRows_.beep();
        }
        return;
    }
    if (!app.path.isFileUrl()) {
        return;
    }
    if (storeRows_.openApplication) {
        storeRows_.openApplication(app.path.filePath());
    } else {
        logMissing("opening an application");
    }
}

}  // namespace quellmark
