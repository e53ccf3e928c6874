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
            return tr("Docker");
        case UpdateChannel::uncovered:
            return tr("Uncovered");
        case UpdateChannel::vesk:
            return tr("The Vesk");
        case UpdateChannel::community:
            return tr("Other Macs");
    }
    return tr("Uncovered");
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
