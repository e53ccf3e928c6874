#pragma once
// Refuses a downloadable build for an application without a signing identity when its Homebrew
// cask is reported to fail Gatekeeper: the download would be no better signed than the copy
// Gatekeeper already distrusts.
// Thread contract: pure; any thread.

#include <optional>

#include "QuellmarkCore/install/RefusedRelease.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"

namespace quellmark {

class UnsignedBuilds {
  public:
    UnsignedBuilds() = delete;

    /// The channels whose downloads this rule judges: sparkle, electron and github.
    static bool judges(UpdateChannel channel);
    static std::optional<RefusedRelease> refusal(const AvailableUpdate& update,
                                                 bool caskFailsGatekeeper);
};

}  // namespace quellmark
