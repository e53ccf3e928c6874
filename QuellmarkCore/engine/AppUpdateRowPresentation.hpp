#pragma once
// The wording of an application's update wherever it is shown: the row as presented (also for
// App Store and Microsoft AutoUpdate runs), the prompt before a developer's installer opens, the
// row action's label and help, and the sentences of an app that refused to quit. The short
// labels and lines of each state are `AppUpdateState::label` and `lines`, worded here too.
//
// Thread contract: plain values and pure functions; any thread. Texts read the current language.

#include <optional>
#include <string>

#include "QuellmarkCore/engine/AppUpdateState.hpp"

namespace quellmark {

struct AppUpdateRowPresentation {
    std::string label;
    bool showsIndeterminateProgress = false;
    std::string statusLine;
    bool statusIsCaution = false;

    friend bool operator==(const AppUpdateRowPresentation&,
                           const AppUpdateRowPresentation&) = default;

    /// A button's label and its help.
    struct Action {
        std::string label;
        std::string help;

        friend bool operator==(const Action&, const Action&) = default;
    };

    static const std::string& vendorHandoffLine();
    static const std::string& appStoreHandoffLine();
    static const std::string& microsoftInstallLine();
    static const std::string& appStoreInstallLine();
    static const std::string& handoffPromptOpen();
    static const std::string& handoffPromptLater();
    static std::string quitAndUpdateLabel();

    static std::string handoffPromptTitle(const std::string& appName);
    static std::string handoffPromptBody(const std::string& appName);
    static std::string quitAndUpdateHelp(const std::string& appName);
    /// "Quit and Update" with its help while the app runs; nothing otherwise.
    static std::optional<Action> storeInPlaceQuitAction(const std::string& appName, bool running);
    static std::string quitRefusedSummary(const std::string& appName);
    /// What to do after a refusal to quit: from the menu-bar icon or by answering the app, and
    /// pointing at Force Quit and Update when it is offered.
    static std::string quitRefusedNextAction(const std::string& appName, bool inMenuBar,
                                             bool forceQuit);
    /// For an installed state its version ("Done" when empty); nothing otherwise.
    static std::optional<std::string> landedVersion(const std::optional<AppUpdateState>& state);
    /// The row's update button; review wins over a hand-off, a hand-off over quitting.
    static Action action(const std::string& appName, const std::string& version, bool running,
                         bool handsOffToVendor, bool opensForReview);
};

}  // namespace quellmark
