#include "QuellmarkCore/models/AppStoreRollout.hpp"

#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

bool AppStoreRollout::mayStillBeRollingOut(const AvailableUpdate& update, Date now) {
    const RemoteRelease& release = update.release;
    // Once the store agent has said anything about the offer, a rollout is no longer presumed.
    if (update.channel != UpdateChannel::appStore || !release.storeID || release.storeOffer ||
        !release.storeReleasedAt) {
        return false;
    }
    return now - *release.storeReleasedAt < window;
}

bool AppStoreRollout::buttonOnlyShowsThePage(const AvailableUpdate& update) {
    if (update.channel != UpdateChannel::appStore || !update.release.storeOffer) {
        return false;
    }
    return *update.release.storeOffer != StoreOfferVerdict::offeredHere;
}

std::optional<std::string> AppStoreRollout::offerSentence(const AvailableUpdate& update) {
    const RemoteRelease& release = update.release;
    if (release.storeRecordIsIOSApp.value_or(false)) {
        return wrappedRowSentence(release.storeOffer);
    }
    if (release.storeOffer == StoreOfferVerdict::notOfferedHere) {
        return tr(
            "The App Store lists this version, and is not offering it to this Mac. Nothing "
            "here is waiting to be installed");
    }
    return std::nullopt;
}

std::optional<std::string> AppStoreRollout::wrappedRowSentence(
    std::optional<StoreOfferVerdict> verdict) {
    if (!verdict) {
        return std::nullopt;
    }
    switch (*verdict) {
        case StoreOfferVerdict::notOfferedHere:
            return tr(
                "The App Store lists this version for iPhone and iPad, and is not offering "
                "it to this Mac. Nothing here is waiting to be installed");
        case StoreOfferVerdict::unconfirmed:
            return tr(
                "The App Store lists this version for iPhone and iPad. Quellmark cannot "
                "confirm it is offered to Macs, so this is not counted as an update. The "
                "app's own page in the App Store is where to see");
        case StoreOfferVerdict::notListedYet:
            return tr(
                "The App Store lists this version for iPhone and iPad. This Mac's App Store "
                "last checked for updates before it came out or within a day of it, too "
                "soon to tell, so it is not counted unless the App Store here lists it. The "
                "app's own page in the App Store shows whether it is offered now");
        case StoreOfferVerdict::offeredHere:
            break;
    }
    return std::nullopt;
}

std::string AppStoreRollout::rowSentence() {
    return tr(
        "The App Store may still be rolling this version out. If the update does not "
        "arrive, get it from the app's own page in the App Store");
}

}  // namespace quellmark
