#pragma once
// The values one resolving pass judges the sources' answers on, shared by the intake, the
// pruning and the choice of the update, and the one way a source report is rewritten as withheld.
// Thread contract: belongs to one pass; used by one thread at a time.

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/models/SourceReport.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/scanning/resolver/RankedRelease.hpp"
#include "QuellmarkCore/scanning/resolver/UpdateResolver.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quellmark {

struct JudgingState {
    InstalledApp app;
    /// One per source, in the order of the resolver's sources.
    std::vector<std::optional<UpdateResolver::SourceOutcome>> outcomes;
    std::shared_ptr<UpdateResolver::ProvenanceBox> provenance =
        std::make_shared<UpdateResolver::ProvenanceBox>();
    /// Homebrew may answer: the preference allows it, or Homebrew installed the copy.
    bool homebrewPermitted = false;
    /// One entry per answered release, in source order; pruned before the choice.
    std::vector<RankedRelease> ranked;
    std::vector<SourceReport> reports;
    /// Channels whose source failed, in source order, without `vesk`.
    std::vector<UpdateChannel> failedChannels;
    bool veskCatalogFailed = false;
    std::vector<std::string> failedSources;
    UpdateResolver::DeclineMap declines;
    /// Homebrew releases not offered but still consulted for addresses and Apple silicon.
    std::vector<RemoteRelease> setAside;
    /// The cask source declined because its download fails Gatekeeper.
    bool caskFailsGatekeeper = false;
    std::vector<RankedRelease> candidates;
    std::vector<RankedRelease> awaiting;
    std::optional<RemoteRelease> homebrewRelease;
    std::optional<AvailableUpdate> chosen;
    std::optional<UpdateChannel> heldChannel;

    /// Replaces the first report of `channel` (none: nothing happens) by a withheld report of
    /// `release` with `reason`; the report keeps its place and nothing of the old one survives.
    void withhold(UpdateChannel channel, const RemoteRelease& release, const std::string& reason,
                  const std::optional<std::string>& provenanceText);
};

}  // namespace quellmark
