#include "QuellmarkCore/viewmodels/NoDownloadOffer.hpp"

#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/viewmodels/ManagedRowAction.hpp"

namespace quellmark {

std::optional<NoDownloadOffer> NoDownloadOffer::decide(const AvailableUpdate& update,
                                                       const std::optional<Url>& homePage,
                                                       const IsInstalled& isInstalled) {
    const RemoteRelease& release = update.release;
    if (release.downloadURL || update.app.hasMASReceipt || update.app.isSetappManaged ||
        update.channel == UpdateChannel::appStore ||
        update.channel == UpdateChannel::microsoftAutoUpdate) {
        return std::nullopt;
    }
    if (auto action = ManagedRowAction::forUpdate(update, isInstalled)) {
        if (auto* open = std::get_if<ManagedRowAction::OpenUpdater>(&action->value())) {
            return Value(OpenUpdater{open->updater});
        }
        if (std::holds_alternative<ManagedRowAction::OpenApp>(action->value())) {
            return Value(OpenApp{});
        }
    }
    if (const auto& page = release.releaseNotesURL ? release.releaseNotesURL : release.manualPage) {
        return Value(ViewRelease{*page});
    }
    if (update.channel == UpdateChannel::community) {
        return Value(ReportedOnly{});
    }
    if (const auto& page = homePage ? homePage : release.homePage) {
        return Value(OpenHomepage{*page});
    }
    if (auto updater = ManagedRowAction::releaseUpdater(update)) {
        return Value(UpdaterNotOnThisMac{std::move(*updater)});
    }
    return Value(GetItFromTheDeveloper{});
}

std::optional<std::string> NoDownloadOffer::line() const {
    if (const auto* missing = std::get_if<UpdaterNotOnThisMac>(&value_)) {
        return ManagedRowAction::notOnThisMacLine(missing->updater);
    }
    if (is<GetItFromTheDeveloper>()) {
        return sentence();
    }
    return std::nullopt;
}

std::string NoDownloadOffer::sentence() {
    return tr("No download offered. Get it from the developer's website");
}

}  // namespace quellmark
