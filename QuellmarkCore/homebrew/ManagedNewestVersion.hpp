#pragma once
// The newest version of an application that another updater delivers, as Homebrew knows it:
// when the catalogue names the application as its own managing updater and Homebrew's cask is
// ahead of the installed copy, the copy gets an update to install through that updater (no
// download of ours). So far only what the resolver asks.
// Thread contract: static pure functions; any thread.

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/SourceReport.hpp"
#include "QuellmarkCore/models/ManagedUpdater.hpp"

#include <optional>
#include <vector>

namespace quellmark {

class ManagedNewestVersion {
  public:
    ManagedNewestVersion() = delete;

    /// The update to offer through `updater`, from the first Homebrew report of this check.
    static std::optional<AvailableUpdate> ownUpdatersUpdate(
        const InstalledApp& app, const ManagedUpdater& updater,
        const std::vector<SourceReport>& reports);
};

}  // namespace quellmark
