#include "Quellmark/list/ForceQuitConfirmation.hpp"

#include "QuellmarkCore/engine/QuitRefusal.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

Alert forceQuitAlert(const std::string& appName) {
    Alert alert;
    alert.style = Alert::Style::warning;
    alert.message = QuitRefusal::confirmTitle(appName);
    alert.informativeText =
        QuitRefusal::confirmBody(appName) + "\n\n" + QuitRefusal::alwaysForceQuitNote(appName);
    alert.buttons = {{tr("Cancel"), PromptButton::Role::cancel},
                     {QuitRefusal::confirmButton(), PromptButton::Role::destructive}};
    return alert;
}

void confirmForceQuit(Prompter& prompter, const AvailableUpdate& update,
                      const ForceQuitActions& actions) {
    if (actions.activate) actions.activate();
    const AlertAnswer answer =
        prompter.alertWithSuppression(forceQuitAlert(update.app.displayName()),
                                      QuitRefusal::alwaysForceQuitChoice(update.app.displayName()));
    if (answer.button != 1) return;  // the box counts only with the confirmation
    if (answer.suppressionTicked && actions.setAlwaysForceQuits) {
        actions.setAlwaysForceQuits(true, update.app);
    }
    if (actions.forceQuitAndUpdate) actions.forceQuitAndUpdate(update);
}

}  // namespace quellmark
