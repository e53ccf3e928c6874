#pragma once
// The words for Microsoft AutoUpdate's channels, and the sentence that tells the person which
// channel to choose in AutoUpdate to get a build found on another channel. So far only what a
// row's subtitle needs; the rules that pick the channel to read and to choose come with the
// AutoUpdate source.
// Thread contract: pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

class MicrosoftChannelFollow {
  public:
    MicrosoftChannelFollow() = delete;

    /// "Beta Channel", "Current Channel (Preview)", or "Current Channel" for the production
    /// channel, no name and any name without a channel identifier.
    static std::string displayName(std::optional<std::string_view> channelName);
    /// "Microsoft AutoUpdate installs this build once you choose <display name> under Update
    /// Channel in its settings".
    static std::string installSentence(std::string_view channel);
};

}  // namespace quellmark
