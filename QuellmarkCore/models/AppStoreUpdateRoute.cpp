#include "QuellmarkCore/models/AppStoreUpdateRoute.hpp"

#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

using StoreReason = AppStoreUpdateRoute::StoreReason;

std::string_view rawValue(StoreReason reason) {
    switch (reason) {
        case StoreReason::noStoreID:
            return "noStoreID";
        case StoreReason::iOSApp:
            return "iOSApp";
        case StoreReason::notOfferedHere:
            return "notOfferedHere";
        case StoreReason::notWhereTheStoreInstalls:
            return "notWhereTheStoreInstalls";
        case StoreReason::installerNotSetUp:
            return "installerNotSetUp";
        case StoreReason::installerUnavailable:
            return "installerUnavailable";
        case StoreReason::installerDidNotOfferStoreUpdates:
            return "installerDidNotOfferStoreUpdates";
        case StoreReason::tooLarge:
            return "tooLarge";
    }
    return "noStoreID";
}

std::optional<StoreReason> storeReasonFromRawValue(std::string_view text) {
    for (StoreReason reason : kAllStoreReasons) {
        if (rawValue(reason) == text) {
            return reason;
        }
    }
    return std::nullopt;
}

std::optional<std::string> rowSentence(StoreReason reason) {
    switch (reason) {
        case StoreReason::iOSApp:
            return tr(
                "This is an iPhone or iPad app, and the App Store is the only place it can "
                "be updated");
        case StoreReason::notWhereTheStoreInstalls:
            return tr(
                "This copy is not directly in the Applications folder, so Quellmark leaves "
                "its updates to the App Store, which updates it where it is");
        case StoreReason::installerNotSetUp:
            return tr(
                "App Store apps update inside Quellmark once the Quellmark Installer is "
                "added, with Add the Quellmark Installer in Settings");
        case StoreReason::tooLarge:
            return tr(
                "This update is large enough that Quellmark leaves it to the App Store, "
                "where progress and cancel already exist");
        case StoreReason::noStoreID:
        case StoreReason::notOfferedHere:
        case StoreReason::installerUnavailable:
        case StoreReason::installerDidNotOfferStoreUpdates:
            break;
    }
    return std::nullopt;
}

}  // namespace quellmark
