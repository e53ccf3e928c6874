#pragma once
// How a download can be verified before it is installed: by a published checksum, by the feed's
// EdDSA signature against the application's key, or by the publisher's continuity with the signed
// installed copy; or not at all.
// Thread contract: static pure functions; any thread.

#include "QuellmarkCore/install/SignatureState.hpp"

#include <optional>
#include <string>
#include <variant>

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
    static Verification verification(const RemoteRelease& release,
                                     const std::optional<std::string>& appKey,
                                     const SignatureState& installed);
};

}  // namespace quellmark
