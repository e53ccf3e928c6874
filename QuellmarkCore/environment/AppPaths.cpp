#include "QuellmarkCore/environment/AppPaths.hpp"

#include "QuellmarkCore/history/UpdateHistory.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"

namespace quellmark::AppPaths {

namespace {
std::filesystem::path inSupport(const char* name) {
    return supportDirectory() / name;
}
}  // namespace

std::filesystem::path supportDirectory() {
    return paths::applicationSupport();
}
std::filesystem::path preferences() {
    return supportDirectory() / UpdatePreferences::fileName;
}
std::filesystem::path httpCache() {
    return inSupport("HTTPCache");
}
std::filesystem::path nowCovered() {
    return inSupport("now-covered.json");
}
std::filesystem::path firstSeenOffers() {
    return inSupport("first-seen-offers.json");
}
std::filesystem::path macUpdaterImport() {
    return inSupport("macupdater-import.json");
}
std::filesystem::path lastAutomaticRun() {
    return inSupport("last-automatic-run.json");
}
std::filesystem::path installerAddJournal() {
    return inSupport("installer-add.json");
}
std::filesystem::path phoneApps() {
    return inSupport("phone-apps.json");
}
std::filesystem::path phoneStoreCache() {
    return inSupport("PhoneStoreCache");
}
std::filesystem::path connections() {
    return inSupport("connections.json");
}
std::filesystem::path appleSiliconFloors() {
    return inSupport("apple-silicon-floors.json");
}
std::filesystem::path stagedRolloutSightings() {
    return inSupport("staged-rollout-sightings.json");
}
std::filesystem::path history() {
    return supportDirectory() / UpdateHistory::fileName;
}
std::filesystem::path scanCache() {
    return inSupport("scan.json");
}
std::filesystem::path staging() {
    return inSupport("Staging");
}
std::filesystem::path backups() {
    return inSupport("Backups.noindex");
}
std::filesystem::path securityCache() {
    return inSupport("Security");
}
std::filesystem::path securityFetched() {
    return securityCache() / "Fetched";
}

}  // namespace quellmark::AppPaths
