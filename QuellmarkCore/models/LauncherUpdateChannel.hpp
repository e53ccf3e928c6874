#pragma once
// The download address a Java launcher application follows for its own updates (the
// "-DupdateDownloadUrl=" option of its Info.plist), and whether another download on the same host
// comes from a different channel folder ("beta" rather than "stable").
//
// Thread contract: static pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

class LauncherUpdateChannel {
  public:
    LauncherUpdateChannel() = delete;

    struct OtherChannel {
        std::string download;
        std::string installed;
        friend bool operator==(const OtherChannel&, const OtherChannel&) = default;
    };

    /// The https address (with a host) of the first "-DupdateDownloadUrl=" option in
    /// JavaVM/VMOptionArray of an Info.plist dictionary; nullopt otherwise.
    static std::optional<Url> followed(const plist::Dictionary& infoPlist);
    /// The leading letters of a path component ("beta2" -> "beta"), else the component itself.
    static std::string channelName(std::string_view component);
    /// The two channel names when `download` lies on the same host in a sibling folder of the
    /// one `followed` names, differing in more than letter case.
    static std::optional<OtherChannel> otherChannel(const Url& download, const Url& followed);
};

}  // namespace quellmark
