#include "QuellmarkCore/engine/PackageReview.hpp"

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/HomebrewHandoff.hpp"
#include "QuellmarkCore/models/HomebrewPackage.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

bool PackageReview::isPackage(const std::optional<Url>& address) {
    return address && unicode::lowercased(address->pathExtension()) == "pkg";
}

bool PackageReview::applies(bool reviewsPackages, const EnginePolicy& policy) {
    return reviewsPackages && policy.allowsHandoff;
}

PackageReview::Route PackageReview::route(const std::optional<Url>& downloadURL, bool knownHandoff,
                                          bool reviewsPackages, const EnginePolicy& policy) {
    const bool package = isPackage(downloadURL);
    const bool reviewed = package && applies(reviewsPackages, policy);
    if (knownHandoff || reviewed) {
        return {UpdateStrategy::installerHandoff, reviewed};
    }
    return {package ? UpdateStrategy::silentPkg : UpdateStrategy::directSwap, false};
}

bool PackageReview::opensForReview(const AvailableUpdate& update,
                                   const UpdatePreferences& preferences,
                                   const std::vector<HomebrewPackage>& packages) {
    return preferences.openPackagesForReview && update.channel != UpdateChannel::appStore &&
           isPackage(update.release.downloadURL) &&
           !LibraryUpdatePresentation::routesThroughHomebrew(update, packages);
}

std::vector<std::filesystem::path> PackageReview::viewers(const Locate& locate) {
    std::vector<std::filesystem::path> found;
    for (const auto bundleID : {suspiciousPackageBundleID, installerBundleID}) {
        if (auto viewer = locate(bundleID)) {
            found.push_back(std::move(*viewer));
        }
    }
    return found;
}

std::string PackageReview::rowLine() {
    return tr("Opens for your review before it installs");
}

std::string PackageReview::queuedLine() {
    return tr("Opens for your review after the package before it");
}

std::string PackageReview::actionHelp() {
    return tr(
        "Quellmark checks the package, then opens it for your review and watches for the "
        "new version to land");
}

std::string PackageReview::inspectorLine() {
    return tr(
        "This one arrives as a package installer. You chose to review packages before they "
        "run, so Quellmark checks it, then opens it in Suspicious Package, or Apple's "
        "Installer if you do not have it, and watches for the new version.");
}

}  // namespace quellmark
