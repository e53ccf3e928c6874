#include "QuellmarkCore/viewmodels/DigestItem.hpp"

#include "QuellmarkCore/engine/PackageReview.hpp"
#include "QuellmarkCore/models/AppStoreRollout.hpp"
#include "QuellmarkCore/sources/microsoft/MicrosoftChannelFollow.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/viewmodels/ManagedRowAction.hpp"
#include "QuellmarkCore/viewmodels/NoDownloadOffer.hpp"

#include <unistd.h>

namespace quellmark {

bool AttentionRules::writableByCurrentUser(const std::filesystem::path& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

bool AttentionRules::requiresAdministrator(const InstalledApp& app) const {
    std::filesystem::path location = app.path.filePath();
    if (!location.has_filename()) {
        location = location.parent_path();  // a bundle path written with a final "/"
    }
    if (!isWritable(location)) {
        return true;
    }
    // The swap replaces the bundle inside its folder, so the folder must take a new entry too.
    return !isWritable(location.parent_path());
}

UpdateAttention AttentionRules::attention(const AvailableUpdate& update) const {
    if (PackageReview::isPackage(update.release.downloadURL)) {
        return UpdateAttention::needsVendorInstaller;
    }
    return requiresAdministrator(update.app) ? UpdateAttention::needsPassword
                                             : UpdateAttention::straightforward;
}

namespace {

/// The refusals that speak about the download itself; the others (this Mac, the store, an edition,
/// what is installed) are told elsewhere and do not replace the install line.
bool refusalConcernsTheDownload(ReleaseRefusal refusal) {
    switch (refusal) {
        case ReleaseRefusal::differentApp:
        case ReleaseRefusal::signedWorse:
        case ReleaseRefusal::archiveSignature:
        case ReleaseRefusal::noAppInDownload:
        case ReleaseRefusal::unsupportedFormat:
        case ReleaseRefusal::wrongArchitecture:
            return true;
        case ReleaseRefusal::needsNewerMacOS:
        case ReleaseRefusal::needsAppleSilicon:
        case ReleaseRefusal::appStoreOnly:
        case ReleaseRefusal::demoEdition:
        case ReleaseRefusal::alreadyInstalled:
        case ReleaseRefusal::putBackByOwnUpdater:
            break;
    }
    return false;
}

}  // namespace

std::optional<std::string> DigestItem::subtitle(
    Date now, std::optional<AppStoreUpdateRoute::StoreReason> storeReason,
    const IsInstalled& isInstalled, const std::optional<Url>& homePage) const {
    if (AppStoreRollout::mayStillBeRollingOut(update, now)) {
        return AppStoreRollout::rowSentence();
    }
    if (auto sentence = AppStoreRollout::offerSentence(update)) {
        return sentence;
    }
    const RemoteRelease& release = update.release;
    switch (update.channel) {
        case UpdateChannel::community:
            return tr(
                "A newer version was reported on other Macs. No source Quellmark checks "
                "offers it yet");
        case UpdateChannel::microsoftAutoUpdate:
            if (release.microsoftChannelToChoose) {
                return MicrosoftChannelFollow::installSentence(*release.microsoftChannelToChoose);
            }
            break;
        case UpdateChannel::appStore:
            if (storeReason) {
                if (auto sentence = rowSentence(*storeReason)) {
                    return sentence;
                }
            }
            return tr("Updates through the App Store");
        default:
            break;
    }
    if (update.unknownBaseline) {
        return tr("Installed version unreadable, this installs the latest");
    }
    if (update.hasDownload()) {
        if (update.refusal && refusalConcernsTheDownload(update.refusal->refusal)) {
            return update.refusal->sentence();
        }
        if (update.unverifiable) {
            return tr(
                "Newer version exists, but nothing can vouch for its download. Install it "
                "from the developer's page");
        }
        if (opensForReview) {
            return PackageReview::rowLine();
        }
        if (PackageReview::isPackage(release.downloadURL)) {
            if (installsWithoutAsking) {
                return tr("Installs as a package");
            }
            return mayAskForPassword ? tr("Installs as a package, and may ask for your password")
                                     : tr("Installs with your password");
        }
        if (update.selfUpdatingHint) {
            return wording::filled(
                "This app updates itself, %@ is the installed version it reports",
                {update.app.shortVersion});
        }
        return std::nullopt;
    }
    if (auto line = ManagedRowAction::releaseUpdaterLine(update, isInstalled)) {
        return line;
    }
    if (ManagedRowAction::opensItself(update)) {
        return tr("Updates itself. Open the app to install this version");
    }
    const auto offer = NoDownloadOffer::decide(update, homePage, isInstalled);
    if (offer && offer->is<NoDownloadOffer::GetItFromTheDeveloper>()) {
        return NoDownloadOffer::sentence();
    }
    return tr("Newer version exists, no direct download");
}

std::optional<std::string> DigestItem::subtitle() const {
    return subtitle(Clock::system()->now(), std::nullopt, {}, std::nullopt);
}

}  // namespace quellmark
