#include "QuellmarkCore/models/AppStoreUpdateRoute.hpp"

#include <algorithm>
#include <cctype>

#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

using StoreReason = AppStoreUpdateRoute::StoreReason;

namespace {

std::string lowered(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

AppStoreUpdateRoute::Decision AppStoreUpdateRoute::decide(
    std::optional<std::int64_t> storeID, const std::set<std::filesystem::path>& /*unused*/,
    std::optional<std::int64_t> downloadSizeBytes, InPlaceSupport support,
    bool storeRecordIsIOSApp, std::optional<StoreOfferVerdict> storeOffer,
    const std::optional<std::filesystem::path>& copyPath) {
    const auto leftToStore = [&](StoreReason reason) {
        return Decision{AppStore{storeID}, reason};
    };
    if (!storeID || *storeID < 1 || *storeID > kLargestStoreID) {
        return leftToStore(StoreReason::noStoreID);
    }
    if (storeRecordIsIOSApp) {
        return leftToStore(StoreReason::iOSApp);
    }
    if (storeOffer == StoreOfferVerdict::notOfferedHere) {
        return leftToStore(StoreReason::notOfferedHere);
    }
    if (copyPath && !isWhereTheStoreInstalls(*copyPath)) {
        return leftToStore(StoreReason::notWhereTheStoreInstalls);
    }
    if (support.installer == Installer::notSetUp) {
        return leftToStore(StoreReason::installerNotSetUp);
    }
    if (support.installer == Installer::unavailable) {
        return leftToStore(StoreReason::installerUnavailable);
    }
    if (!support.offersStoreUpdates) {
        return leftToStore(StoreReason::installerDidNotOfferStoreUpdates);
    }
    if (downloadSizeBytes && (*downloadSizeBytes < 0 || *downloadSizeBytes > kLargestInPlaceBytes)) {
        return leftToStore(StoreReason::tooLarge);
    }
    return Decision{InApp{storeID}, std::nullopt};
}

std::optional<AppStoreUpdateRoute::Route> AppStoreUpdateRoute::alternative(
    std::optional<std::int64_t> storeID, const std::set<std::filesystem::path>& existingExecutables,
    bool storeRecordIsIOSApp, const std::optional<std::filesystem::path>& copyPath) {
    if (!storeID || storeRecordIsIOSApp) {
        return std::nullopt;
    }
    if (copyPath && !isWhereTheStoreInstalls(*copyPath)) {
        return std::nullopt;
    }
    for (const auto& executable : knownExecutables) {
        if (existingExecutables.contains(executable)) {
            return Route(Terminal{executable, {"update", std::to_string(*storeID)}});
        }
    }
    return std::nullopt;
}

bool AppStoreUpdateRoute::isWhereTheStoreInstalls(const std::filesystem::path& path) {
    if (!path.is_absolute()) {
        return false;
    }
    std::vector<std::string> parts;
    for (const auto& part : path.lexically_normal()) {
        if (!part.empty()) {
            parts.push_back(part.string());
        }
    }
    if (parts.size() < 3) {
        return false;
    }
    const std::string name = lowered(parts.back());
    if (name.size() < 5 || !name.ends_with(".app")) {
        return false;
    }
    std::vector<std::string> folders;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        folders.push_back(lowered(parts[i]));
    }
    using Folders = std::vector<std::string>;
    if (folders == Folders{"/", "applications"} ||
        folders == Folders{"/", "system", "volumes", "data", "applications"}) {
        return true;
    }
    return folders.size() == 4 && folders[1] == "volumes" && folders[3] == "applications";
}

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
