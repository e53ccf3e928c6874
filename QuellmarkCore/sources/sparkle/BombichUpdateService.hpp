#pragma once
// One vendor's update service that answers a feed address with JSON instead of an appcast.
//
// The Sparkle source asks `handles` of a feed address; for a handled one it fetches
// `address(...)` instead and reads the body with `parse`, which gives the same records as the
// appcast parser so the release is chosen exactly as from an appcast. Nothing here fetches.
//
// Thread contract: static pure functions; any thread.

#include "QuellmarkCore/sources/sparkle/AppcastFeed.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <optional>
#include <string_view>

namespace quellmark {

class BombichUpdateService {
  public:
    /// The vendor's update host; handled addresses are https on it under "/updates/".
    static constexpr std::string_view kUpdateHost = "api.bombich.com";

    /// Whether the address is one of the vendor's update service (https, the update host and a
    /// path under "/updates/", host and path compared without regard to case).
    static bool handles(const Url& url);

    /// The feed address with its query replaced by what the service expects: the macOS version
    /// as three numbers, the installed build, no betas, English. nullopt when the build is no
    /// whole number above zero; the caller then fetches the feed as it is.
    static std::optional<Url> address(const Url& feed, std::string_view build,
                                      std::string_view osVersion);

    /// The service's answer as a feed: the stable release first (no channel), then the beta
    /// (channel "beta"). Throws AppcastError (malformed) for a body that is no such JSON object
    /// or yields no release.
    static AppcastFeed parse(std::string_view body);
};

}  // namespace quellmark
