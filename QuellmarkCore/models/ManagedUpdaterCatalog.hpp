#pragma once
// The built-in knowledge of which other program delivers an application's updates: a vendor's
// manager application, an App Store-like client, the system updater or an organisation's device
// management. Given a bundle identifier it names that updater, if any.
//
// The tables are fixed data built once on first use (thread-safe static initialisation) and never
// written. Keys and prefixes are lower case; every look-up lower-cases the identifier it is given
// and tests prefixes with a plain starts-with on that form. Vendor pages carry placeholder hosts
// from VendorHosts until the real ones are set.
//
// Thread contract: static pure functions over immutable tables; any thread. The JetBrains Toolbox
// state file is read anew on every call that needs it.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/models/ManagedUpdater.hpp"

namespace quellmark {

class ManagedUpdaterCatalog {
  public:
    ManagedUpdaterCatalog() = delete;

    /// The Setapp client, for applications ending in "-setapp" and those Setapp manages.
    static const ManagedUpdater& setapp();
    /// TestFlight, for TestFlight builds.
    static const ManagedUpdater& testFlight();

    /// The main look-up: the updater that delivers this application's updates, or nullopt.
    static std::optional<ManagedUpdater> updater(std::string_view bundleID);

    using ToolboxStateProvider = std::function<std::optional<std::string>()>;
    /// The look-up for a scanned application, with JetBrains Toolbox detection: an application in
    /// a folder named "JetBrains Toolbox", or whose path the Toolbox state file names, is managed
    /// by the Toolbox (the Toolbox itself never is). Paths in the state file are macOS paths and
    /// are compared inside the platform root.
    static std::optional<ManagedUpdater> updater(
        std::string_view bundleID, const std::filesystem::path& appPath,
        const ToolboxStateProvider& toolboxStateFileData = defaultToolboxStateFileData);

    /// "~/Library/Application Support/JetBrains/Toolbox/state.json".
    static std::filesystem::path toolboxStateFile();
    /// The state file's bytes (at most 16 MiB), or nullopt when it cannot be read.
    static std::optional<std::string> defaultToolboxStateFileData();
    /// Every text anywhere in the JSON document that starts with "/"; empty for no data or text
    /// that is not JSON.
    static std::set<std::string> toolboxInstallLocations(const std::optional<std::string>& data);

    /// The updater that installs this developer's releases (a row action), or nullopt.
    static std::optional<ManagedUpdater> releaseUpdater(std::string_view bundleID);
    /// The vendor's own route for an application no source covers, or nullopt.
    static std::optional<ManagedUpdater> fallbackUpdater(std::string_view bundleID);
    /// The application is its own managing updater and its newest version can still be told from
    /// its Homebrew cask (so Homebrew is the source of its newest version).
    static bool updaterIsTheApp(std::string_view bundleID);
    /// Where the newest version of such an application can be told: Homebrew, or nowhere.
    static std::optional<UpdateChannel> newestVersionSource(std::string_view bundleID);
};

}  // namespace quellmark
