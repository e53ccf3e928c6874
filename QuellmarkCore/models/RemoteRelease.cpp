#include "QuellmarkCore/models/RemoteRelease.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

std::string RemoteRelease::shownVersion() const {
    if (versionIsBuildNumber.value_or(false) && marketingVersion) {
        // Horizontal white space only: a trailing line break stays part of what is shown.
        auto trimmed = unicode::trimWhitespace(*marketingVersion);
        if (!trimmed.empty()) {
            return trimmed;
        }
    }
    return latestVersion;
}

bool RemoteRelease::isHeldBackForMacOS() const {
    if (!versionsNeedingNewerMacOS || !minSystemVersion) {
        return false;
    }
    const auto entry = versionsNeedingNewerMacOS->find(latestVersion);
    return entry != versionsNeedingNewerMacOS->end() &&
           AppVersion::compare(*minSystemVersion, entry->second) == ComparisonResult::same;
}

std::optional<Url> RemoteRelease::pageForBrowser() const {
    if (downloadURL) {
        return downloadURL;
    }
    return releasePage();
}

std::optional<Url> RemoteRelease::releasePage() const {
    return releaseNotesURL ? releaseNotesURL : manualPage;
}

void to_json(nlohmann::json& j, const RemoteRelease& release) {
    j = nlohmann::json::object();
    j["latestVersion"] = release.latestVersion;
    json::setOptional(j, "downloadURL", release.downloadURL);
    json::setOptional(j, "sha256", release.sha256);
    json::setOptional(j, "sha512", release.sha512);
    json::setOptional(j, "edSignature", release.edSignature);
    json::setOptional(j, "releaseNotesURL", release.releaseNotesURL);
    json::setOptional(j, "fileSizeBytes", release.fileSizeBytes);
    json::setOptional(j, "minSystemVersion", release.minSystemVersion);
    j["isSelfUpdating"] = release.isSelfUpdating;
    json::setOptional(j, "buildVersion", release.buildVersion);
    json::setOptional(j, "releaseNotesText", release.releaseNotesText);
    json::setOptional(j, "versionIsBuildNumber", release.versionIsBuildNumber);
    json::setOptional(j, "storeID", release.storeID);
    json::setOptional(j, "stability", release.stability);
    json::setOptional(j, "homebrewCaskToken", release.homebrewCaskToken);
    json::setOptional(j, "homebrewMatchedOnName", release.homebrewMatchedOnName);
    json::setOptional(j, "versionIsTheInstallers", release.versionIsTheInstallers);
    json::setOptional(j, "unchosenChannelVersions", release.unchosenChannelVersions);
    json::setOptional(j, "heldToStableLine", release.heldToStableLine);
    json::setOptional(j, "versionsNeedingNewerMacOS", release.versionsNeedingNewerMacOS);
    json::setOptional(j, "homePage", release.homePage);
    json::setOptional(j, "announcedUpgrade", release.announcedUpgrade);
    json::setOptional(j, "needsAppleSilicon", release.needsAppleSilicon);
    json::setOptional(j, "versionsNeedingAppleSilicon", release.versionsNeedingAppleSilicon);
    json::setOptional(j, "storeReleasedAt", release.storeReleasedAt);
    json::setOptional(j, "storeRecordIsIOSApp", release.storeRecordIsIOSApp);
    json::setOptional(j, "storeOffer", release.storeOffer);
    json::setOptional(j, "storePageNamesNoMac", release.storePageNamesNoMac);
    json::setOptional(j, "storeLookupGap", release.storeLookupGap);
    json::setOptional(j, "storeReleaseID", release.storeReleaseID);
    json::setOptional(j, "isOwnUpdatersRelease", release.isOwnUpdatersRelease);
    json::setOptional(j, "replacesInstalledBuild", release.replacesInstalledBuild);
    json::setOptional(j, "marketingVersion", release.marketingVersion);
    json::setOptional(j, "readForMacOSMajor", release.readForMacOSMajor);
    json::setOptional(j, "namesBetaFeed", release.namesBetaFeed);
    json::setOptional(j, "readFromBetaFeed", release.readFromBetaFeed);
    json::setOptional(j, "manualPage", release.manualPage);
    json::setOptional(j, "microsoftChannelToChoose", release.microsoftChannelToChoose);
    json::setOptional(j, "buildIsSparkleVersion", release.buildIsSparkleVersion);
    json::setOptional(j, "stableSetAside", release.stableSetAside);
    json::setOptional(j, "sourceLatestReleaseDate", release.sourceLatestReleaseDate);
    json::setOptional(j, "publishedAt", release.publishedAt);
    json::setOptional(j, "sourceConfirmedAt", release.sourceConfirmedAt);
    json::setOptional(j, "sparkleCriticalUpdate", release.sparkleCriticalUpdate);
    json::setOptional(j, "appcastURL", release.appcastURL);
}

