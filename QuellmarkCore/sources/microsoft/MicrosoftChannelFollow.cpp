#include "QuellmarkCore/sources/microsoft/MicrosoftChannelFollow.hpp"

#include "QuellmarkCore/sources/microsoft/MicrosoftUpdateChannelID.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"

namespace quellmark {

std::string MicrosoftChannelFollow::displayName(std::optional<std::string_view> channelName) {
    const auto id = MicrosoftUpdateChannelID::guid(channelName);
    if (id == MicrosoftUpdateChannelID::beta) {
        return tr("Beta Channel");
    }
    if (id == MicrosoftUpdateChannelID::preview) {
        return tr("Current Channel (Preview)");
    }
    return tr("Current Channel");
}

std::string MicrosoftChannelFollow::installSentence(std::string_view channel) {
    return wording::filled(
        "Microsoft AutoUpdate installs this build once you choose %@ under Update Channel in its "
        "settings",
        {displayName(channel)});
}

}  // namespace quellmark
