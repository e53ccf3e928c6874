#include "QuellmarkCore/viewmodels/MicrosoftUpdateRoute.hpp"

#include "QuellmarkCore/engine/AppUpdateRowPresentation.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

MicrosoftUpdateRoute::Action MicrosoftUpdateRoute::action(const std::string& appName,
                                                         bool running) const {
    if (std::holds_alternative<Msupdate>(value)) {
        if (running) {
            return {AppUpdateRowPresentation::quitAndUpdateLabel(),
                    AppUpdateRowPresentation::quitAndUpdateHelp(appName)};
        }
        return {tr("Update with Microsoft"),
                tr("Runs Microsoft AutoUpdate, which installs a small patch rather than the full "
                   "app")};
    }
    if (const auto* choose = std::get_if<ChooseChannel>(&value)) {
        return {tr("Open Microsoft AutoUpdate"),
                tr("Microsoft AutoUpdate installs this build once you choose ") +
                    choose->channelName + tr(" under Update Channel in its settings")};
    }
    return {tr("Open Microsoft AutoUpdate"),
            tr("Opens Microsoft AutoUpdate, which installs this app's updates")};
}

}  // namespace quellmark
