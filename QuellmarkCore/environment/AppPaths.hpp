#pragma once
// The locations in the program's data folder that several parts of the program share.
//
// The data folder is `paths::applicationSupport()`: "$XDG_DATA_HOME/Quellmark" on this machine,
// or the macOS layout under QUELLMARK_ROOT when a platform root is set. Every member is read from
// it at each call, so a test that sets a root sees its own tree; in the program the folder never
// changes while it runs. Nothing here creates a folder.
//
// Thread contract: pure functions of the platform root; any thread.

#include <filesystem>

namespace quellmark::AppPaths {

std::filesystem::path supportDirectory();
std::filesystem::path preferences();             // "preferences.json"
std::filesystem::path httpCache();               // "HTTPCache" (folder)
std::filesystem::path nowCovered();              // "now-covered.json"
std::filesystem::path firstSeenOffers();         // "first-seen-offers.json"
std::filesystem::path macUpdaterImport();        // "macupdater-import.json"
std::filesystem::path lastAutomaticRun();        // "last-automatic-run.json"
std::filesystem::path installerAddJournal();     // "installer-add.json"
std::filesystem::path phoneApps();               // "phone-apps.json"
std::filesystem::path phoneStoreCache();         // "PhoneStoreCache" (folder)

// Further names the composition root gives its services.
std::filesystem::path connections();             // "connections.json"
std::filesystem::path appleSiliconFloors();      // "apple-silicon-floors.json"
std::filesystem::path stagedRolloutSightings();  // "staged-rollout-sightings.json"
std::filesystem::path history();                 // "history.json"
std::filesystem::path scanCache();               // "scan.json"
std::filesystem::path staging();                 // "Staging" (folder)
std::filesystem::path backups();                 // "Backups.noindex" (folder)
std::filesystem::path securityCache();           // "Security" (folder)
std::filesystem::path securityFetched();         // "Security/Fetched" (folder)

}  // namespace quellmark::AppPaths
