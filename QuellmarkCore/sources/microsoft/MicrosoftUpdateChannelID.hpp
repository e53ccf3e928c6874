#pragma once
// Microsoft AutoUpdate's update channels: the names a registration may carry, the channel
// identifiers the manifests are addressed by, and the name shown for each channel.
// Thread contract: static pure functions over fixed texts; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

class MicrosoftUpdateChannelID {
  public:
    MicrosoftUpdateChannelID() = delete;

    static constexpr std::string_view production = "C1297A47-86C4-4C1F-97FA-950631F94777";
    static constexpr std::string_view preview = "1ac37578-5a24-40fb-892e-b89d85b6dfaa";
    static constexpr std::string_view beta = "4B2D7701-0A4F-49C8-B4CB-0C2D4043F51F";

    /// The channel identifier a registration's channel name maps to (letter case ignored; no
    /// name and the empty name are the production channel); none for any other name.
    static std::optional<std::string_view> guid(std::optional<std::string_view> channelName);
    /// "Current", "Preview" or "Beta" for a name that maps to a channel; none otherwise.
    static std::optional<std::string> name(std::optional<std::string_view> channelName);
    /// The name maps to the preview or the beta channel.
    static bool isPrerelease(std::optional<std::string_view> channelName);
};

}  // namespace quellmark
