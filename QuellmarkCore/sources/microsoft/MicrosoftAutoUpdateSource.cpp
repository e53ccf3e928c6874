#include "QuellmarkCore/sources/microsoft/MicrosoftAutoUpdateSource.hpp"

#include "QuellmarkCore/networking/HTTPClient.hpp"
#include "QuellmarkCore/sources/microsoft/MAUManifest.hpp"
#include "QuellmarkCore/sources/microsoft/MicrosoftChannelFollow.hpp"
#include "QuellmarkCore/sources/microsoft/MicrosoftUpdateChannelID.hpp"

namespace quellmark {

MicrosoftAutoUpdateSource::MicrosoftAutoUpdateSource(std::shared_ptr<HTTPClient> client,
                                                     RegistryFunction registry,
                                                     std::string runningOS,
                                                     PreferenceFunction preferenceFor)
    : client_(std::move(client)),
      registry_(std::move(registry)),
      runningOS_(std::move(runningOS)),
      preferenceFor_(std::move(preferenceFor)) {}

std::optional<RemoteRelease> MicrosoftAutoUpdateSource::latestRelease(
    const InstalledApp& app, std::stop_token stop, const SourceContext& context) {
    const auto registration = registry_().registration(app);
    if (!registration)
        return std::nullopt;

    const auto read = MicrosoftChannelFollow::channelToRead(
        registration->channelName, preferenceFor_ ? preferenceFor_(app.id) : std::nullopt);
    const auto guid = MicrosoftUpdateChannelID::guid(read);
    if (!guid)
        throw MAUManifestError::unknownChannel(read.value_or(""));

    RequestContext request;
    request.app = context.app;
    const auto checkAddress =
        MAUManifest::checkURL(registration->applicationID, registration->lcid, *guid);
    if (!checkAddress)
        return std::nullopt;
    const auto checkBody = client_->get(*checkAddress, stop, request);
    if (!checkBody)
        return std::nullopt;
    const auto check = MAUManifest::parseCheck(
        std::string_view(reinterpret_cast<const char*>(checkBody->data()), checkBody->size()));
    // A check document of another application means the address or the server is wrong.
    if (check.applicationID != registration->applicationID) {
        throw MAUManifestError::invalidManifest();
    }

    const auto manifestAddress = MAUManifest::manifestURL(
        registration->applicationID, registration->lcid, *guid,
        check.versionedManifests ? std::optional<std::string_view>(check.updateVersion)
                                 : std::nullopt);
    if (!manifestAddress)
        return std::nullopt;
    const auto manifestBody = client_->get(*manifestAddress, stop, request);
    if (!manifestBody)
        return std::nullopt;
    const auto entries = MAUManifest::parseEntries(std::string_view(
        reinterpret_cast<const char*>(manifestBody->data()), manifestBody->size()));
    const auto entry = MAUManifest::newestInstallable(entries, registration->applicationID,
                                                      runningOS_, registration->activationLicense);
    if (!entry)
        return std::nullopt;

    RemoteRelease release;
    release.latestVersion = entry->updateVersion;
    release.minSystemVersion = entry->minimumOS;
    release.isSelfUpdating = false;
    release.versionIsBuildNumber = true;
    release.stability = MicrosoftUpdateChannelID::isPrerelease(read) ? ReleaseStability::prerelease
                                                                     : ReleaseStability::stable;
    release.marketingVersion = entry->marketingVersion();
    release.microsoftChannelToChoose =
        MicrosoftChannelFollow::channelToChoose(read, registration->channelName);
    return release;
}

}  // namespace quellmark
