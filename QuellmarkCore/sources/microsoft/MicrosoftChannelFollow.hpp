#pragma once
// How Microsoft AutoUpdate's own channel and the person's channel choice meet: which channel's
// manifest to read, which channel to choose in AutoUpdate to get what was found there, and the
// words for channels.
// Thread contract: pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/sources/github/SourceChannelPreference.hpp"

namespace quellmark {

class MicrosoftChannelFollow {
  public:
    MicrosoftChannelFollow() = delete;

    /// AutoUpdate's own channel when there is no choice or it already is the chosen one;
    /// otherwise "Current" for stable and "Beta" for beta (a choice never leads to preview).
    static std::optional<std::string> channelToRead(std::optional<std::string_view> autoUpdate,
                                                    std::optional<SourceChannelPreference> choice);
    /// The name ("Current", "Preview", "Beta") of the channel read when AutoUpdate follows
    /// another one; none when AutoUpdate already follows it or the channel read is unknown.
    static std::optional<std::string> channelToChoose(std::optional<std::string_view> read,
                                                      std::optional<std::string_view> autoUpdate);
    /// The channel is the preview or the beta channel.
    static bool isAheadOfCurrent(std::optional<std::string_view> channelName);

    /// "Beta Channel", "Current Channel (Preview)", or "Current Channel" for the production
    /// channel, no name and any name without a channel identifier.
    static std::string displayName(std::optional<std::string_view> channelName);
    /// "Microsoft AutoUpdate installs this build once you choose <display name> under Update
    /// Channel in its settings".
    static std::string installSentence(std::string_view channel);
};

}  // namespace quellmark
