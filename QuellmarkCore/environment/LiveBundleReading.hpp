#pragma once
// How the live program reads an application bundle: the scanner's reading with this machine's
// native processor type and the standard signing probes. The installers, the extraction and the
// engine's `readInstalled` all read bundles this one way.
//
// Thread contract: free functions without state; any thread (they block on the file system).

#include <filesystem>
#include <optional>

#include "QuellmarkCore/installer/Installer.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"

namespace quellmark::live_reading {

/// The bundle read as an installed application; nothing when it does not read as one.
std::optional<InstalledApp> application(const std::filesystem::path& bundle);

/// Both readings an installer and the extraction take, over `application`.
Installer::Reading installer();

}  // namespace quellmark::live_reading
