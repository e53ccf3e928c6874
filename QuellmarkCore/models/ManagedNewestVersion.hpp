#pragma once
// The newest version of an application that another updater delivers, as Homebrew's catalogue
// knows it. When the catalogue names the application as its own managing updater and Homebrew's
// cask is ahead of the installed copy, the copy gets an update that only that updater installs
// (no download of ours): shown for information, never installed, left out of every count.
//
// A namespace rather than a class: the questions asked of a scan row (`report`, `newer`,
// `rowLine`, `explainer`) read the scan's rows, which live above this area, and are declared in
// viewmodels/ManagedNewestVersionRows.hpp under the same name.
// Thread contract: pure functions; any thread.

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/ManagedUpdater.hpp"
#include "QuellmarkCore/models/SourceReport.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace quellmark::ManagedNewestVersion {

/// The update to offer through `updater`, from the first Homebrew report of this check: only when
/// the catalogue names `updater` for the application, answers its newest version from Homebrew,
/// and that report's version is newer than the installed short version (both comparable).
std::optional<AvailableUpdate> ownUpdatersUpdate(const InstalledApp& app,
                                                 const ManagedUpdater& updater,
                                                 const std::vector<SourceReport>& reports);

/// The update is one of those: managed elsewhere, no download, and Homebrew answers the
/// application's newest version.
bool isOwnUpdatersUpdate(const AvailableUpdate& update);

/// The version when it is comparable with the installed `shortVersion` and newer than it.
bool isNewerThanInstalled(std::string_view version, std::string_view shortVersion);

}  // namespace quellmark::ManagedNewestVersion
