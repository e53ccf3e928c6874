#include "QuellmarkCore/sources/microsoft/MicrosoftChannelFollow.hpp"

#include "QuellmarkCore/sources/microsoft/MicrosoftUpdateChannelID.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"

namespace quellmark {

std::optional<std::string> MicrosoftChannelFollow::channelToRead(
    std::optional<std::string_view> autoUpdate, std::optional<SourceChannelPreference> choice) {
    const auto own = [&]() -> std::optional<std::string> {
        if (!autoUpdate)
            return std::nullopt;
        return std::string(*autoUpdate);
    };
    if (!choice)
        return own();
    const auto id = MicrosoftUpdateChannelID::guid(autoUpdate);
    if (*choice == SourceChannelPreference::stable) {
        return id == MicrosoftUpdateChannelID::production ? own() : std::string("Current");
    }
    return id == MicrosoftUpdateChannelID::beta ? own() : std::string("Beta");
}

std::optional<std::string> MicrosoftChannelFollow::channelToChoose(
    std::optional<std::string_view> read, std::optional<std::string_view> autoUpdate) {
    const auto readID = MicrosoftUpdateChannelID::guid(read);
    if (!readID || MicrosoftUpdateChannelID::guid(autoUpdate) == readID)
        return std::nullopt;
    return MicrosoftUpdateChannelID::name(read);
}

bool MicrosoftChannelFollow::isAheadOfCurrent(std::optional<std::string_view> channelName) {
    return MicrosoftUpdateChannelID::isPrerelease(channelName);
}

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
