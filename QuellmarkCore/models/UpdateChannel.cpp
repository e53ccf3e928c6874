#include "QuellmarkCore/models/UpdateChannel.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

std::string_view rawValue(UpdateChannel channel) {
    switch (channel) {
        case UpdateChannel::appStore:
            return "appStore";
        case UpdateChannel::manual:
            return "manual";
        case UpdateChannel::sparkle:
            return "sparkle";
        case UpdateChannel::curated:
            return "curated";
        case UpdateChannel::electron:
            return "electron";
        case UpdateChannel::homebrew:
            return "homebrew";
        case UpdateChannel::github:
            return "github";
        case UpdateChannel::managedElsewhere:
            return "managedElsewhere";
        case UpdateChannel::microsoftAutoUpdate:
            return "microsoftAutoUpdate";
        case UpdateChannel::docker:
            return "docker";
        case UpdateChannel::selfUpdater:
            return "selfUpdater";
        case UpdateChannel::uncovered:
            return "uncovered";
        case UpdateChannel::vesk:
            return "vesk";
        case UpdateChannel::community:
            return "community";
    }
    return "uncovered";
}

std::string displayName(UpdateChannel channel) {
    switch (channel) {
        case UpdateChannel::appStore:
            return tr("App Store & Setapp");
        case UpdateChannel::manual:
            return tr("Manual source");
        case UpdateChannel::sparkle:
        case UpdateChannel::selfUpdater:
            return tr("Direct & Sparkle");
        case UpdateChannel::curated:
            return tr("Quellmark Catalog");
        case UpdateChannel::electron:
            return tr("Electron feed");
        case UpdateChannel::homebrew:
            return tr("Homebrew Cask");
        case UpdateChannel::github:
            return tr("GitHub Releases");
        case UpdateChannel::managedElsewhere:
            return tr("Managed elsewhere");
        case UpdateChannel::microsoftAutoUpdate:
            return tr("Microsoft AutoUpdate");
        case UpdateChannel::docker:
            return "Docker";  // a product name, the same in every language
        case UpdateChannel::uncovered:
            return tr("Uncovered");
        case UpdateChannel::vesk:
            return tr("The Vesk");
        case UpdateChannel::community:
            return tr("Other Macs");
    }
    return tr("Uncovered");
}

std::string explainer(UpdateChannel channel) {
    switch (channel) {
        case UpdateChannel::appStore:
            return tr("Installed by a store that manages its own apps, so the App Store or Setapp "
                      "stays in charge of these updates.");
        case UpdateChannel::manual:
            return tr("A source you chose for this bundle ID is checked before automatic "
                      "discovery.");
        case UpdateChannel::sparkle:
        case UpdateChannel::selfUpdater:
            return tr("The developer publishes updates directly. Quellmark reads their feed and "
                      "installs the new build.");
        case UpdateChannel::curated:
            return tr("Quellmark keeps the download details for these apps in its own catalog.");
        case UpdateChannel::electron:
            return tr("The app publishes an Electron update feed. Quellmark verifies its SHA-512 "
                      "before the normal Gatekeeper and developer identity checks.");
        case UpdateChannel::homebrew:
            return tr("A matching Homebrew Cask publishes this app's release and checksum. "
                      "Quellmark installs the verified app bundle directly.");
        case UpdateChannel::github:
            return tr("A trusted repository publishes this app's releases. Quellmark selects one "
                      "unambiguous Mac asset and keeps the developer identity check in force.");
        case UpdateChannel::managedElsewhere:
            return tr("Updated by the developer's own updater. Quellmark opens it for you.");
        case UpdateChannel::microsoftAutoUpdate:
            return tr("Microsoft AutoUpdate's own preference file names this app's channel and "
                      "license. Quellmark reads the same manifests it does and reports what this "
                      "Mac can install.");
        case UpdateChannel::docker:
            return tr("A container image, not an app. Quellmark asks Docker to pull the new "
                      "image and recreates the Compose services using it.");
        case UpdateChannel::vesk:
            return tr("Covered by the Vesk: an app researched by hand after the Vesk opened, and "
                      "checked every night. Installed with the same checks as any other "
                      "source.");
        case UpdateChannel::community:
            return tr("Reported by other Macs sharing coverage data. Quellmark shows the version "
                      "and the download page; it never installs from this.");
        case UpdateChannel::uncovered:
            break;
    }
    return tr("No update source was found for these apps. Quellmark checks GitHub Releases for "
              "known repositories too. Request Coverage sends an app's name, bundle ID and "
              "version so that it can be supported in future; it does not enable updates now. "
              "Unless you turned off Share coverage data in Settings, Privacy, Quellmark also "
              "shares which apps this Mac runs, once a day at most: each app's name, bundle ID, "
              "version and build, whether it could check it, and whether macOS recorded that it "
              "was downloaded from the internet. For apps like these, it also sends any feed "
              "address or source repository the app names. You can also add a Manual Source "
              "from a row's menu, or in Settings under Updates, behind Advanced.");
}

std::string sourcePageExplainer(UpdateChannel channel) {
    if (channel != UpdateChannel::homebrew) {
        return explainer(channel);
    }
    return tr("The apps whose version Quellmark reads from a Homebrew cask, however they were "
              "installed. An app Homebrew installed is listed under the source that names its "
              "version, which can be another, such as the Quellmark Catalog. The Homebrew page "
              "lists every cask Homebrew installed, and each app's details say how it was "
              "installed.");
}

std::optional<UpdateChannel> updateChannelFromRawValue(std::string_view text) {
    return caseWithRawValue(kAllUpdateChannels, text);
}

void to_json(nlohmann::json& j, UpdateChannel channel) {
    j = std::string(rawValue(channel));
}

void from_json(const nlohmann::json& j, UpdateChannel& channel) {
    if (!j.is_string()) {
        throw JsonDecodeError({}, "The update channel is not a text.");
    }
    // Channels added by a later version must not make older files unreadable.
    channel = updateChannelFromRawValue(j.get_ref<const std::string&>())
                  .value_or(UpdateChannel::uncovered);
}

}  // namespace quellmark
