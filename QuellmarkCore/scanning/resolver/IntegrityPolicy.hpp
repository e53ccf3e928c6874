#pragma once
// How a download can be verified before it is installed: by a published checksum, by the feed's
// EdDSA signature against the application's key, or by the publisher's continuity with the signed
// installed copy; or not at all. The installed copy's state is asked for only when a release needs
// it (`needsInstalledSignature`), so the signature cache is consulted only then.
// Thread contract: static functions; pure but for the reader `unverifiableVersions` is given.

#include "QuellmarkCore/install/SignatureState.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace quellmark {

struct RemoteRelease;

class IntegrityPolicy {
  public:
    IntegrityPolicy() = delete;

    struct Checksum {
        friend bool operator==(const Checksum&, const Checksum&) = default;
    };
    struct FeedSignature {
        friend bool operator==(const FeedSignature&, const FeedSignature&) = default;
    };
    struct PublisherContinuity {
        std::string team;
        friend bool operator==(const PublisherContinuity&, const PublisherContinuity&) = default;
    };
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    using Verification = std::variant<Checksum, FeedSignature, PublisherContinuity, None>;

    /// Neither a checksum nor a usable feed signature: only the installed copy's signature can
    /// vouch for the download.
    static bool needsInstalledSignature(const RemoteRelease& release,
                                        const std::optional<std::string>& appKey);
    /// The first that holds: a checksum, a feed signature with the app's key, the installed
    /// copy validly signed with a team, else none (an absent state included).
    static Verification verification(const RemoteRelease& release,
                                     const std::optional<std::string>& appKey,
                                     const std::optional<SignatureState>& installed);
    /// The `latestVersion` texts of the releases offered for one application that nothing can
    /// vouch for. `installed` is called once, and only when some release needs the installed
    /// copy's state (usually the shared signature cache's `state`).
    static std::set<std::string> unverifiableVersions(
        const std::vector<RemoteRelease>& releases, const std::optional<std::string>& appKey,
        const std::function<std::optional<SignatureState>()>& installed);
};

}  // namespace quellmark