void from_json(const nlohmann::json& j, RemoteRelease& release) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The release is not an object.");
    }
    RemoteRelease decoded;
    decoded.latestVersion = json::required<std::string>(j, "latestVersion");
    decoded.downloadURL = json::optionalStrict<Url>(j, "downloadURL");
    decoded.sha256 = json::optionalStrict<std::string>(j, "sha256");
    decoded.sha512 = json::optionalStrict<std::string>(j, "sha512");
    decoded.edSignature = json::optionalStrict<std::string>(j, "edSignature");
    decoded.releaseNotesURL = json::optionalStrict<Url>(j, "releaseNotesURL");
    decoded.fileSizeBytes = json::optionalStrict<std::int64_t>(j, "fileSizeBytes");
    decoded.minSystemVersion = json::optionalStrict<std::string>(j, "minSystemVersion");
    decoded.isSelfUpdating = json::required<bool>(j, "isSelfUpdating");
    decoded.buildVersion = json::optionalStrict<std::string>(j, "buildVersion");
    decoded.releaseNotesText = json::optionalStrict<std::string>(j, "releaseNotesText");
    decoded.versionIsBuildNumber = json::optionalStrict<bool>(j, "versionIsBuildNumber");
    decoded.storeID = json::optionalStrict<std::int64_t>(j, "storeID");
    decoded.stability = json::optionalStrict<ReleaseStability>(j, "stability");
    decoded.homebrewCaskToken = json::optionalStrict<std::string>(j, "homebrewCaskToken");
    decoded.homebrewMatchedOnName = json::optionalStrict<bool>(j, "homebrewMatchedOnName");
    decoded.versionIsTheInstallers = json::optionalStrict<bool>(j, "versionIsTheInstallers");
    decoded.unchosenChannelVersions =
        json::optionalStrict<std::vector<std::string>>(j, "unchosenChannelVersions");
    decoded.heldToStableLine = json::optionalStrict<bool>(j, "heldToStableLine");
    decoded.versionsNeedingNewerMacOS =
        json::optionalStrict<std::map<std::string, std::string>>(j, "versionsNeedingNewerMacOS");
    decoded.homePage = json::optionalStrict<Url>(j, "homePage");
    decoded.announcedUpgrade = json::optionalStrict<AnnouncedUpgrade>(j, "announcedUpgrade");
    decoded.needsAppleSilicon = json::optionalStrict<bool>(j, "needsAppleSilicon");
    decoded.versionsNeedingAppleSilicon =
        json::optionalStrict<std::vector<std::string>>(j, "versionsNeedingAppleSilicon");
    decoded.storeReleasedAt = json::optionalStrict<Date>(j, "storeReleasedAt");
    decoded.storeRecordIsIOSApp = json::optionalStrict<bool>(j, "storeRecordIsIOSApp");
    decoded.storeOffer = json::optionalStrict<StoreOfferVerdict>(j, "storeOffer");
    decoded.storePageNamesNoMac = json::optionalStrict<bool>(j, "storePageNamesNoMac");
    decoded.storeLookupGap = json::optionalStrict<StoreLookupGap>(j, "storeLookupGap");
    decoded.storeReleaseID = json::optionalStrict<std::int64_t>(j, "storeReleaseID");
    decoded.isOwnUpdatersRelease = json::optionalStrict<bool>(j, "isOwnUpdatersRelease");
    decoded.replacesInstalledBuild = json::optionalStrict<bool>(j, "replacesInstalledBuild");
    decoded.marketingVersion = json::optionalStrict<std::string>(j, "marketingVersion");
    decoded.readForMacOSMajor = json::optionalStrict<std::string>(j, "readForMacOSMajor");
    decoded.namesBetaFeed = json::optionalStrict<bool>(j, "namesBetaFeed");
    decoded.readFromBetaFeed = json::optionalStrict<bool>(j, "readFromBetaFeed");
    decoded.manualPage = json::optionalStrict<Url>(j, "manualPage");
    decoded.microsoftChannelToChoose =
        json::optionalStrict<std::string>(j, "microsoftChannelToChoose");
    decoded.buildIsSparkleVersion = json::optionalStrict<bool>(j, "buildIsSparkleVersion");
    decoded.stableSetAside = json::optionalStrict<AppcastRelease>(j, "stableSetAside");
    decoded.sourceLatestReleaseDate = json::optionalStrict<Date>(j, "sourceLatestReleaseDate");
    decoded.publishedAt = json::optionalStrict<Date>(j, "publishedAt");
    decoded.sourceConfirmedAt = json::optionalStrict<Date>(j, "sourceConfirmedAt");
    decoded.sparkleCriticalUpdate =
        json::optionalStrict<SparkleCriticalUpdate>(j, "sparkleCriticalUpdate");
    decoded.appcastURL = json::optionalStrict<Url>(j, "appcastURL");
    release = std::move(decoded);
}

}  // namespace quellmark
