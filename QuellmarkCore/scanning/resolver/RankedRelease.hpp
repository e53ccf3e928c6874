#pragma once
// One release candidate while the judging ranks the sources' answers: the answering source's
// channel, its release, and where that source found its feed.
// Thread contract: a plain value; any thread.

#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"

#include <optional>
#include <string>

namespace quellmark {

struct RankedRelease {
    UpdateChannel channel = UpdateChannel::uncovered;
    RemoteRelease release;
    std::optional<std::string> provenance;

    friend bool operator==(const RankedRelease&, const RankedRelease&) = default;
};

}  // namespace quellmark
