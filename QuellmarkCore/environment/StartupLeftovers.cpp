#include "QuellmarkCore/environment/StartupLeftovers.hpp"

#include "QuellmarkCore/install/PayloadSweep.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/Log.hpp"

#include <chrono>

namespace quellmark::startup_leftovers {

std::set<std::string> parkedInstallers(const UpdatePreferences& preferences) {
    std::set<std::string> ids;
    for (const auto& [id, known] : preferences.knownAttention) {
        if (known.attention == UpdateAttention::needsVendorInstaller) {
            ids.insert(id);
        }
    }
    return PayloadSweep::keys(ids);
}

void remove(const std::filesystem::path& support, const std::filesystem::path& preferencesFile) {
    const auto preferences = UpdatePreferences::loadIfReadable(preferencesFile);
    if (!preferences) {
        Log::engine().notice("leftover payloads stay until the preferences can be read");
        return;
    }
    const auto keeping = parkedInstallers(*preferences);
    const auto now = std::chrono::system_clock::now();
    for (const auto* folder : {"Staging", "Work"}) {
        // Every entry, whatever its age: none belongs to a running update.
        PayloadSweep::sweep(support / folder, std::chrono::seconds(0), keeping, now, support);
    }
}

}  // namespace quellmark::startup_leftovers
