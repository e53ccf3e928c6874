#include "QuellmarkCore/install/ReleaseRefusal.hpp"

#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/install/TrustSentences.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Localized.hpp"

#include <fmt/format.h>

namespace quellmark {

std::string_view rawValue(ReleaseRefusal value) {
    switch (value) {
        case ReleaseRefusal::differentApp:
            return "differentApp";
        case ReleaseRefusal::signedWorse:
            return "signedWorse";
        case ReleaseRefusal::archiveSignature:
            return "archiveSignature";
        case ReleaseRefusal::noAppInDownload:
            return "noAppInDownload";
        case ReleaseRefusal::unsupportedFormat:
            return "unsupportedFormat";
        case ReleaseRefusal::needsNewerMacOS:
            return "needsNewerMacOS";
        case ReleaseRefusal::wrongArchitecture:
            return "wrongArchitecture";
        case ReleaseRefusal::needsAppleSilicon:
            return "needsAppleSilicon";
        case ReleaseRefusal::appStoreOnly:
            return "appStoreOnly";
        case ReleaseRefusal::demoEdition:
            return "demoEdition";
        case ReleaseRefusal::alreadyInstalled:
            return "alreadyInstalled";
        case ReleaseRefusal::putBackByOwnUpdater:
            return "putBackByOwnUpdater";
    }
    return "differentApp";
}

std::string sentence(ReleaseRefusal value) {
    switch (value) {
        case ReleaseRefusal::differentApp:
            return tr(
                "Newer version exists, but its download contains a different app. Install "
                "it from the developer's page");
        case ReleaseRefusal::signedWorse:
            return fmt::format(
                fmt::runtime(tr("Newer version exists. {}. Install it from the developer's page")),
                trust_sentences::replacementTrustFailure());
        case ReleaseRefusal::archiveSignature:
            return tr(
                "Newer version exists, but its download fails the signature check the "
                "app's own updater runs, so updating from inside the app fails too. "
                "Install it from the developer's page");
        case ReleaseRefusal::noAppInDownload:
            return tr(
                "Newer version exists, but its download contains no app to install. "
                "Install it from the developer's page");
        case ReleaseRefusal::unsupportedFormat:
            return tr(
                "Newer version exists, but Quellmark cannot open its download's format. "
                "Install it from the developer's page");
        case ReleaseRefusal::needsNewerMacOS:
            return tr("Newer version exists, but it needs a newer macOS than this Mac runs");
        case ReleaseRefusal::wrongArchitecture:
            return tr(
                "Newer version exists, but its download does not run natively on this "
                "Mac, and the copy you have does. Install it from the developer's page");
        case ReleaseRefusal::needsAppleSilicon:
            return tr("Newer version exists, but it needs an Apple silicon Mac");
        case ReleaseRefusal::appStoreOnly:
            return tr(
                "Newer version exists, but the organisation that manages this Mac only "
                "allows apps from the App Store");
        case ReleaseRefusal::demoEdition:
            return tr(
                "Newer version exists, but the download is the demo edition. Update from "
                "inside the app");
        case ReleaseRefusal::alreadyInstalled:
            return tr(
                "The developer's download for the version offered reports itself as the "
                "version installed, and this Mac already has that build. It is offered "
                "again when the download changes");
        case ReleaseRefusal::putBackByOwnUpdater:
            return tr(
                "Newer version exists, but the app put its previous version back after "
                "Quellmark installed this one, as its own updater decides which version "
                "it runs. It installs this update itself once its updater offers it");
    }
    return {};
}

bool isCaution(ReleaseRefusal value) {
    return value != ReleaseRefusal::alreadyInstalled &&
           value != ReleaseRefusal::putBackByOwnUpdater;
}

bool downloadPageCannotHelp(ReleaseRefusal value) {
    switch (value) {
        case ReleaseRefusal::needsNewerMacOS:
        case ReleaseRefusal::needsAppleSilicon:
        case ReleaseRefusal::appStoreOnly:
        case ReleaseRefusal::demoEdition:
        case ReleaseRefusal::alreadyInstalled:
        case ReleaseRefusal::putBackByOwnUpdater:
            return true;
        default:
            return false;
    }
}

bool protectsAWorkingCopy(ReleaseRefusal value) {
    return value == ReleaseRefusal::needsNewerMacOS || value == ReleaseRefusal::needsAppleSilicon;
}

bool holdsBackForAppleSilicon(ReleaseRefusal value, std::int32_t running) {
    return value == ReleaseRefusal::needsAppleSilicon ||
           (value == ReleaseRefusal::wrongArchitecture && running == PayloadArchitecture::x86_64);
}

std::optional<ReleaseRefusal> releaseRefusalFromRawValue(std::string_view text) {
    return caseWithRawValue(kAllReleaseRefusals, text);
}

void to_json(nlohmann::json& j, ReleaseRefusal value) {
    j = std::string(rawValue(value));
}

void from_json(const nlohmann::json& j, ReleaseRefusal& value) {
    value = json::decodeRawValue(j, kAllReleaseRefusals);
}

}  // namespace quellmark
